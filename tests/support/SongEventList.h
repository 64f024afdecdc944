// The musical content of a song store as sorted text lines, one per event,
// "tick kind values": notes, controllers, programs, pressure, pitch bend,
// tempo, time and key signatures, lyrics and XF chords, whatever track holds
// them. Two stores (or a store and another program's reading of a file) hold
// the same music when their lists are equal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "song/Song.h"

namespace lyrivo::test {

inline std::string HexBytes(const std::string& bytes) {
  std::string out;
  char hex[4];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, out.empty() ? "%02X" : " %02X", b);
    out += hex;
  }
  return out;
}

// One line for an event of interest, or "" for any other event. Lyrics are
// given as written: "_" is a space inside a syllable.
inline std::string EventLine(const TypMidiEvent& e) {
  const std::string tick = std::to_string(e.Position) + " ";
  const int ch = e.Command & 0x0F;
  const int d1 = e.Value[0];
  const int d2 = e.Value[1];
  auto join = [&](const char* kind, std::initializer_list<int> values) {
    std::string line = tick + kind;
    for (int v : values) line += " " + std::to_string(v);
    return line;
  };
  if (e.DType == 1) {
    switch (e.Command & 0xF0) {
      case 0x80: return join("off", {ch, d1, d2});
      case 0x90: return join("on", {ch, d1, d2});
      case 0xA0: return join("poly", {ch, d1, d2});
      case 0xB0: return join("cc", {ch, d1, d2});
      case 0xC0: return join("prog", {ch, d1});
      case 0xD0: return join("pres", {ch, d1});
      case 0xE0: return join("bend", {ch, d1 | d2 << 7});
      default: return "";
    }
  }
  if (e.Command != 0xFF) return "";
  const std::string& m = e.Meta;
  auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(m[i])); };
  switch (e.MType) {
    case 0x51: return m.size() == 3 ? join("tempo", {byte(0) << 16 | byte(1) << 8 | byte(2)}) : "";
    case 0x58: return m.size() == 4 ? join("timesig", {byte(0), byte(1), byte(2), byte(3)}) : "";
    case 0x59:
      return m.size() == 2 ? join("key", {static_cast<std::int8_t>(byte(0)), byte(1)}) : "";
    case 0x05: {
      std::string text = m;
      std::replace(text.begin(), text.end(), '_', ' ');
      return m.empty() ? "" : tick + "lyric " + text;
    }
    case 0x7F:
      return m.size() >= 7 && m.compare(0, 3, "\x43\x7B\x01") == 0 ? tick + "xf " + HexBytes(m)
                                                                   : "";
    default: return "";
  }
}

inline std::vector<std::string> SongEventList(const TSongStore& song) {
  std::vector<std::string> lines;
  for (const auto& track : song.MidiTrack)
    for (PtrMidiEvent e = track.First(); e; e = e->Next())
      if (auto line = EventLine(*e); !line.empty()) lines.push_back(std::move(line));
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace lyrivo::test

// Reads a corpus file into a song store and gives every event its time from
// the file's tempo events, so that the player can play it. Shared by the JACK
// tests and the player benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "song/MidiReader.h"
#include "song/Song.h"
#include "song/VoiceNames.h"

namespace lyrivo::test {

// Playing needs no voice names.
class NoVoiceNames final : public IVoiceNames {
 public:
  std::string DrumName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
  std::string PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
  std::string Tyros3PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
  std::string Tyros4PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
};

// Returns the song length in ms (the time of the last event).
inline std::int32_t LoadTimedSong(const std::string& path, TSongStore& song) {
  std::ifstream in(path, std::ios::binary);
  song.SourceData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  NoVoiceNames voices;
  ParseMidiFile(song, voices);

  std::vector<std::pair<std::int32_t, std::int64_t>> tempos;  // tick, us per quarter
  for (const auto& t : song.MidiTrack)
    for (PtrMidiEvent e = t.First(); e; e = e->Next())
      if (e->Command == 0xFF && e->MType == 0x51 && e->Meta.size() == 3)
        tempos.emplace_back(e->Position, (std::int64_t{static_cast<std::uint8_t>(e->Meta[0])} << 16) |
                                             (static_cast<std::uint8_t>(e->Meta[1]) << 8) |
                                             static_cast<std::uint8_t>(e->Meta[2]));
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::int64_t tpq = std::max<std::int64_t>(1, song.SourceTimeBase);
  auto toMs = [&](std::int32_t tick) {
    std::int64_t us = 0, lastTick = 0, tempo = 500000;
    for (const auto& [at, value] : tempos) {
      if (at > tick) break;
      us += (at - lastTick) * tempo / tpq;
      lastTick = at;
      tempo = value;
    }
    us += (tick - lastTick) * tempo / tpq;
    return static_cast<std::int32_t>(us / 1000);
  };
  std::int32_t length = 0;
  for (auto& t : song.MidiTrack) {
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
      e->TimePosition = toMs(e->Position);
      length = std::max(length, e->TimePosition);
    }
    t.TrkPlayEvent = t.First();
  }
  song.MidiFileLoaded = true;
  return length;
}

// The channel messages of the song in the order the player sends them: by
// time, then by track, then by list order.
inline std::vector<std::vector<std::uint8_t>> ChannelMessagesInPlayOrder(const TSongStore& song) {
  std::vector<std::tuple<std::int32_t, std::size_t, std::size_t, std::vector<std::uint8_t>>> all;
  const std::size_t tracks = std::min<std::size_t>(song.NumberOfSourceTracks + 1u, song.MidiTrack.size());
  for (std::size_t i = 0; i < tracks; ++i) {
    std::size_t seq = 0;
    for (PtrMidiEvent e = song.MidiTrack[i].First(); e; e = e->Next(), ++seq) {
      if (e->Command < 0x80 || e->Command >= 0xF0) continue;
      const std::uint8_t kind = e->Command & 0xF0;
      std::vector<std::uint8_t> m = {e->Command, e->Value[0]};
      if (kind != 0xC0 && kind != 0xD0) m.push_back(e->Value[1]);
      all.emplace_back(e->TimePosition, i, seq, std::move(m));
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<std::vector<std::uint8_t>> out;
  for (auto& a : all) out.push_back(std::get<3>(a));
  return out;
}

}  // namespace lyrivo::test

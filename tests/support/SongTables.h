// Fills a song store's tempo and signature maps (and optionally track 0's
// tempo events) the way the reader and the opener leave them, so that time-map
// tests need no MIDI bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "song/Song.h"

namespace lyrivo::test {

struct TempoAt {
  std::int32_t Position;
  std::int32_t Micros;
};

struct SignAt {
  std::int32_t Position;
  std::uint8_t Numerator;
  std::uint8_t Denominator;  // the note value: 2, 4, 8 ...
};

// Entries as given (`put` copies one in), or the default at tick 0 when
// none is; copies of the last one at maxPos + 1 up to the closing entry, and
// one spare entry as the reader reserves.
template <class Entry, class Given, class Put, class SetDefault>
void FillMap(std::vector<Entry>& map, std::int32_t& elements, std::int32_t maxPos, const std::vector<Given>& given,
             Put put, SetDefault setDefault) {
  const auto count = static_cast<std::int32_t>(given.empty() ? 1 : given.size()) + 1;
  map.assign(static_cast<std::size_t>(count) + 1, Entry{});
  elements = count;
  for (std::size_t i = 0; i < given.size(); ++i) put(map[i], given[i]);
  if (given.empty()) {
    map[0].SongPosition = 0;
    setDefault(map[0]);
  }
  for (std::int32_t i = std::max<std::int32_t>(static_cast<std::int32_t>(given.size()), 1); i < count; ++i) {
    map[i] = map[i - 1];
    map[i].SongPosition = maxPos + 1;
  }
}

// Entries as read, then the opener's defaults: an unset entry 0 becomes
// 120 bpm or 4/4 at tick 0, the closing entry copies the last one at
// MaxSongPosition + 1; one spare entry as the reader reserves.
inline void SetMaps(TSongStore& song, std::uint16_t timeBase, std::int32_t maxPos,
                    const std::vector<TempoAt>& tempi, const std::vector<SignAt>& signs) {
  song.SourceTimeBase = timeBase;
  song.MaxSongPosition = maxPos;
  FillMap(
      song.TempoArray, song.TempoArrayElements, maxPos, tempi,
      [](TTempo& e, const TempoAt& t) {
        e.SongPosition = t.Position;
        e.TempoLongInt = e.OriginalTempoLongint = e.OldTempoLongInt = t.Micros;
        e.Tempo = static_cast<std::uint16_t>(t.Micros > 0 ? 60000000 / t.Micros : 0);
      },
      [](TTempo& e) {
        e.Tempo = 120;
        e.TempoLongInt = 500000;
      });
  FillMap(
      song.TimeSignature, song.TimeSignElements, maxPos, signs,
      [](TTimeSign& e, const SignAt& t) {
        e.SongPosition = t.Position;
        e.Numerator = t.Numerator;
        e.Denominator = t.Denominator;
        e._32NotesInQNote = 8;
        e.TicksInMClick = 24;
      },
      [](TTimeSign& e) {
        e.Numerator = 4;
        e.Denominator = 4;
      });
}

inline std::string TempoBytes(std::int32_t micros) {
  return {static_cast<char>((micros >> 16) & 0xFF), static_cast<char>((micros >> 8) & 0xFF),
          static_cast<char>(micros & 0xFF)};
}

// Track 0 with its head node, the tempo events of `tempi` and an end-of-track
// node at MaxSongPosition; the lyrics track stays empty.
inline void SetTempoTrack(TSongStore& song, const std::vector<TempoAt>& tempi) {
  song.NumberOfSourceTracks = 1;
  song.MidiTrack.clear();
  song.MidiTrack.resize(2);
  TMyTrack& track = song.MidiTrack[0];
  track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  for (const TempoAt& t : tempi) track.Append(NewMetaEvent(0x51, TempoBytes(t.Micros), t.Position));
  track.Append(NewMetaEvent(0x2F, {}, song.MaxSongPosition));
  song.MidiTrack[1].Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
}

}  // namespace lyrivo::test

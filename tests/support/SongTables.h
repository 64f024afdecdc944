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

// Entries as read, then the opener's defaults: an unset entry 0 becomes
// 120 bpm or 4/4 at tick 0, the closing entry copies the last one at
// MaxSongPosition + 1; one spare entry as the reader reserves.
inline void SetMaps(TSongStore& song, std::uint16_t timeBase, std::int32_t maxPos,
                    const std::vector<TempoAt>& tempi, const std::vector<SignAt>& signs) {
  song.SourceTimeBase = timeBase;
  song.MaxSongPosition = maxPos;

  const auto tempoCount = static_cast<std::int32_t>(tempi.empty() ? 1 : tempi.size()) + 1;
  song.TempoArray.assign(static_cast<std::size_t>(tempoCount) + 1, TTempo{});
  song.TempoArrayElements = tempoCount;
  for (std::size_t i = 0; i < tempi.size(); ++i) {
    TTempo& e = song.TempoArray[i];
    e.SongPosition = tempi[i].Position;
    e.TempoLongInt = e.OriginalTempoLongint = e.OldTempoLongInt = tempi[i].Micros;
    e.Tempo = static_cast<std::uint16_t>(tempi[i].Micros > 0 ? 60000000 / tempi[i].Micros : 0);
  }
  if (tempi.empty()) {
    song.TempoArray[0].SongPosition = 0;
    song.TempoArray[0].Tempo = 120;
    song.TempoArray[0].TempoLongInt = 500000;
  }
  for (std::int32_t i = std::max<std::int32_t>(static_cast<std::int32_t>(tempi.size()), 1);
       i < tempoCount; ++i) {
    song.TempoArray[i] = song.TempoArray[i - 1];
    song.TempoArray[i].SongPosition = maxPos + 1;
  }

  const auto signCount = static_cast<std::int32_t>(signs.empty() ? 1 : signs.size()) + 1;
  song.TimeSignature.assign(static_cast<std::size_t>(signCount) + 1, TTimeSign{});
  song.TimeSignElements = signCount;
  for (std::size_t i = 0; i < signs.size(); ++i) {
    TTimeSign& e = song.TimeSignature[i];
    e.SongPosition = signs[i].Position;
    e.Numerator = signs[i].Numerator;
    e.Denominator = signs[i].Denominator;
    e._32NotesInQNote = 8;
    e.TicksInMClick = 24;
  }
  if (signs.empty()) {
    song.TimeSignature[0].SongPosition = 0;
    song.TimeSignature[0].Numerator = 4;
    song.TimeSignature[0].Denominator = 4;
  }
  for (std::int32_t i = std::max<std::int32_t>(static_cast<std::int32_t>(signs.size()), 1);
       i < signCount; ++i) {
    song.TimeSignature[i] = song.TimeSignature[i - 1];
    song.TimeSignature[i].SongPosition = maxPos + 1;
  }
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

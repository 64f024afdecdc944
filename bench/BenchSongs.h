// What several benchmarks build their songs with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "song/Song.h"
#include "song/VoiceNames.h"

namespace lyrivo::bench {

// No voice names: the opening pays for no table lookups.
class TNoVoiceNames : public IVoiceNames {
 public:
  std::string DrumName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
  std::string PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return {}; }
  std::string Tyros3PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return "-"; }
  std::string Tyros4PatchName(std::int8_t, std::int8_t, std::int8_t) const override { return "-"; }
};

// A hand-made zone table of 4/4 at 120 bpm up to `end`, with its closing
// entry (twice, as the opener leaves a spare one).
inline void SetFourFourZones(TSongStore& song, std::uint16_t timeBase, std::int32_t end) {
  song.SourceTimeBase = timeBase;
  song.MaxSongPosition = end;
  song.MaxSongPositionMeasure = end / (4 * timeBase) + 1;
  TTimeZone z;
  z.Measure = 1;
  z.Beat = 1;
  z.TS_Numerator = 4;
  z.TS_Denominator = 4;
  z.TempoLongInt = 500000;
  z.TempoComp = 500000.0f / 1000.0f / timeBase;
  TTimeZone closing = z;
  closing.SongPosition = end + 1;
  closing.Measure = static_cast<std::uint16_t>(std::min(65535, (end + 1) / (4 * timeBase) + 1));
  closing.Time = (end + 1) * 500 / timeBase;
  song.TimeZone = {z, closing, closing};
  song.TimeZoneElements = 2;
}

}  // namespace lyrivo::bench

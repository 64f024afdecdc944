// The transport's position label: measure and beat of a song time, looked up
// in the time-zone table by time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "song/Song.h"

namespace lyrivo {

struct TMeasureBeat {
  std::int64_t Measure = 1;
  std::int64_t Beat = 1;
};

// The zone in force at `timeMs`: the first whose Time is at or before it while
// the next one's is after it, else the last zone. Nullopt without zones.
std::optional<std::size_t> ZoneAtTime(const TSongStore& song, std::int32_t timeMs);

// Measure and beat of `timeMs` counted from the start of `zone`; nullopt when
// the zone cannot count beats (no zone, no tempo or metre).
std::optional<TMeasureBeat> MeasureBeatAt(const TSongStore& song, std::size_t zone, std::int32_t timeMs);

// "12.03": the measure, then the beat with two digits.
std::string PositionLabelText(const TMeasureBeat& at);

// The label after a return to the song start.
inline constexpr const char* kStartLabel = "1:01";

}  // namespace lyrivo

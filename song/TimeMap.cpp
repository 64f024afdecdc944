#include "song/TimeMap.h"

namespace lyrivo {

void SetTimeZones(TSongStore&) {}
std::int32_t SetTimePositions(TSongStore&, ISongHooks&) { return 0; }
std::int32_t FindTimeZone(const TSongStore&, std::int32_t) { return 0; }
std::int32_t FindTimeZoneByTime(const TSongStore&, std::int32_t) { return 0; }
std::int32_t SongPositionToTime(const TSongStore&, std::int32_t) { return 0; }
std::int32_t TimeToSongPosition(const TSongStore&, std::int32_t) { return 0; }
TMusicalPosition SongPositionToMBT(const TSongStore&, std::int32_t) { return {}; }
std::optional<std::int32_t> MBTToSongPosition(const TSongStore&, const TMusicalPosition&) {
  return std::nullopt;
}
std::string SongPositionToMTC(const TSongStore&, std::int32_t) { return "001.01.000"; }
std::optional<std::int32_t> MTCToSongPosition(const TSongStore&, std::string_view) {
  return std::nullopt;
}
int MTCTickWidth(const TSongStore&) { return 3; }
int MTCWidth(const TSongStore&) { return 10; }
void UpdateHyphenTimes(TSongStore&) {}

}  // namespace lyrivo

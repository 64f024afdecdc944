/*
 * Turns a song time into a measure.beat label: the zone in force is picked, then whole beats since
 * its start are counted from its tempo and metre. Both lookups read only the first ZoneCount
 * entries.
 */
#include "playback/PositionLabel.h"

#include <algorithm>

namespace lyrivo {

namespace {

// A positive TimeZoneElements caps the count at the table size; zero or less uses the whole table.
std::size_t ZoneCount(const TSongStore& song) {
  const std::size_t n = song.TimeZone.size();
  return song.TimeZoneElements > 0 ? std::min<std::size_t>(n, static_cast<std::size_t>(song.TimeZoneElements))
                                   : n;
}

}  // namespace

std::optional<std::size_t> ZoneAtTime(const TSongStore& song, std::int32_t timeMs) {
  const std::size_t n = ZoneCount(song);
  if (n == 0) return std::nullopt;
  for (std::size_t z = 0; z + 1 < n; ++z)
    if (song.TimeZone[z].Time <= timeMs && song.TimeZone[z + 1].Time > timeMs) return z;
  return n - 1;
}

std::optional<TMeasureBeat> MeasureBeatAt(const TSongStore& song, std::size_t zone, std::int32_t timeMs) {
  if (zone >= ZoneCount(song)) return std::nullopt;
  const TTimeZone& z = song.TimeZone[zone];
  if (z.TS_Denominator == 0 || z.TS_Numerator == 0) return std::nullopt;
  // 64 bits: milliseconds times 1000 leave 32 bits after about 36 minutes.
  const std::int64_t beatMicros = std::int64_t{z.TempoLongInt} * 4 / z.TS_Denominator;
  if (beatMicros <= 0) return std::nullopt;
  // Example: 3000 ms into a zone, beatMicros 500000, numerator 4, starting 1.1 gives 6 beats, so
  // Beat 3, Measure 2.
  const std::int64_t beats = std::max<std::int64_t>(0, (std::int64_t{timeMs} - z.Time) * 1000 / beatMicros);
  TMeasureBeat at;
  at.Beat = z.Beat + beats % z.TS_Numerator;
  at.Measure = z.Measure + beats / z.TS_Numerator;
  // Carries an overflow when the zone starts mid-measure: Beat 4 plus one beat in 4/4 gives 5,
  // which becomes Beat 1 of the next measure.
  while (at.Beat > z.TS_Numerator) {
    ++at.Measure;
    at.Beat -= z.TS_Numerator;
  }
  return at;
}

std::string PositionLabelText(const TMeasureBeat& at) {
  // Beat 3 gives "2.03", beat 12 gives "2.12".
  return std::to_string(at.Measure) + (at.Beat <= 9 ? ".0" : ".") + std::to_string(at.Beat);
}

}  // namespace lyrivo

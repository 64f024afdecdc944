/*
 * Converts between bar, beat and tick positions and song positions in ticks, using the zone table
 * song_.TimeZone, whose entries carry their start as Measure, Beat and Ticks, their SongPosition
 * and their time signature. FindZoneByBar searches that table linearly, and the conversions count
 * beats from the start of the zone found. MBTToSongPosition, SongPositionToMBTText and MeasureOf
 * also store the zone they used in ZoneIndex. TimeMapBeats lists beat starts over all zones, and
 * ChordWindowTicks and MeasureTicks choose lengths by time signature.
 */
#include "chords/ChordGrid.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "song/TimeMap.h"

namespace lyrivo {

std::int32_t TChordGrid::ZoneCount() const {
  // Clamped, so a stale element count never indexes past the vector.
  return std::clamp<std::int32_t>(song_.TimeZoneElements, 0, static_cast<std::int32_t>(song_.TimeZone.size()));
}

std::int32_t TChordGrid::FindZoneByBar(std::int32_t bar, std::int32_t beat, std::int32_t tick) const {
  // Compared as a tuple: a key of bar * 100 + beat would order beat 100 of
  // a long bar after the next bar.
  const auto target = std::tuple(bar, beat, tick);
  const auto key = [&](std::int32_t z) {
    const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(z)];
    return std::tuple<std::int32_t, std::int32_t, std::int32_t>(zn.Measure, zn.Beat, zn.Ticks);
  };
  // The closing entry only bounds the last zone; reaching it finds nothing.
  for (std::int32_t z = 0; z + 1 < ZoneCount(); ++z)
    if (key(z) <= target && target < key(z + 1)) return z;
  return -1;
}

std::int32_t TChordGrid::BeatsInMeasure(std::int32_t barIndex) const {
  // barIndex is 0-based, so it is looked up as bar barIndex + 1, beat 1; the result is capped at
  // kMaxBeatsInBar.
  const std::int32_t z = FindZoneByBar(barIndex + 1, 1, 0);
  if (z < 0) return 0;
  return std::min<std::int32_t>(song_.TimeZone[static_cast<std::size_t>(z)].TS_Numerator, kMaxBeatsInBar);
}

namespace {

std::int64_t TicksFromZoneStart(const TTimeZone& zn, std::int32_t bar, std::int32_t beat, std::uint16_t timeBase) {
  // E.g. in 4/4 at 480 ticks, a zone at bar 1 beat 1 and target bar 3 beat 2 give (3 - 1) * 4 + 2
  // - 1 = 9 beats, and 9 * 480 * 4 / 4 = 4320 ticks. A /8 beat is half of that, 240 ticks.
  const std::int64_t beats = (static_cast<std::int64_t>(bar) - zn.Measure) * zn.TS_Numerator + beat - zn.Beat;
  return beats * timeBase * 4 / zn.TS_Denominator;
}

}  // namespace

std::int32_t TChordGrid::MBToSongPosition(std::int32_t bar, std::int32_t beat) const {
  if (bar < 0 || beat < 0) return -1;
  const std::int32_t z = FindZoneByBar(bar, beat, 0);
  if (z < 0) return -1;
  const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(z)];
  if (zn.TS_Denominator == 0) return -1;
  // zn.Ticks is subtracted because the zone's own start may lie that far inside its beat.
  const std::int64_t v = TicksFromZoneStart(zn, bar, beat, song_.SourceTimeBase) + zn.SongPosition - zn.Ticks;
  // Results outside 0 to MaxSongPosition - 1 give -1.
  return (v >= 0 && v < song_.MaxSongPosition) ? static_cast<std::int32_t>(v) : -1;
}

std::int32_t TChordGrid::MBTToSongPosition(std::int32_t bar, std::int32_t beat, std::int32_t tick) {
  if (bar < 1 || beat < 1 || tick < 0 || tick > song_.SourceTimeBase) return -1;
  const std::int32_t z = FindZoneByBar(bar, beat, tick);
  if (z < 0) {
    // A failed lookup resets ZoneIndex to 0, while a zone with denominator 0 returns -1 with
    // ZoneIndex already set.
    ZoneIndex = 0;
    return -1;
  }
  ZoneIndex = z;
  const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(z)];
  if (zn.TS_Denominator == 0) return -1;
  const std::int64_t v =
      TicksFromZoneStart(zn, bar, beat, song_.SourceTimeBase) + zn.SongPosition + tick - zn.Ticks;
  return (v >= 0 && v < song_.MaxSongPosition) ? static_cast<std::int32_t>(v) : -1;
}

std::string TChordGrid::SongPositionToMBTText(std::int32_t position) {
  ZoneIndex = FindTimeZone(song_, position);
  return SongPositionToMTC(song_, position);
}

std::int32_t TChordGrid::MeasureOf(std::int32_t position) {
  ZoneIndex = FindTimeZone(song_, position);
  return SongPositionToMBT(song_, position).Measure;
}

std::string TChordGrid::ChordPositionToMBTText(std::int32_t position) { return SongPositionToMBTText(position); }

std::vector<TGridBeat> TChordGrid::TimeMapBeats(std::int32_t lastMeasure, std::int32_t maxBeats) const {
  std::vector<TGridBeat> beats;
  const std::int32_t n = ZoneCount();
  if (n == 0 || maxBeats <= 0) return beats;
  constexpr std::int64_t kLastTick = std::numeric_limits<std::int32_t>::max();
  // At least 1, so the modulo and the beat length below never divide by zero.
  const std::int64_t quarter = std::max<std::int64_t>(song_.SourceTimeBase, 1);
  TZoneCursor cursor(song_);
  const auto readAt = [&](std::int64_t tick) {
    return SongPositionToMBT(song_, static_cast<std::int32_t>(tick), cursor);
  };
  std::int64_t last = -1;
  for (std::int32_t z = 0; z < n; ++z) {
    const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(z)];
    const std::int64_t start = std::max<std::int32_t>(zn.SongPosition, 0);
    // The last zone runs to the largest 32-bit tick.
    const std::int64_t end = z + 1 < n ? song_.TimeZone[static_cast<std::size_t>(z) + 1].SongPosition : kLastTick + 1;
    if (start >= end) continue;
    const std::int64_t denominator = zn.TS_Denominator == 0 ? 4 : zn.TS_Denominator;
    // E.g. at 480, a /8 zone has beats of 240 ticks and a /2 zone beats of 960 ticks.
    const std::int64_t length = std::max<std::int64_t>(quarter * 4 / denominator, 1);
    // A zone that starts off the beat reads its first beat start where its
    // ticks carry over a beat or a quarter; one that reads none goes on
    // from the beat before it.
    const std::int64_t ticks = readAt(start).Ticks;
    std::int64_t t = start;
    if (ticks != 0) {
      std::int64_t best = length;
      for (const std::int64_t carry : {length, quarter}) {
        // Ticks to the next multiple of `carry`: with ticks 100 and carry 480 that is 380.
        const std::int64_t r = (carry - ticks % carry) % carry;
        if (r < best && start + r < end && readAt(start + r).Ticks == 0) best = r;
      }
      t = best < length ? start + best : last >= 0 ? last + length : start;
    }
    // Moves t past the last listed beat by whole beats: last 1000, t 900 and length 480 give t =
    // 900 + 480 = 1380.
    if (t <= last) t += ((last - t) / length + 1) * length;
    for (; t < end && t <= kLastTick; t += length) {
      const TMusicalPosition at = readAt(t);
      if (at.Measure > lastMeasure) return beats;
      // Past the song's end only the current measure is completed.
      if (t > song_.MaxSongPosition && (beats.empty() || at.Measure != beats.back().Measure)) return beats;
      beats.push_back({static_cast<std::int32_t>(t), at.Measure, at.Beat});
      last = t;
      if (static_cast<std::int64_t>(beats.size()) >= maxBeats) return beats;
    }
  }
  return beats;
}

std::int32_t TChordGrid::ChordWindowTicks(std::int32_t position) const {
  const std::int32_t s = song_.SourceTimeBase;
  // With no zones the window is 7 quarters.
  if (ZoneCount() == 0) return 7 * s;
  const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(FindTimeZone(song_, position))];
  if (zn.TS_Denominator == 4) {
    if (zn.TS_Numerator == 2) return 3 * s;
    if (zn.TS_Numerator == 3) return 5 * s;
    return 7 * s;
  }
  // 6/8 gives 5.5 quarters, e.g. 2640 ticks at 480.
  if (zn.TS_Denominator == 8 && zn.TS_Numerator == 6) return (11 * s) >> 1;
  return 7 * s;
}

std::int32_t TChordGrid::MeasureTicks(std::int32_t position) const {
  const std::int32_t s = song_.SourceTimeBase;
  if (ZoneCount() == 0) return 4 * s;
  const TTimeZone& zn = song_.TimeZone[static_cast<std::size_t>(FindTimeZone(song_, position))];
  if (zn.TS_Denominator == 4) {
    if (zn.TS_Numerator == 2) return 2 * s;
    if (zn.TS_Numerator == 3) return 3 * s;
    return 4 * s;
  }
  // 6/8 counts as 3 quarters, e.g. 1440 ticks at 480.
  if (zn.TS_Denominator == 8 && zn.TS_Numerator == 6) return 3 * s;
  return 4 * s;
}

bool TChordGrid::NearQuarterBeat(std::int32_t position, std::int32_t& offset) const {
  const std::int32_t s = song_.SourceTimeBase;
  if (s == 0) return false;
  const std::int32_t r = position % s;
  // Within a quarter of the beat either way: at 480, position 1000 gives r = 40 and offset -40,
  // and position 1400 gives r = 440 and offset +40. Remainders from 120 to 360 return false and
  // leave `offset` unchanged.
  if (r < (s >> 2)) {
    offset = -r;
    return true;
  }
  if (r > ((3 * s) >> 2)) {
    offset = s - r;
    return true;
  }
  return false;
}

}  // namespace lyrivo

// Bar and beat arithmetic of the chord windows: beats of a bar, the tick of a
// bar, beat and tick, position texts, window lengths and the offset that
// brings chords played slightly off the beat onto it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/Song.h"
#include "song/TimeMap.h"

namespace lyrivo {

// A bar of the chord grid holds as many beats as its signature says, at most
// this many (a numerator is one byte).
inline constexpr std::int32_t kMaxBeatsInBar = 255;

// A beat of the chord grid: a tick that the time map reads as bar.beat.000.
struct TGridBeat {
  std::int32_t Tick = 0;
  std::int32_t Measure = 1;
  std::int32_t Beat = 1;
};

// The routines share one zone index with the operation that uses them: the
// conversions by bar and the position texts leave the zone they used in
// `ZoneIndex`, whose denominator sizes the caller's next step. Positions and
// results are ticks; -1 means that there is no such position.
class TChordGrid {
 public:
  explicit TChordGrid(const TSongStore& song) : song_(song) {}

  std::int32_t ZoneIndex = 0;

  // Beats of bar barIndex + 1: the numerator of its zone; 0 for a bar at or
  // after the song's closing zone.
  std::int32_t BeatsInMeasure(std::int32_t barIndex) const;
  // Tick of (bar, beat, 0) inside the song, else -1.
  std::int32_t MBToSongPosition(std::int32_t bar, std::int32_t beat) const;
  // Tick of (bar, beat, tick) inside the song, else -1. Bar and beat count
  // from 1, tick from 0 up to one quarter note; outside that range the zone
  // index stays as it was.
  std::int32_t MBTToSongPosition(std::int32_t bar, std::int32_t beat, std::int32_t tick);
  // The position text of the time map; sets the zone index.
  std::string SongPositionToMBTText(std::int32_t position);
  // The bar (from 1) of a position; sets the zone index.
  std::int32_t MeasureOf(std::int32_t position);
  std::string ChordPositionToMBTText(std::int32_t position);
  // The beats of the time map from tick 0, strictly rising: in each zone one
  // every beat length from the first tick that the zone reads as a beat
  // start, so that bars are as long as the time map counts them also where
  // a signature starts inside a bar or several start at one tick. A zone in
  // which no tick reads so goes on from the beat before it. Ends after bar
  // `lastMeasure`, before the first bar that begins after the song's last
  // tick, or after `maxBeats` beats.
  std::vector<TGridBeat> TimeMapBeats(std::int32_t lastMeasure, std::int32_t maxBeats) const;
  // Two bars less one beat, and one bar, for the signature at `position`.
  std::int32_t ChordWindowTicks(std::int32_t position) const;
  std::int32_t MeasureTicks(std::int32_t position) const;

  // Sets `Offset` of each entry (anything with `Position` and `Offset`): the
  // shift onto the nearest quarter-note beat when the chord lies within a
  // sixteenth of it and that beat is a first beat, else 0. Returns the
  // average of the shifts made. The beat is parsed from the position text: a
  // fixed column would take beats 10-19 for first beats past bar 999.
  template <class Entry>
  std::int32_t ComputeChordOffsets(std::span<Entry> chords) {
    std::int64_t sum = 0;
    std::int32_t counted = 0;
    for (Entry& c : chords) {
      c.Offset = 0;
      std::int32_t o = 0;
      if (!NearQuarterBeat(c.Position, o)) continue;
      const std::string text = ChordPositionToMBTText(c.Position + o);
      if (MTCBeat(text) != 1) continue;
      c.Offset = o;
      sum += o;
      ++counted;
    }
    return counted == 0 ? 0 : static_cast<std::int32_t>(sum / counted);
  }

 private:
  // Within a sixteenth after a quarter-note beat (offset -r) or before the
  // next one (offset S - r).
  bool NearQuarterBeat(std::int32_t position, std::int32_t& offset) const;
  std::int32_t FindZoneByBar(std::int32_t bar, std::int32_t beat, std::int32_t tick) const;
  std::int32_t ZoneCount() const;

  const TSongStore& song_;
};

}  // namespace lyrivo

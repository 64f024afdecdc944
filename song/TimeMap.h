// The time map: ticks to milliseconds and to measure.beat.ticks through the
// zone table `TimeZone`. Every conversion of positions in the program goes
// through these functions.
//
// Divisors that come from a file (ticks per quarter, numerator, denominator,
// tempo) are checked here as well as in the reader: a hand-built store with
// zero fields gives a safe result, never a division by zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

// A position as measure (from 1), beat (from 1) and ticks (from 0).
struct TMusicalPosition {
  std::int32_t Measure = 1;
  std::int32_t Beat = 1;
  std::int32_t Ticks = 0;

  friend bool operator==(const TMusicalPosition&, const TMusicalPosition&) = default;
};

// Merges `TempoArray` and `TimeSignature` into `TimeZone` and sets the
// song-end values (`MaxSongPositionTime`, `...Measure`, `...MTC`). Puts a
// 120 bpm tempo (DefaultTempo at the practice speed) or a 4/4 signature in
// front of a map that does not start at tick 0; later calls find it there.
// The table ends with the closing entry at MaxSongPosition + 1, then a zone
// for each tempo change past it, then a copy of its last entry behind
// `TimeZoneElements`.
void SetTimeZones(TSongStore& song);

// Gives every event of tracks 0..NumberOfSourceTracks its `TimePosition` from
// the current zone table, passes the largest one to the player as the song
// length and to the slider as its maximum, and returns it.
// Precondition: the player is at rest (it reads these times while playing).
std::int32_t SetTimePositions(TSongStore& song, ISongHooks& hooks);

// The zone of a tick position: the first zone z with start <= pos < start of
// z + 1, else the last entry (positions past it continue its tempo and
// signature). A negative position counts as tick 0.
std::int32_t FindTimeZone(const TSongStore& song, std::int32_t songPos);

// The zone of a time in milliseconds, by the zones' start times.
std::int32_t FindTimeZoneByTime(const TSongStore& song, std::int32_t timeMs);

// Zone lookup for runs of positions that mostly rise (the events of a
// track, the syllables): tries the zone found last and its successor before
// a binary search, so a whole run costs about one pass over the zones.
class TZoneCursor {
 public:
  explicit TZoneCursor(const TSongStore& song);
  // As FindTimeZone.
  std::int32_t Find(std::int32_t pos);
  // As FindTimeZoneByTime.
  std::int32_t FindByTime(std::int32_t timeMs);
  // MTCTickWidth, worked out once.
  int TickWidth();

 private:
  bool Holds(std::int32_t z, std::int32_t pos) const;

  const TSongStore& song_;
  std::int32_t n_;
  bool ascending_;
  int timesAscend_ = -1;  // worked out on the first search by time
  std::int32_t z_ = 0;
  int tickWidth_ = -1;
};

// Milliseconds of a tick position: zone start time plus the distance times
// the zone's `TempoComp`, rounded half to even.
std::int32_t SongPositionToTime(const TSongStore& song, std::int32_t songPos);

// Tick position of a time in milliseconds (the inverse of SongPositionToTime
// up to rounding): zone start plus the time distance over `TempoComp`.
std::int32_t TimeToSongPosition(const TSongStore& song, std::int32_t timeMs);

// Measure, beat and ticks of a tick position.
//
// Ticks carry over one quarter note (two beats in x/8). In x/2 and x/1 time
// they carry over one whole beat instead, so that every tick has a text of
// its own (a quarter carry would give two ticks of a half-note bar the same
// text); the tick field there runs up to a beat less one tick.
TMusicalPosition SongPositionToMBT(const TSongStore& song, std::int32_t songPos);

// Tick position of measure, beat and ticks: the zone whose start is the last
// at or before them (compared measure, beat, ticks), then the beats and ticks
// from that start. nullopt when measure or beat is below 1 or the result is
// negative.
std::optional<std::int32_t> MBTToSongPosition(const TSongStore& song, const TMusicalPosition& mbt);

// The position text "MMM.BB.TTT" of a tick position (the editors call it MTC).
// Measure 3 digits, 4 when the song has more than 999 measures; beat 2 digits;
// ticks MTCTickWidth digits.
std::string SongPositionToMTC(const TSongStore& song, std::int32_t songPos);

// SongPositionToTime, TimeToSongPosition, SongPositionToMBT and
// SongPositionToMTC through a cursor, for long runs.
std::int32_t SongPositionToTime(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor);
std::int32_t TimeToSongPosition(const TSongStore& song, std::int32_t timeMs, TZoneCursor& cursor);
TMusicalPosition SongPositionToMBT(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor);
std::string SongPositionToMTC(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor);

// Reads a position text back: three decimal numbers joined by two dots
// (surrounding spaces allowed). nullopt when it is not such a text or names
// no position of the song's grid (see MBTToSongPosition).
std::optional<std::int32_t> MTCToSongPosition(const TSongStore& song, std::string_view text);

// The beat of a position text (the number between its two dots), -1 when
// there is none. Its column moves with the measure width, so it is parsed.
int MTCBeat(std::string_view text);

// Digits of the tick field: those of `SourceTimeBase` (1 to 5), more when an
// x/2 or x/1 zone has beats whose length needs more digits.
int MTCTickWidth(const TSongStore& song);

// Characters of a whole position text: MTCTickWidth + 7, + 8 with more than
// 999 measures.
int MTCWidth(const TSongStore& song);

// Recomputes `TimePosition` of every entry of `HyphenArray` and `dHyphenArray`
// (closing entries included) from its `SongPosition`.
void UpdateHyphenTimes(TSongStore& song);

}  // namespace lyrivo

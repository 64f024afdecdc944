/*
 * Builds the song's tempo map and converts between ticks, milliseconds and measure.beat.ticks
 * text. SetTimeZones merges TempoArray and TimeSignature into TimeZone, first giving each list a
 * default entry at tick 0 when it has none. Every zone carries its start tick, the tempo and metre
 * in force, and its own start time and musical position, all accumulated from zone 0. The
 * conversions read this table, so it has to be rebuilt after the tempo or signature lists change
 * and before SetTimePositions, UpdateHyphenTimes or any conversion. TZoneCursor caches a zone
 * index for runs of lookups and falls back to the linear free functions, which pick the same zone;
 * both treat a position held by no zone as lying in the last one.
 */
#include "song/TimeMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "song/PlaybackSpeed.h"

namespace lyrivo {

namespace {

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Rounds half to even and keeps the result inside 32 bits (very long songs at
// very slow tempi would overflow otherwise).
std::int32_t RoundToInt32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  // The comparisons run on the double, so values beyond the range clip at the limits instead of
  // overflowing the integer cast.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// TimeZoneElements counts the table proper, not the copy kept behind it; the clamp guards against
// a count larger than the vector.
std::int32_t ZoneCount(const TSongStore& song) {
  return std::clamp<std::int32_t>(song.TimeZoneElements, 0,
                                  static_cast<std::int32_t>(song.TimeZone.size()));
}

// Digit count of a non-negative value, capped at 5; anything below 10 counts as one digit.
// Example: 96 gives 2, 480 gives 3.
int DecimalDigits(std::int64_t v) {
  if (v <= 9) return 1;
  if (v <= 99) return 2;
  if (v <= 999) return 3;
  if (v <= 9999) return 4;
  return 5;
}

// Milliseconds per tick. Example: 500000 with a time base of 480 gives 500000 / 1000 / 480 ≈
// 1.042. A zero time base or a non-positive tempo yields 0, which freezes time across the zone and
// makes TickInZone answer the zone's start.
float TempoCompOf(std::int32_t tempoLongInt, std::uint16_t timeBase) {
  if (timeBase == 0 || tempoLongInt <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(tempoLongInt) / 1000.0 / timeBase);
}

// The metre of a zone with the file's zero fields made harmless.
struct TMetre {
  std::int64_t Numerator;    // >= 1
  std::int64_t Denominator;  // >= 1
  std::int64_t BeatTicks;    // g, >= 1
  std::int64_t CarryTicks;   // ticks that carry into beats, >= 1
  std::int64_t CarryBeats;   // beats one carry adds
};

TMetre MetreOf(const TTimeZone& zone, std::uint16_t timeBase) {
  TMetre m{};
  // A zero numerator becomes 1 and a zero denominator becomes 4, so the divisions and modulos
  // below never see zero.
  m.Numerator = std::max<std::int64_t>(zone.TS_Numerator, 1);
  m.Denominator = zone.TS_Denominator == 0 ? 4 : zone.TS_Denominator;
  // Beat length in ticks: with a time base of 480 it is 480 for quarters, 240 for eighths and 960
  // for halves.
  m.BeatTicks = std::max<std::int64_t>(static_cast<std::int64_t>(timeBase) * 4 / m.Denominator, 1);
  const std::int64_t quarter = std::max<std::int64_t>(timeBase, 1);
  if (m.Denominator < 4 && m.BeatTicks <= 65536) {
    // Half-note and whole-note beats carry a whole beat: with a quarter
    // carry two ticks of one beat would read alike. The zone's Ticks field
    // holds 16 bits, hence the limit.
    m.CarryTicks = m.BeatTicks;
    m.CarryBeats = 1;
  } else {
    // Other metres carry at a quarter's ticks. In x/8 a quarter is two eighth beats, hence
    // CarryBeats 2.
    m.CarryTicks = quarter;
    m.CarryBeats = m.Denominator == 8 ? 2 : 1;
  }
  return m;
}

// Measure, beat and ticks d ticks after the start of `zone`.
TMusicalPosition Advance(const TTimeZone& zone, std::int64_t d, std::uint16_t timeBase) {
  const TMetre m = MetreOf(zone, timeBase);
  d = std::max<std::int64_t>(d, 0);
  // Example in 4/4 at 480 ticks from 1.1.0: d = 2000 is 4 whole beats and 80 ticks, so beat 1 of
  // measure 2, that is 2.1.80.
  const std::int64_t beats = d / m.BeatTicks;
  std::int64_t ticks = zone.Ticks + d % m.BeatTicks;
  std::int64_t beat = zone.Beat + beats % m.Numerator;
  std::int64_t measure = zone.Measure + beats / m.Numerator;
  // A carry only happens when the zone's own Ticks plus the remainder reach a carry length, as for
  // a zone that starts in mid-beat.
  if (ticks >= m.CarryTicks) {
    const std::int64_t carries = ticks / m.CarryTicks;
    ticks -= carries * m.CarryTicks;
    beat += carries * m.CarryBeats;
  }
  // Beats are 1-based. Example: with 4 beats per measure, beat 6 becomes beat 2 of the next
  // measure.
  if (beat > m.Numerator) {
    measure += (beat - 1) / m.Numerator;
    beat = (beat - 1) % m.Numerator + 1;
  }
  return {ClampToInt32(measure), ClampToInt32(beat), ClampToInt32(ticks)};
}

void CopyTempo(TTimeZone& to, const TTimeZone& from) {
  to.Tempo = from.Tempo;
  to.TempoLongInt = from.TempoLongInt;
  to.TempoComp = from.TempoComp;
}

void CopyMetre(TTimeZone& to, const TTimeZone& from) {
  to.TS_Numerator = from.TS_Numerator;
  to.TS_Denominator = from.TS_Denominator;
}

// Makes room at the front of a map that does not start at tick 0 and puts
// the default there; `shift` moves an entry one place on.
template <class Entry, class Shift, class SetDefault>
void PutDefaultInFront(std::vector<Entry>& map, std::int32_t& elements, Shift shift, SetDefault setDefault) {
  const std::int32_t n = std::clamp<std::int32_t>(elements, 0, static_cast<std::int32_t>(map.size()));
  // A map already starting at tick 0 is left alone; an empty map receives the default as its only
  // entry.
  if (n > 0 && map[0].SongPosition == 0) return;
  // Grows only when the vector has no spare entry behind the count.
  if (map.size() < static_cast<std::size_t>(n) + 1) map.resize(n + 1);
  // Shifts from the back, so each entry moves before anything overwrites it.
  for (std::int32_t i = n; i >= 1; --i) shift(map[i], map[i - 1]);
  map[0].SongPosition = 0;
  setDefault(map[0]);
  elements = n + 1;
}

void PutDefaultTempoInFront(TSongStore& song) {
  PutDefaultInFront(
      song.TempoArray, song.TempoArrayElements,
      // Only the map fields move: entry k keeps the tempo as read of the k-th
      // tempo event, which the practice speed pairs by count.
      [](TTempo& to, const TTempo& from) {
        to.SongPosition = from.SongPosition;
        to.TempoLongInt = from.TempoLongInt;
        to.Tempo = from.Tempo;
      },
      [&song](TTempo& first) {
        first.TempoLongInt = DefaultTempo(song.Settings.PlaybackSpeed);
        first.Tempo = TempoToBpm(first.TempoLongInt);
      });
}

void PutDefaultSignatureInFront(TSongStore& song) {
  PutDefaultInFront(
      song.TimeSignature, song.TimeSignElements, [](TTimeSign& to, const TTimeSign& from) { to = from; },
      [](TTimeSign& first) {
        first.Numerator = 4;
        first.Denominator = 4;
        first._32NotesInQNote = 8;
        first.TicksInMClick = 24;
      });
}

// The cursor's binary search relies on ascending starts; a table that goes back makes it search
// linearly instead.
bool ZonesAscend(const TSongStore& song, std::int32_t n) {
  for (std::int32_t z = 1; z < n; ++z)
    if (song.TimeZone[z].SongPosition < song.TimeZone[z - 1].SongPosition) return false;
  return true;
}

// Example: a zone at tick 1000 with Time 600 and 0.5 ms per tick puts tick 1300 at 600 + 150 = 750
// ms.
std::int32_t TimeInZone(const TTimeZone& zone, std::int32_t pos) {
  const double d = static_cast<double>(pos) - zone.SongPosition;
  return ClampToInt32(static_cast<std::int64_t>(zone.Time) +
                      RoundToInt32(d * static_cast<double>(zone.TempoComp)));
}

std::int32_t TickInZone(const TTimeZone& zone, std::int32_t timeMs) {
  // The negated test also catches zero, negative and NaN tempos. Otherwise it inverts TimeInZone:
  // 750 ms in the zone above gives 1000 + 150 / 0.5 = 1300.
  if (!(zone.TempoComp > 0.0f)) return zone.SongPosition;
  const double ticks =
      (static_cast<double>(timeMs) - zone.Time) / static_cast<double>(zone.TempoComp);
  return ClampToInt32(static_cast<std::int64_t>(zone.SongPosition) + RoundToInt32(ticks));
}

bool ParseNumber(std::string_view s, std::int32_t& out) {
  // At most 9 digits, so any accepted value fits int32. Once every character is a digit,
  // from_chars cannot fail, so its result is not checked.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), out);
  return true;
}

}  // namespace

void SetTimeZones(TSongStore& song) {
  // With both lists starting at tick 0, the merge begins with one zone that takes both tempo and
  // signature.
  PutDefaultTempoInFront(song);
  PutDefaultSignatureInFront(song);

  const std::int32_t maxPos = std::max(song.MaxSongPosition, 0);
  // The closing entry sits one tick past the song's end, unless that would overflow.
  const std::int32_t closing =
      maxPos < std::numeric_limits<std::int32_t>::max() ? maxPos + 1 : maxPos;
  // The defaults above leave at least one entry in each map.
  const std::int32_t tempoCount = std::clamp<std::int32_t>(
      song.TempoArrayElements, 1, static_cast<std::int32_t>(song.TempoArray.size()));
  const std::int32_t signCount = std::clamp<std::int32_t>(
      song.TimeSignElements, 1, static_cast<std::int32_t>(song.TimeSignature.size()));
  const std::uint16_t tb = song.SourceTimeBase;

  // kNever marks an exhausted list, so the merge keeps taking entries from the other list alone.
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  auto tempoStart = [&](std::int32_t t) -> std::int64_t {
    return t < tempoCount ? song.TempoArray[t].SongPosition : kNever;
  };
  auto signStart = [&](std::int32_t s) -> std::int64_t {
    return s < signCount ? song.TimeSignature[s].SongPosition : kNever;
  };
  auto takeTempo = [&](TTimeZone& zone, std::int32_t t) {
    // The clamp keeps t − 1 or s − 1 inside the list even when no earlier entry exists.
    const TTempo& e = song.TempoArray[std::clamp(t, 0, tempoCount - 1)];
    zone.Tempo = e.Tempo;
    zone.TempoLongInt = e.TempoLongInt;
    zone.TempoComp = TempoCompOf(e.TempoLongInt, tb);
  };
  auto takeSign = [&](TTimeZone& zone, std::int32_t s) {
    const TTimeSign& e = song.TimeSignature[std::clamp(s, 0, signCount - 1)];
    zone.TS_Numerator = e.Numerator;
    zone.TS_Denominator = e.Denominator;
  };

  // Room for every entry, the closing entry and its copy.
  song.TimeZone.assign(static_cast<std::size_t>(tempoCount) + signCount + 2, TTimeZone{});
  // Entries the merge does not fill carry the closing tick.
  for (auto& zone : song.TimeZone) zone.SongPosition = closing;

  std::int32_t t = 0, s = 0, o = 0;
  // Example: tempos at 0 and 960, signatures at 0 and 1920 give zones at 0 (both), 960 (new tempo,
  // signature from 0) and 1920 (new signature, tempo from 960). Entries past the song end stop the
  // merge. Two entries on one tick make a zero-length zone that every lookup passes over.
  while (tempoStart(t) <= maxPos || signStart(s) <= maxPos) {
    TTimeZone& zone = song.TimeZone[o];
    const std::int64_t ts = tempoStart(t), ss = signStart(s);
    if (ts == ss) {
      zone.SongPosition = static_cast<std::int32_t>(ts);
      takeTempo(zone, t++);
      takeSign(zone, s++);
    } else if (ts < ss) {
      zone.SongPosition = static_cast<std::int32_t>(ts);
      takeTempo(zone, t++);
      takeSign(zone, s - 1);
    } else {
      zone.SongPosition = static_cast<std::int32_t>(ss);
      takeSign(zone, s++);
      takeTempo(zone, t - 1);
    }
    ++o;
  }
  if (o == 0) {
    // Only reachable with a hand-built map whose entries all lie past the
    // song; give the song one zone of the first entries.
    TTimeZone& zone = song.TimeZone[0];
    zone.SongPosition = 0;
    takeTempo(zone, 0);
    takeSign(zone, 0);
    o = 1;
  }
  // The table is cut to the merged zones plus the closing entry, which carries on the last zone's
  // tempo and metre.
  song.TimeZone.resize(static_cast<std::size_t>(o) + 1);
  song.TimeZone[o].SongPosition = closing;
  CopyTempo(song.TimeZone[o], song.TimeZone[o - 1]);
  CopyMetre(song.TimeZone[o], song.TimeZone[o - 1]);
  // Tempo events past the song (meta events never extend it) still time the
  // events at and after their ticks: from the closing entry on, each sets the
  // tempo of a zone that keeps the metre of the song's end. An entry that
  // goes back, as the opener's closing copy behind them does, is skipped.
  for (; t < tempoCount; ++t) {
    const std::int32_t start = song.TempoArray[t].SongPosition;
    // Example: with the song ending at 1000 the closing entry sits at 1001. A tempo at 1001
    // replaces its tempo, and one at 1500 appends a zone from 1500.
    if (start < song.TimeZone.back().SongPosition) continue;
    if (start > song.TimeZone.back().SongPosition) {
      song.TimeZone.push_back(TTimeZone{});
      song.TimeZone.back().SongPosition = start;
      CopyMetre(song.TimeZone.back(), song.TimeZone[o]);
    }
    takeTempo(song.TimeZone.back(), t);
  }
  // The count covers every zone up to here; the copy pushed next lies behind it, and the loops
  // below stop before it.
  song.TimeZoneElements = static_cast<std::int32_t>(song.TimeZone.size());
  // A copy of the last entry behind the table.
  TTimeZone copy;
  copy.SongPosition = song.TimeZone.back().SongPosition;
  CopyTempo(copy, song.TimeZone.back());
  CopyMetre(copy, song.TimeZone.back());
  song.TimeZone.push_back(copy);

  // Zone 0 starts the musical count at 1.1.0 and the clock at 0 ms.
  TTimeZone& first = song.TimeZone[0];
  first.Measure = 1;
  first.Beat = 1;
  first.Ticks = 0;
  first.Time = 0;
  // Times add up unrounded from zone 0 so that rounding errors never pile up.
  double elapsed = 0.0;
  for (std::int32_t z = 1; z < song.TimeZoneElements; ++z) {
    const TTimeZone& prev = song.TimeZone[z - 1];
    TTimeZone& zone = song.TimeZone[z];
    const std::int64_t d = static_cast<std::int64_t>(zone.SongPosition) - prev.SongPosition;
    // Each start time adds the previous zone's length times its tempo. Example: after a zone of
    // 0.5 ms per tick from tick 0, a zone at tick 960 starts at 480 ms.
    elapsed += static_cast<double>(d) * static_cast<double>(prev.TempoComp);
    zone.Time = RoundToInt32(elapsed);
    // The musical position continues from the previous zone, so a metre change counts on from
    // where the old metre left off. The result is narrowed into the zone's 16-bit and 8-bit
    // fields.
    const TMusicalPosition at = Advance(prev, d, tb);
    zone.Measure = static_cast<std::uint16_t>(at.Measure);
    zone.Beat = static_cast<std::uint8_t>(at.Beat);
    zone.Ticks = static_cast<std::uint16_t>(at.Ticks);
  }

  // end stops at the first zone starting at or after MaxSongPosition, or at the last counted zone.
  // The song's end is then timed from the zone before it, at the tempo that leads up to the end.
  std::int32_t end = 1;
  while (end < song.TimeZoneElements - 1 && song.TimeZone[end].SongPosition < song.MaxSongPosition)
    ++end;
  const TTimeZone& last = song.TimeZone[end - 1];
  const std::int64_t d = static_cast<std::int64_t>(song.MaxSongPosition) - last.SongPosition;
  song.MaxSongPositionTime = ClampToInt32(
      last.Time + static_cast<std::int64_t>(
                      RoundToInt32(static_cast<double>(d) * static_cast<double>(last.TempoComp))));
  // The measure must be stored before the text is built, because MTCText reads
  // MaxSongPositionMeasure to choose three or four measure digits.
  song.MaxSongPositionMeasure = Advance(last, d, tb).Measure;
  song.MaxSongPositionMTC = SongPositionToMTC(song, song.MaxSongPosition);
}

// The zone count and the ascending check are fixed when the cursor is made, so the table must not
// change while a cursor is in use.
TZoneCursor::TZoneCursor(const TSongStore& song)
    : song_(song), n_(ZoneCount(song)), ascending_(ZonesAscend(song, n_)) {}

std::int32_t TZoneCursor::Find(std::int32_t pos) {
  if (n_ == 0) return 0;
  if (!ascending_) return FindTimeZone(song_, pos);
  pos = std::max(pos, 0);
  // Fast paths for ticks visited in order: the current zone, then the next one.
  if (Holds(z_, pos)) return z_;
  if (Holds(z_ + 1, pos)) return ++z_;
  const auto begin = song_.TimeZone.begin();
  // upper_bound finds the first zone starting after pos, and the zone before it holds pos. k == 0
  // or k >= n gives the last zone, as FindTimeZone does for a position no zone holds.
  const auto it = std::upper_bound(begin, begin + n_, pos, [](std::int32_t p, const TTimeZone& zn) {
    return p < zn.SongPosition;
  });
  const auto k = static_cast<std::int32_t>(it - begin);
  z_ = (k == 0 || k >= n_) ? n_ - 1 : k - 1;
  return z_;
}

std::int32_t TZoneCursor::FindByTime(std::int32_t timeMs) {
  if (n_ == 0) return 0;
  // The times are checked for order once, on first use, and the answer is cached; −1 means not yet
  // checked.
  if (timesAscend_ < 0) {
    timesAscend_ = 1;
    for (std::int32_t z = 1; z < n_ && timesAscend_; ++z)
      timesAscend_ = song_.TimeZone[z - 1].Time <= song_.TimeZone[z].Time;
  }
  if (!timesAscend_) return FindTimeZoneByTime(song_, timeMs);
  timeMs = std::max(timeMs, 0);
  const auto begin = song_.TimeZone.begin();
  const auto it = std::upper_bound(begin, begin + n_, timeMs, [](std::int32_t t, const TTimeZone& zn) {
    return t < zn.Time;
  });
  const auto k = static_cast<std::int32_t>(it - begin);
  // No index is kept here: every time lookup runs its own binary search.
  return (k == 0 || k >= n_) ? n_ - 1 : k - 1;
}

int TZoneCursor::TickWidth() {
  // Computed on first use and then reused for the cursor's lifetime.
  if (tickWidth_ < 0) tickWidth_ = MTCTickWidth(song_);
  return tickWidth_;
}

bool TZoneCursor::Holds(std::int32_t z, std::int32_t pos) const {
  // The last counted zone has no end entry, so it never holds here and is reached through the
  // search.
  if (z + 1 >= n_) return false;
  return song_.TimeZone[z].SongPosition <= pos && pos < song_.TimeZone[z + 1].SongPosition;
}

std::int32_t SetTimePositions(TSongStore& song, ISongHooks& hooks) {
  std::int32_t longest = 0;
  if (ZoneCount(song) > 0) {
    TZoneCursor cursor(song);
    // The source tracks plus one more, bounded by the tracks present.
    const std::size_t tracks =
        std::min<std::size_t>(static_cast<std::size_t>(song.NumberOfSourceTracks) + 1,
                              song.MidiTrack.size());
    for (std::size_t t = 0; t < tracks; ++t) {
      PtrMidiEvent e = song.MidiTrack[t].First();
      if (!e) continue;
      // Each track's first event and every event on tick 0 get 0 ms without a lookup.
      e->TimePosition = 0;
      for (e = e->Next(); e; e = e->Next()) {
        if (e->Position == 0) {
          e->TimePosition = 0;
          continue;
        }
        e->TimePosition = TimeInZone(song.TimeZone[cursor.Find(e->Position)], e->Position);
        longest = std::max(longest, e->TimePosition);
      }
    }
  }
  // Without zones the events keep their times and the song length reported is 0.
  hooks.SetSongLength(longest);
  // The slider keeps the player's position, clamped into [0, longest], with longest as its
  // maximum.
  hooks.SetPosSlider(std::clamp(hooks.PlayerTimePosition(), 0, longest), longest);
  return longest;
}

std::int32_t FindTimeZone(const TSongStore& song, std::int32_t songPos) {
  const std::int32_t n = ZoneCount(song);
  if (n == 0) return 0;
  songPos = std::max(songPos, 0);
  // Linear search for the zone whose range holds songPos; a position held by no zone falls to the
  // last one.
  for (std::int32_t z = 0; z + 1 < n; ++z)
    if (song.TimeZone[z].SongPosition <= songPos && songPos < song.TimeZone[z + 1].SongPosition)
      return z;
  return n - 1;
}

std::int32_t FindTimeZoneByTime(const TSongStore& song, std::int32_t timeMs) {
  const std::int32_t n = ZoneCount(song);
  if (n == 0) return 0;
  timeMs = std::max(timeMs, 0);
  // Same linear search over start times in milliseconds.
  for (std::int32_t z = 0; z + 1 < n; ++z)
    if (song.TimeZone[z].Time <= timeMs && timeMs < song.TimeZone[z + 1].Time) return z;
  return n - 1;
}

std::int32_t SongPositionToTime(const TSongStore& song, std::int32_t songPos) {
  if (ZoneCount(song) == 0) return 0;
  songPos = std::max(songPos, 0);
  return TimeInZone(song.TimeZone[FindTimeZone(song, songPos)], songPos);
}

std::int32_t TimeToSongPosition(const TSongStore& song, std::int32_t timeMs) {
  if (ZoneCount(song) == 0) return 0;
  timeMs = std::max(timeMs, 0);
  return TickInZone(song.TimeZone[FindTimeZoneByTime(song, timeMs)], timeMs);
}

TMusicalPosition SongPositionToMBT(const TSongStore& song, std::int32_t songPos) {
  if (ZoneCount(song) == 0) return {};
  songPos = std::max(songPos, 0);
  const TTimeZone& zone = song.TimeZone[FindTimeZone(song, songPos)];
  return Advance(zone, static_cast<std::int64_t>(songPos) - zone.SongPosition,
                 song.SourceTimeBase);
}

std::optional<std::int32_t> MBTToSongPosition(const TSongStore& song,
                                              const TMusicalPosition& mbt) {
  const std::int32_t n = ZoneCount(song);
  // Measure and beat count from 1 and ticks from 0; anything else gives no position.
  if (n == 0 || mbt.Measure < 1 || mbt.Beat < 1 || mbt.Ticks < 0) return std::nullopt;
  auto startOf = [&](std::int32_t z) {
    const TTimeZone& zone = song.TimeZone[z];
    return std::make_tuple(static_cast<std::int32_t>(zone.Measure),
                           static_cast<std::int32_t>(zone.Beat),
                           static_cast<std::int32_t>(zone.Ticks));
  };
  const auto target = std::make_tuple(mbt.Measure, mbt.Beat, mbt.Ticks);
  std::int32_t z = 0;
  while (z + 1 < n && !(startOf(z) <= target && target < startOf(z + 1))) ++z;
  const TTimeZone& zone = song.TimeZone[z];
  const TMetre m = MetreOf(zone, song.SourceTimeBase);
  // Beats count in whole beat lengths, as SongPositionToMBT measures them.
  const std::int64_t beats =
      (static_cast<std::int64_t>(mbt.Measure) - zone.Measure) * m.Numerator + mbt.Beat - zone.Beat;
  const std::int64_t pos =
      zone.SongPosition + beats * m.BeatTicks + static_cast<std::int64_t>(mbt.Ticks) - zone.Ticks;
  // A position before tick 0 or beyond int32 gives no result.
  if (pos < 0 || pos > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(pos);
}

namespace {

// Example with tick width 3: 2.1.80 gives ticks "080", then beat "01.080", then the measure padded
// to 10 characters, "002.01.080". Measures get four digits once the song passes measure 999.
// Longer numbers widen the text rather than being cut.
std::string MTCText(const TSongStore& song, const TMusicalPosition& at, int tickWidth) {
  const auto w = static_cast<std::size_t>(tickWidth);
  const std::size_t full = w + (song.MaxSongPositionMeasure > 999 ? 8 : 7);
  std::string text = std::to_string(at.Ticks);
  if (text.size() < w) text.insert(0, w - text.size(), '0');
  text = std::to_string(at.Beat) + "." + text;
  if (text.size() < w + 3) text.insert(0, 1, '0');
  text = std::to_string(at.Measure) + "." + text;
  if (text.size() < full) text.insert(0, full - text.size(), '0');
  return text;
}

}  // namespace

std::string SongPositionToMTC(const TSongStore& song, std::int32_t songPos) {
  return MTCText(song, SongPositionToMBT(song, songPos), MTCTickWidth(song));
}

std::int32_t SongPositionToTime(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor) {
  if (ZoneCount(song) == 0) return 0;
  songPos = std::max(songPos, 0);
  return TimeInZone(song.TimeZone[cursor.Find(songPos)], songPos);
}

std::int32_t TimeToSongPosition(const TSongStore& song, std::int32_t timeMs, TZoneCursor& cursor) {
  if (ZoneCount(song) == 0) return 0;
  timeMs = std::max(timeMs, 0);
  return TickInZone(song.TimeZone[cursor.FindByTime(timeMs)], timeMs);
}

TMusicalPosition SongPositionToMBT(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor) {
  if (ZoneCount(song) == 0) return {};
  songPos = std::max(songPos, 0);
  const TTimeZone& zone = song.TimeZone[cursor.Find(songPos)];
  return Advance(zone, static_cast<std::int64_t>(songPos) - zone.SongPosition, song.SourceTimeBase);
}

std::string SongPositionToMTC(const TSongStore& song, std::int32_t songPos, TZoneCursor& cursor) {
  return MTCText(song, SongPositionToMBT(song, songPos, cursor), cursor.TickWidth());
}

int MTCBeat(std::string_view text) {
  // The beat is the digits between the first and second dot, or up to the end; an empty field,
  // more than 4 digits or a non-digit gives −1.
  const auto first = text.find('.');
  if (first == std::string_view::npos) return -1;
  const auto second = text.find('.', first + 1);
  const std::string_view digits =
      text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  if (digits.empty() || digits.size() > 4) return -1;
  int beat = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    beat = beat * 10 + (c - '0');
  }
  return beat;
}

std::optional<std::int32_t> MTCToSongPosition(const TSongStore& song, std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = text.find('.', dot1 + 1);
  // Exactly two dots are used; the third field runs to the end, so any further dot makes
  // ParseNumber reject it. Each field takes 1 to 9 digits.
  if (dot2 == std::string_view::npos) return std::nullopt;
  TMusicalPosition mbt;
  if (!ParseNumber(text.substr(0, dot1), mbt.Measure) ||
      !ParseNumber(text.substr(dot1 + 1, dot2 - dot1 - 1), mbt.Beat) ||
      !ParseNumber(text.substr(dot2 + 1), mbt.Ticks))
    return std::nullopt;
  return MBTToSongPosition(song, mbt);
}

int MTCTickWidth(const TSongStore& song) {
  // Starts from the time base's digit count. Half- or whole-note metres that carry whole beats let
  // ticks run to BeatTicks − 1. Example: a time base of 480 in x/1 counts ticks up to 1919, which
  // needs four digits.
  int w = DecimalDigits(song.SourceTimeBase);
  const std::int32_t n = ZoneCount(song);
  for (std::int32_t z = 0; z < n; ++z) {
    const TMetre m = MetreOf(song.TimeZone[z], song.SourceTimeBase);
    if (m.CarryTicks == m.BeatTicks && m.Denominator < 4)
      w = std::max(w, DecimalDigits(m.BeatTicks - 1));
  }
  return w;
}

int MTCWidth(const TSongStore& song) {
  // The same full width MTCText pads to.
  return MTCTickWidth(song) + (song.MaxSongPositionMeasure > 999 ? 8 : 7);
}

void UpdateHyphenTimes(TSongStore& song) {
  if (ZoneCount(song) == 0) return;
  auto update = [&](AHyphens& list, std::int32_t elements) {
    // Each list gets its own cursor, since each is walked from its start.
    TZoneCursor cursor(song);
    // One entry past the element count is updated too, bounded by the vector's size.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(elements, 0)) + 1, list.size());
    for (std::size_t i = 0; i < count; ++i) {
      THyphens& h = list[i];
      // A negative tick is timed as tick 0.
      const std::int32_t pos = std::max(h.SongPosition, 0);
      h.TimePosition = TimeInZone(song.TimeZone[cursor.Find(pos)], pos);
    }
  };
  update(song.HyphenArray, song.HyphenArrayElements);
  update(song.dHyphenArray, song.dHyphenArrayElements);
}

}  // namespace lyrivo

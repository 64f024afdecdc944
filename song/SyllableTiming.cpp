/*
 * Retimes the syllables in HyphenArray while their texts stay as they are. Each command builds a
 * vector of new ticks from one source: the current positions, the melody track, a grid, a shift in
 * milliseconds, or the times tapped into dHyphenArray. Finish then runs the shared tail:
 * KeepInOrder orders and parks the ticks, a TZoneCursor gives each its position text and time, the
 * hooks lay the view out again, and InsertLyrics writes the lyric events. UndoSongPosition holds
 * the quantize baseline: assignment and tapping overwrite it, quantizing saves the old ticks
 * there, and UndoQuantizeLyrics reads them back.
 */
#include "song/SyllableTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "song/Lyrics.h"
#include "song/MelodyTrack.h"
#include "song/TimeMap.h"

namespace lyrivo {
namespace {

// A syllable whose text is a lone carriage return marks the end of a lyric line and is never given
// a note.
bool IsLineBreak(const THyphens& h) { return h.Text == "\r"; }

// HyphenArrayElements is bounded by the array's real size, so a negative or stale count never
// indexes past the vector.
std::int32_t Count(const TSongStore& song) {
  return std::clamp<std::int32_t>(song.HyphenArrayElements, 0,
                                  static_cast<std::int32_t>(song.HyphenArray.size()));
}

// Used wherever tick arithmetic runs in 64 bits, so a result past the int32 range sticks at the
// limit instead of wrapping.
std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The clamp keeps huge doubles inside int64 before the cast, because converting an out-of-range
// double is undefined behaviour.
std::int32_t Round(double v) {
  if (std::isnan(v)) return 0;
  return Saturate(static_cast<std::int64_t>(
      std::clamp(std::nearbyint(v), -9.0e18, 9.0e18)));
}

// Copies the first n ticks, so a command can compute on them before anything in the song changes.
std::vector<std::int32_t> Positions(const TSongStore& song, std::int32_t n) {
  std::vector<std::int32_t> out(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
  return out;
}

// Orders the new positions, gives them their position texts and times, lays
// the view out again and writes the lyric events.
void Finish(TSongStore& song, ISongHooks& hooks, std::vector<std::int32_t>& positions, bool strict,
            bool newBaseline) {
  // With strict set, syllables sharing a tick are spread 4 ticks apart. With newBaseline set, the
  // result also becomes the quantize baseline.
  KeepInOrder(song, positions, strict);
  // One cursor serves all syllables: after KeepInOrder the ticks ascend, so most lookups hit the
  // cursor's current or next zone.
  TZoneCursor cursor(song);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    THyphens& h = song.HyphenArray[i];
    h.SongPosition = positions[i];
    h.MTC = SongPositionToMTC(song, h.SongPosition, cursor);
    h.TimePosition = SongPositionToTime(song, h.SongPosition, cursor);
    if (newBaseline) h.UndoSongPosition = h.SongPosition;
  }
  // The layout comes first: the chord layout may add placeholder syllables
  // that must reach the lyric events.
  hooks.RedrawChangedLyrics();
  InsertLyrics(song, hooks);
}

// A note-on (status high nibble 0x90) with non-zero velocity that is not hidden. A note-on with
// velocity 0 ends a note in MIDI, so it is not sung.
bool IsSungNote(const TypMidiEvent& e) {
  return !e.Hidden && (e.Command & 0xF0) == 0x90 && e.Value[1] != 0;
}

}  // namespace

// Example: MaxSongPosition 1000 and n 10 put syllable 9 at 1000 − 4 − 4 = 992 and syllable 0 at
// 1000 − 40 − 4 = 956. A song shorter than the queue sends its first syllables all to tick 0.
std::int32_t ParkingPosition(const TSongStore& song, std::int32_t i, std::int32_t n) {
  return Saturate(std::max<std::int64_t>(
      0, std::int64_t{song.MaxSongPosition} - 4 * (std::int64_t{n} - i) - 4));
}

void KeepInOrder(const TSongStore& song, std::vector<std::int32_t>& positions, bool strict) {
  const auto n = static_cast<std::int32_t>(positions.size());
  if (n == 0) return;
  for (auto& p : positions) p = std::max(p, 0);
  // One forward pass is enough because each position is compared with its predecessor after that
  // one was already corrected.
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const std::int32_t prev = positions[i - 1];
    if (positions[i] < prev || (strict && positions[i] == prev))
      positions[i] = Saturate(std::int64_t{prev} + 4);
  }
  // Example: MaxSongPosition 100 with positions 90, 98, 120. The 120 is the first past the end and
  // is parked at 92. Going back, 98 > 92 becomes 88, and 90 > 88 becomes 84, giving 84, 88, 92.
  // The backward pass stops at the first position already at or before its successor.
  const auto past = std::find_if(positions.begin(), positions.end(),
                                 [&song](std::int32_t p) { return p > song.MaxSongPosition; });
  if (past == positions.end()) return;
  const auto first = static_cast<std::int32_t>(past - positions.begin());
  for (std::int32_t j = first; j < n; ++j) positions[static_cast<std::size_t>(j)] = ParkingPosition(song, j, n);
  for (std::int32_t j = first - 1; j >= 0; --j) {
    auto& p = positions[static_cast<std::size_t>(j)];
    if (p <= positions[static_cast<std::size_t>(j) + 1]) break;
    p = ParkingPosition(song, j, n);
  }
}

bool IsCountInSyllable(const std::string& text) {
  // Lower-cases each byte through unsigned char, since std::tolower on a negative char value is
  // undefined.
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("_takt") != std::string::npos;
}

bool AssignHyphensToNotes(TSongStore& song, ISongHooks& hooks) {
  const std::int32_t n = Count(song);
  if (n == 0) return false;
  // The melody track is rebuilt when flagged stale or empty, before its event count is checked.
  if (song.UpdateMelodyTrack || !song.MelodyTrack.First()) BuildMelodyTrack(song);
  if (song.MelodyTrack.TrkEventCounter < 10) return false;
  const AHyphens& h = song.HyphenArray;
  auto at = [&h](std::int32_t i) -> const THyphens& { return h[static_cast<std::size_t>(i)]; };
  std::vector<std::int32_t> pos = Positions(song, n);
  auto p = [&pos](std::int32_t i) -> std::int32_t& { return pos[static_cast<std::size_t>(i)]; };

  // Header: title, artist and their line breaks, 4 ticks apart with a gap
  // after each line break. Lyrics without a title line have none: their
  // first syllable is sung like the others.
  std::int32_t i = -1;
  // Trace for title, "\r", artist, "\r": entries 0 to 3 get kTitlePosition + 0, 4, 12 and 16,
  // because breaks rises after each line break. The loop ends at the list's end, before a
  // count-in, or after two breaks when the next entry is no break, leaving i on the last header
  // entry.
  if (OpensWithTitleLine(h, n)) {
    i = 0;
    std::int32_t breaks = 0;
    for (;;) {
      p(i) = kTitlePosition + 4 * (i + breaks);
      if (IsLineBreak(at(i))) ++breaks;
      const std::int32_t next = i + 1;
      if (next >= n || IsCountInSyllable(at(next).Text) || (breaks >= 2 && !IsLineBreak(at(next)))) break;
      i = next;
    }
  }

  // Body: each sung syllable on the next later melody note.
  const TMyTrack& melody = song.MelodyTrack;
  PtrMidiEvent cursor = melody.First();
  std::int32_t used = 0;
  bool usedUp = false;
  // With no header i is still −1, so the body starts at entry 0.
  for (std::int32_t k = i + 1; k < n; ++k) {
    const THyphens& s = at(k);
    if (IsCountInSyllable(s.Text)) continue;
    // Line breaks and syllables starting with "-" take no note; each sits 4 ticks after the
    // previous entry.
    if (IsLineBreak(s) || s.Text.starts_with("-")) {
      // One that opens the list keeps its tick.
      if (k > 0) p(k) = Saturate(std::int64_t{p(k - 1)} + 4);
      continue;
    }
    if (!usedUp) {
      // The cursor steps before it tests, so the track's first event is never taken. A note must
      // lie strictly after the last one used, so notes struck on one tick (a chord) give a single
      // syllable. Because used starts at 0, a note on tick 0 is skipped.
      do {
        cursor = cursor ? cursor->Next() : nullptr;
      } while (cursor && cursor != melody.TrkLastEvent && !(IsSungNote(*cursor) && cursor->Position > used));
      // Once TrkLastEvent or the end of the list is reached, the melody stays used up for the rest
      // of the loop.
      usedUp = !cursor || cursor == melody.TrkLastEvent;
    }
    if (usedUp) {
      p(k) = ParkingPosition(song, k, n);
    } else {
      p(k) = cursor->Position;
      used = cursor->Position;
    }
  }

  // Count-ins: just before the next syllable, with the line breaks between.
  for (std::int32_t k = 0; k < n; ++k) {
    if (!IsCountInSyllable(at(k).Text)) continue;
    auto brk = [&](std::int32_t j) { return IsLineBreak(at(j)); };
    if (k < n - 4 && brk(k + 1) && brk(k + 2) && brk(k + 3)) {
      for (std::int32_t j = 0; j < 4; ++j) p(k + j) = p(k + 4) - 16 + 4 * j;
    } else if (k < n - 3 && brk(k + 1) && brk(k + 2)) {
      for (std::int32_t j = 0; j < 3; ++j) p(k + j) = p(k + 3) - 12 + 4 * j;
    } else if (k < n - 2 && brk(k + 1)) {
      for (std::int32_t j = 0; j < 2; ++j) p(k + j) = p(k + 2) - 8 + 4 * j;
    } else if (k < n - 1) {
      p(k) = p(k + 1) - 4;
    } else {
      p(k) = song.MaxSongPosition - 4;
    }
  }

  // Not strict, so syllables sharing a note's tick stay together; the assigned ticks become the
  // new baseline.
  Finish(song, hooks, pos, false, true);
  return true;
}

bool HideNoteAt(TSongStore& song, ISongHooks& hooks, std::int32_t timeMs) {
  if (Count(song) == 0) return false;
  if (song.UpdateMelodyTrack || !song.MelodyTrack.First()) BuildMelodyTrack(song);
  const TMyTrack& melody = song.MelodyTrack;
  if (melody.TrkEventCounter < 10) return false;
  // The time becomes a tick through the tempo map. Like the assignment, the search starts after
  // the track's first event and takes the first visible sung note at or after that tick.
  const std::int32_t tick = TimeToSongPosition(song, timeMs);
  PtrMidiEvent e = melody.First()->Next();
  while (e && e != melody.TrkLastEvent && !(IsSungNote(*e) && e->Position >= tick)) e = e->Next();
  if (!e || e == melody.TrkLastEvent) return false;
  e->Hidden = true;
  // Only the latest hidden note is remembered, so UndoHideNote can show that one alone; notes
  // hidden before it stay hidden.
  song.LastHiddenNote = e;
  // The assignment's result is ignored: the note stays hidden and true is returned even if it
  // declines.
  AssignHyphensToNotes(song, hooks);
  return true;
}

bool UndoHideNote(TSongStore& song, ISongHooks& hooks) {
  if (!song.LastHiddenNote) return false;
  song.LastHiddenNote->Hidden = false;
  AssignHyphensToNotes(song, hooks);
  // Cleared after reassigning, so a second undo returns false.
  song.LastHiddenNote = nullptr;
  return true;
}

std::int32_t QuantizeDivisions(int quantizeFactor) {
  switch (quantizeFactor) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 4;
    default: return 2;
  }
}

bool QuantizeLyrics(TSongStore& song, ISongHooks& hooks, int quantizeFactor) {
  const std::int32_t n = Count(song);
  const std::int32_t d = QuantizeDivisions(quantizeFactor);
  // Grid width in ticks. Example: 96 ticks per quarter and factor 2 give 3 divisions, a grid of
  // 32; tick 50 lies 1.5625 grids in, rounds to 2 and becomes 64.
  const double grid = static_cast<double>(song.SourceTimeBase) / d;
  // Both checks come before any syllable changes, so a refused quantize leaves the baseline
  // untouched.
  if (n == 0 || grid < 1.0) return false;
  std::vector<std::int32_t> pos = Positions(song, n);
  for (std::int32_t i = 0; i < n; ++i) {
    THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    h.UndoSongPosition = h.SongPosition;
    // The nearest grid line, itself rounded to a tick: a grid of a whole
    // number of ticks must not be assumed (100 ticks per quarter in triplets).
    const double k = std::nearbyint(static_cast<double>(h.SongPosition) / grid);
    pos[static_cast<std::size_t>(i)] = Round(k * grid);
  }
  // Strict, so two syllables snapped to one grid line end up 4 ticks apart. The baseline saved
  // above is kept.
  Finish(song, hooks, pos, true, false);
  return true;
}

bool UndoQuantizeLyrics(TSongStore& song, ISongHooks& hooks) {
  const std::int32_t n = Count(song);
  if (n == 0) return false;
  std::vector<std::int32_t> pos(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    pos[static_cast<std::size_t>(i)] = song.HyphenArray[static_cast<std::size_t>(i)].UndoSongPosition;
  // Not strict: the baseline may hold syllables on one tick, and must come back as it was.
  Finish(song, hooks, pos, false, false);
  return true;
}

bool MoveLyrics(TSongStore& song, ISongHooks& hooks, std::int32_t ms) {
  const std::int32_t n = Count(song);
  if (n == 0) return false;
  std::vector<std::int32_t> pos = Positions(song, n);
  const std::int32_t zones = std::clamp<std::int32_t>(song.TimeZoneElements, 0,
                                                      static_cast<std::int32_t>(song.TimeZone.size()));
  // With no zones or a zero shift the ticks stay, but Finish still orders and parks them and
  // rewrites their texts and events.
  if (zones > 0 && ms != 0) {
    TZoneCursor cursor(song);
    auto start = [&song](std::int32_t z) { return song.TimeZone[static_cast<std::size_t>(z)].SongPosition; };
    // TempoComp is the zone's milliseconds per tick, so dividing milliseconds by it gives ticks.
    auto msPerTick = [&song](std::int32_t z) {
      return static_cast<double>(song.TimeZone[static_cast<std::size_t>(z)].TempoComp);
    };
    // The title, artist and their line breaks stay; without a title line the
    // first entries are sung and move with the rest.
    const std::int32_t first = OpensWithTitleLine(song.HyphenArray, n) ? 4 : 0;
    for (std::int32_t i = first; i < n; ++i) {
      std::int32_t p = std::max(pos[static_cast<std::size_t>(i)], 0);
      std::int32_t z = cursor.Find(p);
      double rest = ms;
      // Zone by zone: the milliseconds left at each boundary go on at the
      // next zone's tempo.
      for (;;) {
        const double mpt = msPerTick(z);
        // A zone without a positive tempo turns the remaining milliseconds into no ticks, so the
        // syllable stops where it is.
        const double ticks = mpt > 0.0 ? rest / mpt : 0.0;
        const std::int64_t target = std::int64_t{p} + Round(ticks);
        // Example: zone 0 runs at 0.5 ms per tick and zone 1 starts at tick 1000 at 1 ms per tick.
        // A syllable at 900 moved +200 ms aims at 1300, past 1000. So 50 ms are spent reaching
        // 1000, and the remaining 150 ms add 150 ticks: 1150. A boundary is crossed only when it
        // lies ahead of p.
        if (rest > 0 && z + 1 < zones && target > start(z + 1) && start(z + 1) > p) {
          rest -= mpt * (start(z + 1) - p);
          p = start(z + 1);
          ++z;
        } else if (rest < 0 && target < start(z) && z > 0) {
          rest += mpt * (p - start(z));
          p = start(z);
          --z;
        } else {
          // A move before the song's start stops at tick 0.
          p = Saturate(std::max<std::int64_t>(target, 0));
          break;
        }
      }
      pos[static_cast<std::size_t>(i)] = p;
    }
  }
  // A title line's first entry never lands before kTitlePosition; KeepInOrder then pushes any
  // entry that now lies before it.
  if (OpensWithTitleLine(song.HyphenArray, n) && pos[0] < kTitlePosition) pos[0] = kTitlePosition;
  Finish(song, hooks, pos, false, false);
  return true;
}

bool DeleteAllLyrics(TSongStore& song, ISongHooks& hooks) {
  // The source tracks plus one more, bounded by the tracks actually present.
  const std::size_t tracks =
      std::min<std::size_t>(static_cast<std::size_t>(song.NumberOfSourceTracks) + 1, song.MidiTrack.size());
  bool any = Count(song) > 0;
  for (std::size_t t = 0; t < tracks; ++t) {
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e; e = e->Next()) {
      // Only lyric meta events (0xFF type 5) that still carry text are touched. Emptied events
      // stay in the track with length 0, and only those that had text set any.
      if (e->Command != 0xFF || e->MType != 5 || e->DLength == 0) continue;
      e->DLength = 0;
      e->Meta.clear();
      any = true;
    }
  }
  song.HyphenArrayElements = 0;
  song.dHyphenArrayElements = 0;
  song.HyphenArray.clear();
  song.dHyphenArray.clear();
  song.LyricsOnlyLines = false;
  song.TextChanged = false;
  // No InsertLyrics: with both lists empty only the view is laid out again.
  hooks.RedrawChangedLyrics();
  return any;
}

bool WriteBackTappedTimes(TSongStore& song, ISongHooks& hooks) {
  if (!song.TextChanged) return false;
  const std::int32_t n = Count(song);
  if (n == 0) {
    song.TextChanged = false;
    return false;
  }
  TZoneCursor toTick(song);
  std::vector<std::int32_t> pos = Positions(song, n);
  std::vector<bool> tapped(static_cast<std::size_t>(n), false);
  // The shown count is bounded by the display list's size. Display entries whose OrgIndex falls
  // outside HyphenArray are skipped.
  const auto shown = std::min<std::size_t>(static_cast<std::size_t>(std::max(song.dHyphenArrayElements, 0)),
                                           song.dHyphenArray.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const THyphens& d = song.dHyphenArray[i];
    if (d.OrgIndex < 0 || d.OrgIndex >= n) continue;
    THyphens& h = song.HyphenArray[static_cast<std::size_t>(d.OrgIndex)];
    // Only entries whose time differs from their syllable's count as tapped. The new time is
    // turned into a tick through the tempo map, so a later entry for the same syllable with
    // another time wins.
    if (d.TimePosition == h.TimePosition) continue;
    h.TimePosition = d.TimePosition;
    pos[static_cast<std::size_t>(d.OrgIndex)] = TimeToSongPosition(song, d.TimePosition, toTick);
    tapped[static_cast<std::size_t>(d.OrgIndex)] = true;
  }
  // Copied before KeepInOrder, so the loop below can tell which ticks the order rule changed.
  const std::vector<std::int32_t> asTapped = pos;
  KeepInOrder(song, pos, false);
  TZoneCursor cursor(song);
  for (std::size_t i = 0; i < pos.size(); ++i) {
    THyphens& h = song.HyphenArray[i];
    const bool moved = pos[i] != asTapped[i];
    h.SongPosition = pos[i];
    h.UndoSongPosition = pos[i];
    // Every syllable takes its tick as the new baseline. Only tapped or moved ones get fresh texts
    // and times; the rest keep theirs.
    if (!moved && !tapped[i]) continue;
    h.MTC = SongPositionToMTC(song, pos[i], cursor);
    // The time of the tick the tap became, as the saved file will give it.
    h.TimePosition = SongPositionToTime(song, pos[i], cursor);
  }
  hooks.RedrawChangedLyrics();
  InsertLyrics(song, hooks);
  return true;
}

}  // namespace lyrivo

/*
 * Lays out the song's syllables as the lyrics view's lines and moves the view's selection along
 * with the player. LayOutLyrics picks the plain layout or, when chords are shown and in sync, the
 * chord layout. Both fill dHyphenArray, the display list the selection functions walk line break
 * by line break. The chord layout may also rewrite HyphenArray with placeholder syllables and
 * removed line breaks, and the XF chords editor reuses it through XFChordLineText.
 * ComputeLyricsLineLength stores where each line starts, counting two characters per line end, for
 * SelStart; TwoCharToOneCharOffset converts such offsets to one character per line end.
 */
#include "lyrics/LyricsView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "song/Cp1252.h"
#include "song/Lyrics.h"
#include "song/TimeMap.h"

namespace lyrivo {

namespace {

// A syllable whose text is exactly "\r" is a line break.
constexpr const char* kLineBreak = "\r";
// Placeholder text; ChordMark is compared with it by value to mark chords that need one.
constexpr const char* kPlaceholder = "xxxx ";

std::int32_t Len(const std::string& s) { return static_cast<std::int32_t>(Utf8Length(s)); }

bool IsLineBreak(const std::string& s) { return s == kLineBreak; }

bool EndsWithSpace(const std::string& s) { return !s.empty() && s.back() == ' '; }

// An empty string also counts as blank.
bool IsBlank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// Only lengthens: a string already long enough is left as it is.
void PadTo(std::string& s, std::int32_t length) {
  const std::int32_t have = Len(s);
  if (have < length) s.append(static_cast<std::size_t>(length - have), ' ');
}

// Null when the song has no time zones or the index lies outside the list; callers then use their
// 4/4 values.
const TTimeZone* ZoneAt(const TSongStore& song, std::int32_t pos) {
  if (song.TimeZoneElements <= 0 || song.TimeZone.empty()) return nullptr;
  const auto z = static_cast<std::size_t>(FindTimeZone(song, pos));
  return z < song.TimeZone.size() ? &song.TimeZone[z] : nullptr;
}

// The snap that moves `pos` onto the nearest quarter, when it lies within a
// quarter of a beat of one.
bool SnapToBeat(std::int32_t pos, std::int32_t tb, std::int32_t& snap) {
  if (tb <= 0) return false;
  // With tb = 480: pos 1000 leaves r = 40 < 120, so the snap is -40 to 960. Pos 1400 leaves r =
  // 440 > 360, so the snap is +40 to 1440. Pos 1200 leaves r = 240 and does not snap.
  const std::int32_t r = pos % tb;
  if (r < tb / 4) {
    snap = -r;
    return true;
  }
  if (r > (3 * tb) / 4) {
    snap = tb - r;
    return true;
  }
  return false;
}

// Lines of a text in which each "\r" ends a line.
std::vector<std::string> SplitLines(const std::string& text) {
  // "a\rb\r" gives "a" and "b". A last line without "\r" is kept only when non-empty.
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Reads LyricsLineLength, so it must run after ComputeLyricsLineLength. The four added lines get
// no entries there.
void AppendSpaceLines(TLyricsDisplay& view) {
  // The trailing lines let the last lyric line scroll up to the spot line.
  std::int32_t widest = 0;
  const auto count = static_cast<std::int32_t>(view.Lines.size());
  for (std::int32_t i = 1; i < count; ++i) widest = std::max(widest, view.LyricsLineLength[i]);
  for (int i = 0; i < 4; ++i) view.Lines.emplace_back(static_cast<std::size_t>(widest), ' ');
}

// Gap is the tick distance from the previous entry, or the long-pause marker. OrgIndex is the
// entry's slot in the working list.
struct TLayoutEntry {
  std::string ChordsAbove;
  std::int32_t Gap = 0;
  std::int32_t OrgIndex = 0;
  std::int32_t Position = 0;
  std::string Text;
  bool Placeholder = false;
  // The chords named in ChordsAbove: chord index and column there.
  std::vector<std::pair<std::size_t, std::int32_t>> Named;
};

// Removes the first of two neighbouring line breaks; slots keep their index
// and gap, the content moves down.
bool RemoveDoubledLineBreaks(std::vector<TLayoutEntry>& w) {
  // One pass that compacts as it goes: a file of many line breaks in a row
  // must not cost a shift of the whole list per removal. After a removal the
  // next pair looked at starts two entries on.
  std::size_t out = 0;
  // The pair test needs j + 2 < size, so the closing line break is never part of a removed pair.
  // Example: [a, \r, \r, b, \r] compacts to [a, \r, b, \r]. Gap and OrgIndex stay with their slot,
  // not with the moved content.
  std::size_t j = 0;
  while (j < w.size()) {
    if (j + 2 < w.size() && IsLineBreak(w[j].Text) && IsLineBreak(w[j + 1].Text)) {
      if (j + 1 != out) {
        w[out].ChordsAbove = std::move(w[j + 1].ChordsAbove);
        w[out].Position = w[j + 1].Position;
        w[out].Text = std::move(w[j + 1].Text);
        w[out].Placeholder = w[j + 1].Placeholder;
      }
      ++out;
      j += 2;
    } else {
      if (j != out) {
        w[out].ChordsAbove = std::move(w[j].ChordsAbove);
        w[out].Position = w[j].Position;
        w[out].Text = std::move(w[j].Text);
        w[out].Placeholder = w[j].Placeholder;
      }
      ++out;
      ++j;
    }
  }
  const bool changed = out != w.size();
  w.resize(out);
  return changed;
}

void Renumber(std::vector<TLayoutEntry>& w, std::size_t from) {
  for (std::size_t i = from; i < w.size(); ++i) w[i].OrgIndex = static_cast<std::int32_t>(i);
}

// Index k >= 1 of the entry pair around a chord, shifted by the average offset.
std::size_t EntryAfterChord(const std::vector<TLayoutEntry>& w, std::int32_t chordPos,
                            std::int32_t b) {
  // Returns the first i whose shifted interval [w[i-1]-b, w[i]-b) holds the chord. With b = 10 and
  // syllables at 100 and 200, a chord at 150 gives 1. A chord before the first syllable or past
  // the last one gives 0, which callers skip.
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i - 1].Position - b <= chordPos && chordPos < w[i].Position - b) return i;
  }
  return 0;
}

THyphens DisplayEntry(std::int32_t orgIndex, std::int32_t position, std::string text) {
  THyphens h;
  h.OrgIndex = orgIndex;
  h.SongPosition = position;
  h.Text = std::move(text);
  return h;
}

// The same cursor is passed on through successive calls.
void TimeEntry(const TSongStore& song, THyphens& h, TZoneCursor& cursor) {
  h.MTC = SongPositionToMTC(song, h.SongPosition, cursor);
  h.TimePosition = SongPositionToTime(song, h.SongPosition, cursor);
}

}  // namespace

void TLyricsDisplay::Clear() {
  Lines.clear();
  // Two zero entries, as ComputeLyricsLineLength gives for an empty line list.
  LyricsLineLength.assign(2, 0);
  TopLine = SelStart = SelLength = 0;
}

// The gap above which a pause counts as long, in multiples of SourceTimeBase: 3 in 2/4, 5 in 3/4,
// 5.5 in 6/8 and 7 otherwise. With tb = 480 in 3/4 that is 2400.
std::int32_t PauseThresholdTicks(const TSongStore& song, std::int32_t pos) {
  const std::int32_t tb = song.SourceTimeBase;
  const TTimeZone* z = ZoneAt(song, pos);
  if (z != nullptr && z->TS_Denominator == 4) {
    if (z->TS_Numerator == 2) return 3 * tb;
    if (z->TS_Numerator == 3) return 5 * tb;
  }
  if (z != nullptr && z->TS_Denominator == 8 && z->TS_Numerator == 6) return (11 * tb) / 2;
  return 7 * tb;
}

// Meters other than 2/4, 3/4 and 6/8, and songs without a zone, are measured as 4/4.
std::int32_t MeasureLengthTicks(const TSongStore& song, std::int32_t pos) {
  const std::int32_t tb = song.SourceTimeBase;
  const TTimeZone* z = ZoneAt(song, pos);
  if (z != nullptr && z->TS_Denominator == 4) {
    if (z->TS_Numerator == 2) return 2 * tb;
    if (z->TS_Numerator == 3) return 3 * tb;
  }
  if (z != nullptr && z->TS_Denominator == 8 && z->TS_Numerator == 6) return 3 * tb;
  return 4 * tb;
}

bool IsFirstBeat(const TSongStore& song, std::int32_t pos) {
  return MTCBeat(SongPositionToMTC(song, pos)) == 1;
}

// Every chord's Offset is reset first. Only chords near a beat whose snapped position is a
// downbeat count. The average truncates toward zero: snaps of -20 and +10 give -5. Syllable
// positions minus this value are then compared with chord positions.
std::int32_t AverageChordOffset(const TSongStore& song, std::vector<TLayoutChord>& chords) {
  std::int64_t sum = 0;
  std::int32_t counted = 0;
  for (TLayoutChord& c : chords) {
    c.Offset = 0;
    std::int32_t snap = 0;
    if (!SnapToBeat(c.Position, song.SourceTimeBase, snap)) continue;
    if (!IsFirstBeat(song, c.Position + snap)) continue;
    c.Offset = snap;
    sum += snap;
    ++counted;
  }
  return counted == 0 ? 0 : static_cast<std::int32_t>(sum / counted);
}

void ComputeLyricsLineLength(TLyricsDisplay& view) {
  const auto count = view.Lines.size();
  // Entry i is where line i starts, counting two characters per line end. Lines "ab" and "c" give
  // [0, 4, 0, 0]; the slots from index count on stay 0.
  view.LyricsLineLength.assign(count + 2, 0);
  for (std::size_t i = 1; i < count; ++i) {
    view.LyricsLineLength[i] = view.LyricsLineLength[i - 1] + Len(view.Lines[i - 1]) + 2;
  }
}

void ShowNoLyrics(TSongStore& song, TLyricsDisplay& view) {
  view.Clear();
  song.dHyphenArrayElements = 0;
  // One default entry, so dHyphenArray is never empty.
  song.dHyphenArray.assign(1, THyphens{});
}

void LayOutLyrics(TSongStore& song, TLyricsDisplay& view, std::vector<std::string>& hyphensOnlyMemo,
                  bool showXFChords, std::int32_t songLength) {
  if (song.HyphenArrayElements <= 0) {
    hyphensOnlyMemo.clear();
    ShowNoLyrics(song, view);
  } else if (CheckLyricsSync(song) && showXFChords && song.XF_Counter > 0) {
    hyphensOnlyMemo = HyphensOnlyLines(song);
    ShowLyricsWithChords(song, view, hyphensOnlyMemo, songLength);
  } else {
    hyphensOnlyMemo = HyphensOnlyLines(song);
    ShowLyricsPlain(song, view, hyphensOnlyMemo);
  }
}

void ShowLyricsPlain(TSongStore& song, TLyricsDisplay& view,
                     const std::vector<std::string>& hyphensOnlyMemo) {
  view.Lines = hyphensOnlyMemo;
  ComputeLyricsLineLength(view);
  AppendSpaceLines(view);
  view.TopLine = view.SelStart = view.SelLength = 0;

  // Clamped to the stored array, so a count larger than the array cannot index past it.
  const std::int32_t n = std::max<std::int32_t>(
      0, std::min<std::int32_t>(song.HyphenArrayElements,
                                static_cast<std::int32_t>(song.HyphenArray.size())));
  song.dHyphenArrayElements = n;
  song.dHyphenArray.assign(static_cast<std::size_t>(n) + 1, THyphens{});
  // The closing line break is copied too, so the walk always has an end time.
  const auto copies = std::min(song.HyphenArray.size(), static_cast<std::size_t>(n) + 1);
  for (std::size_t i = 0; i < copies; ++i) {
    const THyphens& src = song.HyphenArray[i];
    THyphens& dst = song.dHyphenArray[i];
    dst.MTC = src.MTC;
    dst.SongPosition = src.SongPosition;
    dst.Text = src.Text;
    dst.TimePosition = src.TimePosition;
    dst.UndoSongPosition = src.UndoSongPosition;
    // In the plain layout, every display entry points back to the syllable with its own index.
    dst.OrgIndex = static_cast<std::int32_t>(i);
  }
}

namespace {

// The chord layout serves the lyrics view and the XF chords editor's
// chord-line text; the editor's text differs only in the steps switched here.
struct TChordLayout {
  // n syllables followed by the closing line break.
  std::vector<TLayoutEntry> Entries;
  bool Changed = false;  // the syllables must be written back
};

// Builds the working list, marks the chords that need placeholders, inserts them and then assigns
// every chord to its nearest entry. The view (editorText false) also removes doubled line breaks
// and opens lines at downbeat placeholders. The editor keeps its lyric lines as they are and gives
// every chord in a long pause a column.
TChordLayout LayOutChords(const TSongStore& song, bool editorText) {
  const std::int32_t tb = song.SourceTimeBase;
  const std::int32_t maxPos = song.MaxSongPosition;
  const std::int32_t n = std::max<std::int32_t>(
      0, std::min<std::int32_t>(song.HyphenArrayElements,
                                static_cast<std::int32_t>(song.HyphenArray.size())));

  // Chords, and the average distance of the downbeat chords from their beat.
  std::vector<TLayoutChord> chords;
  const auto chordCount = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(0, song.XF_Counter)), song.XF_ChordsArray.size());
  for (std::size_t j = 0; j < chordCount; ++j) {
    TLayoutChord c;
    c.Name = song.XF_ChordsArray[j].ChordName;
    c.Position = song.XF_ChordsArray[j].Position;
    chords.push_back(std::move(c));
  }
  const std::int32_t b = AverageChordOffset(song, chords);

  // Working list with the closing line break.
  TChordLayout layout;
  std::vector<TLayoutEntry>& w = layout.Entries;
  w.resize(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i < n; ++i) {
    const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    w[static_cast<std::size_t>(i)].Position = h.SongPosition;
    w[static_cast<std::size_t>(i)].Text = h.Text;
    w[static_cast<std::size_t>(i)].OrgIndex = i;
  }
  // The closing entry sits at the song's end so the last gap can be measured.
  w.back().Position = maxPos;
  w.back().Text = kLineBreak;
  w.back().OrgIndex = n;
  // A marker larger than any real gap. The test Gap <= maxPos + 5 below passes only real gaps, so
  // only entries after a long pause go on.
  const std::int32_t longPause = maxPos + 5000;
  w[0].Gap = w[0].Position;
  for (std::size_t i = 1; i < w.size(); ++i) {
    w[i].Gap = w[i].Position - w[i - 1].Position;
    if (w[i].Gap > PauseThresholdTicks(song, w[i].Position)) w[i].Gap = longPause;
  }

  // Chords far from the syllables around a long pause need a placeholder; the
  // editor gives every chord in a long pause a column of its own.
  for (TLayoutChord& c : chords) {
    const std::size_t k = EntryAfterChord(w, c.Position, b);
    if (k == 0 || w[k].Gap <= maxPos + 5) continue;
    // p is the syllable before the pause, skipping a line break that directly precedes entry k.
    std::size_t p = IsLineBreak(w[k - 1].Text) && k >= 2 ? k - 2 : k - 1;
    const std::int32_t d = std::min(w[k].Position - c.Position, c.Position - w[p].Position);
    // The view needs a placeholder only when the chord lies more than SourceTimeBase ticks from
    // both neighbours.
    if (editorText || d > tb) c.ChordMark = kPlaceholder;
  }

  bool& changed = layout.Changed;
  if (!editorText) changed = RemoveDoubledLineBreaks(w);

  for (const TLayoutChord& c : chords) {
    if (c.ChordMark != kPlaceholder) continue;
    const std::size_t k = EntryAfterChord(w, c.Position, b);
    if (k == 0) continue;
    // The view inserts a placeholder only when the chord has more than tb / 2 ticks on each side
    // of the shifted neighbours.
    const std::int32_t room = std::min(c.Position - (w[k - 1].Position - b),
                                       (w[k].Position - b) - c.Position);
    if (!editorText && room <= tb / 2) continue;
    const std::int32_t pp = c.Position + b;
    TLayoutEntry ph;
    ph.Position = pp;
    ph.Gap = pp - w[k - 1].Position;
    ph.Text = kPlaceholder;
    ph.Placeholder = true;
    std::int32_t snap = 0;
    // A placeholder that snaps onto a downbeat carries a bar mark above it.
    if (SnapToBeat(pp, tb, snap) && IsFirstBeat(song, pp + snap)) ph.ChordsAbove = "| ";
    w.insert(w.begin() + static_cast<std::ptrdiff_t>(k), ph);
    for (std::size_t i = k + 1; i < w.size(); ++i) w[i].ChordsAbove.clear();
    // Renumbering from k keeps OrgIndex equal to the slot index after the insert.
    Renumber(w, k);
    if (!editorText && IsFirstBeat(song, pp)) {
      // A placeholder on a downbeat opens a line of its own.
      w.insert(w.begin() + static_cast<std::ptrdiff_t>(k) + 1, w[k]);
      Renumber(w, k + 1);
      TLayoutEntry lineBreak;
      lineBreak.Text = kLineBreak;
      if (IsLineBreak(w[k - 1].Text)) {
        lineBreak.Position = w[k + 2].Position - 4;
        lineBreak.OrgIndex = w[k + 1].OrgIndex;
        w[k + 1] = lineBreak;
        w[k + 1].Gap = w[k + 1].Position - w[k].Position;
        w[k + 2].Gap = w[k + 2].Position - w[k + 1].Position;
      } else {
        lineBreak.Position = w[k - 1].Position + 4;
        lineBreak.Gap = 4;
        lineBreak.OrgIndex = w[k].OrgIndex;
        w[k] = lineBreak;
        w[k + 1].Gap = w[k + 1].Position - w[k].Position;
      }
    }
    changed = true;
  }

  if (editorText) {
    // The editor keeps its lyric lines as they are: a placeholder that would
    // open a line ends the previous one instead.
    for (std::size_t i = 1; i < w.size(); ++i) {
      // Moves a placeholder in front of the break before it, so it ends the previous line.
      // Example: ["love", \r, ph] becomes ["love ", ph, \r].
      if (!w[i].Placeholder || !IsLineBreak(w[i - 1].Text)) continue;
      if (i >= 2 && !w[i - 2].Text.empty() && !EndsWithSpace(w[i - 2].Text)) w[i - 2].Text += ' ';
      w[i - 1].ChordsAbove = w[i].ChordsAbove;
      w[i - 1].Gap = w[i].Gap;
      w[i - 1].Position = w[i].Position;
      w[i - 1].Text = w[i].Text;
      w[i - 1].Placeholder = true;
      w[i].ChordsAbove.clear();
      w[i].Gap = 0;
      w[i].Position = w[i - 1].Position + 4;
      w[i].Text = kLineBreak;
      w[i].Placeholder = false;
    }
  } else {
    // Inserted breaks can sit next to existing ones, so the view removes doubles a second time.
    changed = RemoveDoubledLineBreaks(w) || changed;
    for (std::size_t i = 1; i < w.size(); ++i) {
      // In the view, each line break is placed 4 ticks after the entry before it.
      if (IsLineBreak(w[i].Text)) w[i].Position = w[i - 1].Position + 4;
    }
  }

  // Each chord goes to the nearest syllable; the earlier one on a tie.
  for (std::size_t j = 0; j < chords.size(); ++j) {
    const TLayoutChord& c = chords[j];
    // Starting at maxPos drops any chord that is that far from every syllable. The strict < keeps
    // the earlier syllable on a tie.
    std::int64_t best = maxPos;
    std::size_t k = w.size();
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (IsLineBreak(w[i].Text)) continue;
      const std::int64_t dist =
          std::llabs(static_cast<std::int64_t>(w[i].Position) - c.Position - b);
      if (dist < best) {
        best = dist;
        k = i;
      }
    }
    if (k == w.size()) continue;
    TLayoutEntry& e = w[k];
    // The placeholder shows the chord name above a row of stars at least as long. Chord "Am7"
    // after text without a trailing space gives " Am7" above " **** ". The leading space shifts
    // the named column to 1.
    if (e.Placeholder) {
      const bool afterSpace = k > 0 && EndsWithSpace(w[k - 1].Text);
      e.ChordsAbove = afterSpace ? c.Name : " " + c.Name;
      e.Text = afterSpace ? "****" : " ****";
      while (Len(e.Text) < Len(e.ChordsAbove)) e.Text += '*';
      e.Text += ' ';
      e.Named.clear();
      if (!c.Name.empty()) e.Named.emplace_back(j, afterSpace ? 0 : 1);
    } else if (e.ChordsAbove.empty()) {
      e.ChordsAbove = c.Name;
      if (!c.Name.empty()) e.Named.emplace_back(j, 0);
    } else {
      // A further chord on the same entry follows one space, so its column is the old length + 1.
      if (!c.Name.empty()) e.Named.emplace_back(j, Len(e.ChordsAbove) + 1);
      e.ChordsAbove += " " + c.Name;
    }
  }
  // Any insert or removal changes the count, and the syllables must then be written back.
  if (static_cast<std::int32_t>(w.size()) - 1 != n) changed = true;
  return layout;
}

// Line pairs: chord names above, syllables below, padded so that every chord
// stands over the column of its syllable. With `dh` the display list is built
// alongside, with `places` where each chord's name stands.
void BuildLinePairs(const std::vector<TLayoutEntry>& w, std::vector<std::string>& lines,
                    AHyphens* dh, std::vector<TChordPlace>* places = nullptr) {
  // Each lyric line gives a chord line (empty when blank) followed by its text line. The closing
  // entry is not visited.
  lines.clear();
  if (dh != nullptr) {
    dh->clear();
    dh->reserve(2 * w.size() + 1);
  }
  std::string chordLine, textLine;
  std::ptrdiff_t open = -1;
  auto addPair = [&] {
    lines.push_back(IsBlank(chordLine) ? std::string() : chordLine);
    lines.push_back(textLine);
  };
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    const TLayoutEntry& e = w[i];
    if (e.Text.empty()) continue;
    // Any entry containing "\r" ends the current pair.
    if (e.Text.find('\r') != std::string::npos) {
      // The display entry for the open chord line gets the chord line's final text.
      if (dh != nullptr && open >= 0) (*dh)[static_cast<std::size_t>(open)].Text = chordLine;
      open = -1;
      addPair();
      chordLine.clear();
      textLine.clear();
      if (dh != nullptr) dh->push_back(DisplayEntry(e.OrgIndex, e.Position, e.Text));
      continue;
    }
    std::int32_t column = 0;
    // The column where this entry's chords start: after a separating space unless the chord line
    // already ends with one.
    if (!chordLine.empty() && !e.ChordsAbove.empty()) column = Len(chordLine) + (EndsWithSpace(chordLine) ? 0 : 1);
    if (places != nullptr) {
      for (const auto& [chord, at] : e.Named) {
        if (chord < places->size())
          (*places)[chord] = {static_cast<std::int32_t>(lines.size() / 2), column + at};
      }
    }
    if (chordLine.empty()) {
      chordLine = e.ChordsAbove;
      if (dh != nullptr) {
        open = static_cast<std::ptrdiff_t>(dh->size());
        // The chord-line entry and its break sit 8 and 4 ticks before the syllable, clamped at 0,
        // so they come before it in time.
        dh->push_back(DisplayEntry(-1, std::max(0, e.Position - 8), e.ChordsAbove));
        dh->push_back(DisplayEntry(-1, std::max(0, e.Position - 4), kLineBreak));
      }
    } else if (!e.ChordsAbove.empty()) {
      chordLine += EndsWithSpace(chordLine) ? e.ChordsAbove : " " + e.ChordsAbove;
    }
    if (dh != nullptr && !textLine.empty() && !EndsWithSpace(textLine) && e.Text.front() == '|') {
      dh->back().Text += ' ';
    }
    textLine += e.Text;
    if (dh != nullptr) dh->push_back(DisplayEntry(e.OrgIndex, e.Position, e.Text));
    // The chord line is padded to the text line. When the text ends with a space and the chords
    // reach further, the text is padded to one past the chords, and the same spaces go to the last
    // display entry. Example: "la " under "Cmaj7" becomes "la" followed by four spaces, a length
    // of 6.
    if (Len(chordLine) < Len(textLine)) {
      PadTo(chordLine, Len(textLine));
    } else if (EndsWithSpace(textLine)) {
      while (Len(textLine) < Len(chordLine) + 1) {
        textLine += ' ';
        if (dh != nullptr) dh->back().Text += ' ';
      }
    }
  }
  if (dh != nullptr && !IsBlank(chordLine) && open >= 0) {
    (*dh)[static_cast<std::size_t>(open)].Text = chordLine;
  }
  // A last pair is added only when its text line has content.
  if (!textLine.empty()) addPair();
}

}  // namespace

// Uses the editor layout. Chord lines get a leading space and text lines brackets, and each text
// line is then replaced by the matching plain lyric line. `places` is sized to the chord count;
// chords not placed keep the default.
std::vector<std::string> XFChordLineText(const TSongStore& song,
                                         const std::vector<std::string>& hyphensOnlyMemo,
                                         std::vector<TChordPlace>* places) {
  std::vector<std::string> lines;
  if (places != nullptr) {
    places->assign(std::min<std::size_t>(static_cast<std::size_t>(std::max(0, song.XF_Counter)),
                                         song.XF_ChordsArray.size()),
                   TChordPlace{});
  }
  BuildLinePairs(LayOutChords(song, true).Entries, lines, nullptr, places);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = i % 2 == 0 ? " " + lines[i] : "[" + lines[i] + "]";
  }
  for (std::size_t e = 0; 2 * e + 1 < lines.size() && e < hyphensOnlyMemo.size(); ++e) {
    lines[2 * e + 1] = "[" + hyphensOnlyMemo[e] + "]";
  }
  return lines;
}

void ShowLyricsWithChords(TSongStore& song, TLyricsDisplay& view,
                          std::vector<std::string>& hyphensOnlyMemo, std::int32_t songLength) {
  const std::int32_t maxPos = song.MaxSongPosition;
  TChordLayout layout = LayOutChords(song, false);
  const std::vector<TLayoutEntry>& w = layout.Entries;
  TZoneCursor cursor(song);

  // Placeholders and removed line breaks become syllables of the song.
  const auto count = static_cast<std::int32_t>(w.size()) - 1;
  // When the layout changed, HyphenArray is rebuilt from the working list with UndoSongPosition
  // equal to the new position, and the plain lines are rebuilt from the joined texts.
  if (layout.Changed) {
    song.HyphenArrayElements = count;
    song.HyphenArray.assign(static_cast<std::size_t>(count) + 1, THyphens{});
    std::string joined;
    for (std::int32_t i = 0; i < count; ++i) {
      THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
      h.SongPosition = h.UndoSongPosition = w[static_cast<std::size_t>(i)].Position;
      h.Text = w[static_cast<std::size_t>(i)].Text;
      TimeEntry(song, h, cursor);
      joined += h.Text;
    }
    THyphens& closing = song.HyphenArray.back();
    closing.Text = kLineBreak;
    closing.SongPosition = maxPos + 100000;
    closing.MTC = SongPositionToMTC(song, closing.SongPosition);
    // songLength + 100000 is taken in 64 bits and capped at the largest int32.
    closing.TimePosition = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{songLength} + 100000, std::numeric_limits<std::int32_t>::max()));
    hyphensOnlyMemo = SplitLines(joined);
  }

  AHyphens& dh = song.dHyphenArray;
  BuildLinePairs(w, view.Lines, &dh);

  // Bar marks: a "|" syllable on a downbeat repeats once per empty measure.
  for (THyphens& h : dh) {
    // Only a syllable that begins with "|" and stands on a downbeat is a bar mark.
    h.UVertLine = !h.Text.empty() && h.Text.front() == '|' && IsFirstBeat(song, h.SongPosition);
  }
  // Bar marks far apart in a damaged file (or at a tiny time base) would
  // otherwise fill the memory with copies; no song has this many measures.
  std::int32_t barCopiesLeft = kMaxBarCopies;
  // i stays put after an insert, so copies repeat until the gap is one measure or less. With a
  // 1920-tick measure and bars at 0 and 7680, copies go to 1920, 3840 and 5760. The measure is
  // taken at the later entry.
  for (std::size_t i = 1; i < dh.size();) {
    const std::int32_t measure = MeasureLengthTicks(song, dh[i].SongPosition);
    if (measure > 0 && barCopiesLeft > 0 && dh[i - 1].UVertLine == 1 && dh[i].UVertLine == 1 &&
        dh[i].SongPosition - dh[i - 1].SongPosition > measure) {
      THyphens copy = DisplayEntry(dh[i - 1].OrgIndex, dh[i - 1].SongPosition + measure,
                                   dh[i - 1].Text);
      copy.UVertLine = 1;
      dh.insert(dh.begin() + static_cast<std::ptrdiff_t>(i), std::move(copy));
      --barCopiesLeft;
    } else {
      ++i;
    }
  }
  // The count excludes the closing entry added next.
  song.dHyphenArrayElements = static_cast<std::int32_t>(dh.size());
  dh.push_back(DisplayEntry(-1, maxPos + 100000, kLineBreak));
  // Times are computed after all inserts, so copies and the closing entry get MTC and time too.
  for (THyphens& h : dh) TimeEntry(song, h, cursor);

  // The text lines read as the plain lyric lines; the chord lines keep the
  // columns of the padded layout.
  for (std::size_t e = 0; 2 * e + 1 < view.Lines.size() && e < hyphensOnlyMemo.size(); ++e) {
    view.Lines[2 * e + 1] = hyphensOnlyMemo[e];
  }
  // The line starts are computed after the text lines are replaced, so SelStart matches what is
  // shown.
  ComputeLyricsLineLength(view);
  AppendSpaceLines(view);
  view.TopLine = view.SelStart = view.SelLength = 0;
}

namespace {

// Line is the display line of the current entry, First the first visible line, and Length the
// characters selected on that line.
struct TWalk {
  std::int32_t Line = 0;
  std::int32_t First = 0;
  std::int32_t Length = 0;
};

void WalkStep(const AHyphens& dh, std::size_t k, std::int32_t spot, TWalk& walk) {
  if (!IsLineBreak(dh[k - 1].Text)) {
    if (!IsLineBreak(dh[k].Text)) walk.Length += Len(dh[k].Text);
  } else {
    ++walk.Line;
    walk.Length = IsLineBreak(dh[k].Text) ? 0 : Len(dh[k].Text);
    walk.First = walk.Line < spot ? 0 : walk.Line - spot;
  }
}

// SelStart is where the selected line begins; an index outside the list gives 0.
void Apply(TLyricsDisplay& view) {
  view.TopLine = view.FirstVisibleLine;
  const auto line = static_cast<std::size_t>(std::max(0, view.MemoSelectLine));
  view.SelStart = line < view.LyricsLineLength.size() ? view.LyricsLineLength[line] : 0;
  const std::int32_t lineLength = line < view.Lines.size() ? Len(view.Lines[line]) : 0;
  // Trailing spaces of display entries can make the summed length pass the line.
  view.SelLength = std::min(view.MemoSelectLength, lineLength);
}

// The count is clamped to both 0 and the array size.
std::size_t DisplayCount(const TSongStore& song) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(
      song.dHyphenArrayElements, 0, static_cast<std::int32_t>(song.dHyphenArray.size())));
}

}  // namespace

// Before the first entry's time, nothing is current and nothing is selected. Before the second
// entry's time, entry 0 is current. Otherwise the walk moves forward until ms lies in [time k,
// time k+1). With times 0, 1000 and 2000, ms = 1500 stops at k = 1.
void SelectHyphenAtPosition(const TSongStore& song, TLyricsDisplay& view, std::int32_t ms) {
  const std::size_t n = DisplayCount(song);
  if (n == 0) return;
  const AHyphens& dh = song.dHyphenArray;
  TWalk walk;
  walk.Length = Len(dh[0].Text);
  std::int32_t current = 0;
  if (ms < dh[0].TimePosition) {
    current = -1;
    walk.Length = 0;
  } else if (n > 1 && ms >= dh[1].TimePosition) {
    std::size_t k = 1;
    WalkStep(dh, k, view.LyricsSpotLine, walk);
    // The walk stops at n-1, so a time past the last entry selects the last one.
    while (k < n - 1 && !(dh[k].TimePosition <= ms && ms < dh[k + 1].TimePosition)) {
      ++k;
      WalkStep(dh, k, view.LyricsSpotLine, walk);
    }
    current = static_cast<std::int32_t>(k);
  }
  // While timing is recorded, CurrentHyphen is left to the recording and only the view follows the
  // time.
  if (!view.RecordingTiming) view.CurrentHyphen = current;
  view.FirstVisibleLine = walk.First;
  view.MemoSelectLine = walk.Line;
  view.MemoSelectLength = walk.Length;
  Apply(view);
}

void SelectCurrentHyphen(const TSongStore& song, TLyricsDisplay& view) {
  // Returns untouched while no line starts exist.
  if (view.LyricsLineLength.empty()) return;
  const std::size_t n = DisplayCount(song);
  if (n == 0) {
    view.CurrentHyphen = -1;
    view.FirstVisibleLine = view.MemoSelectLine = view.MemoSelectLength = 0;
    view.SelStart = view.SelLength = 0;
    return;
  }
  const AHyphens& dh = song.dHyphenArray;
  view.CurrentHyphen = std::min(view.CurrentHyphen, static_cast<std::int32_t>(n) - 1);
  TWalk walk;
  if (view.CurrentHyphen >= 0) {
    walk.Length = Len(dh[0].Text);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(view.CurrentHyphen); ++k) {
      WalkStep(dh, k, view.LyricsSpotLine, walk);
    }
  }
  view.FirstVisibleLine = walk.First;
  view.MemoSelectLine = walk.Line;
  view.MemoSelectLength = walk.Length;
  Apply(view);
}

// Moves on up to the last display entry and returns false once it is reached.
bool AdvanceRecordedHyphen(const TSongStore& song, TLyricsDisplay& view) {
  if (view.CurrentHyphen < song.dHyphenArrayElements - 1) {
    ++view.CurrentHyphen;
    return true;
  }
  return false;
}

std::int32_t TwoCharToOneCharOffset(const TLyricsDisplay& view, std::int32_t offset) {
  std::int32_t start = 0;
  for (std::size_t i = 0; i < view.Lines.size(); ++i) {
    const std::int32_t end = start + Len(view.Lines[i]);
    if (offset <= end) return offset - static_cast<std::int32_t>(i);
    start = end + 2;
  }
  return offset - static_cast<std::int32_t>(view.Lines.size());
}

}  // namespace lyrivo

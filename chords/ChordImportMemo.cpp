/*
 * Builds the lines of a memo that shows chords above the syllables. The XF chords get an average
 * offset from TChordGrid, and each chord is assigned to the step between two syllables it falls
 * in. Chords inside long pauses get "xxxx " placeholder entries, which are then moved before any
 * line break that precedes them. Each chord is attached to its nearest non-break entry. The
 * entries are then laid out as padded pairs of chord line and text line, and the text lines are
 * replaced by the lines of hyphensOnlyMemo.
 */
#include "chords/ChordImportMemo.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "chords/ChordGrid.h"
#include "song/Cp1252.h"
#include "song/Lyrics.h"
#include "song/TimeMap.h"

namespace lyrivo {

namespace {

struct TMemoChord {
  std::string Name;
  std::int32_t Position = 0;
  std::int32_t Offset = 0;
};

// Gap is the distance to the previous entry, or longPause once that distance exceeds the chord
// window.
struct TEntry {
  std::string ChordsAbove;
  std::int64_t Gap = 0;
  std::int64_t Position = 0;
  std::string Text;
  bool Placeholder = false;   // waiting for its chord ("xxxx ")
  bool LineBreak() const { return Text == "\r"; }
};

constexpr const char* kWaiting = "xxxx ";

bool EndsWithSpace(const std::string& s) { return !s.empty() && s.back() == ' '; }

}  // namespace

std::vector<std::string> BuildImportMemo(const TSongStore& song, std::span<const TXFArrayRec> xf,
                                         const std::vector<std::string>& hyphensOnlyMemo) {
  TChordGrid grid(song);
  const std::int64_t maxPos = song.MaxSongPosition;
  // A marked pause lies far above any gap within the song, which the test Gap > maxPos + 5 below
  // relies on.
  const std::int64_t longPause = maxPos + 5000;
  const std::int32_t tb = song.SourceTimeBase;

  std::vector<TMemoChord> chords;
  chords.reserve(xf.size());
  for (const TXFArrayRec& r : xf) chords.push_back({r.Chord, r.TickPosition, 0});
  // b, the average shift onto first beats, moves every chord comparison below.
  const std::int64_t b = grid.ComputeChordOffsets(std::span(chords));

  // The count is held between 0 and the array size. One closing line break at the song's end
  // follows the syllables.
  const std::int32_t n = std::clamp<std::int32_t>(song.HyphenArrayElements, 0,
                                                  static_cast<std::int32_t>(song.HyphenArray.size()));
  std::vector<TEntry> list(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i < n; ++i) {
    list[static_cast<std::size_t>(i)].Position = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
    list[static_cast<std::size_t>(i)].Text = song.HyphenArray[static_cast<std::size_t>(i)].Text;
  }
  list.back().Position = maxPos;
  list.back().Text = "\r";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i == 0) {
      list[i].Gap = list[i].Position;
      continue;
    }
    list[i].Gap = list[i].Position - list[i - 1].Position;
    // Example at 480 ticks per quarter in 4/4: the window is 2 * 1920 - 480 = 3360 ticks, so a gap
    // of 4000 becomes a long pause and one of 3000 does not.
    if (list[i].Gap > grid.ChordWindowTicks(static_cast<std::int32_t>(list[i].Position))) list[i].Gap = longPause;
  }

  // Slot of each chord: the first entry i with the chord between entry i - 1
  // and entry i (compared at the entries' positions less the average
  // offset), 0 before the first entry, -1 after the list. Each entry hands
  // out the chords of its step once, so unordered lists cost no more.
  std::vector<std::int64_t> slot(chords.size(), -1);
  {
    // Example with b = 20 and entries at 500 and 1000: chords from 480 to 979 get the entry at
    // 1000, while a chord at 980 waits for the next step.
    const std::int64_t first = list[0].Position - b;
    std::set<std::pair<std::int64_t, std::size_t>> pending;
    for (std::size_t c = 0; c < chords.size(); ++c) {
      if (chords[c].Position < first)
        slot[c] = 0;
      else
        pending.emplace(chords[c].Position, c);
    }
    for (std::size_t i = 1; i < list.size() && !pending.empty(); ++i) {
      const std::int64_t lo = list[i - 1].Position - b, hi = list[i].Position - b;
      for (auto it = pending.lower_bound({lo, 0}); it != pending.end() && it->first < hi;) {
        slot[it->second] = static_cast<std::int64_t>(i);
        it = pending.erase(it);
      }
    }
  }

  // Chords in a long pause get a placeholder before the entry after the
  // pause; the first entry never counts as one.
  std::vector<std::pair<std::int64_t, std::size_t>> tagged;
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const std::int64_t k = slot[c];
    // Entry 0 is never tagged, so merged already holds an entry before any placeholder and
    // merged.back() is valid.
    if (k >= 1 && list[static_cast<std::size_t>(k)].Gap > maxPos + 5) tagged.emplace_back(k, c);
  }
  // The stable sort keeps the chord order within one entry.
  std::stable_sort(tagged.begin(), tagged.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  if (!tagged.empty()) {
    std::vector<TEntry> merged;
    merged.reserve(list.size() + tagged.size());
    std::size_t t = 0;
    for (std::size_t j = 0; j < list.size(); ++j) {
      for (; t < tagged.size() && tagged[t].first == static_cast<std::int64_t>(j); ++t) {
        TEntry ph;
        ph.Position = chords[tagged[t].second].Position + b;
        ph.Gap = ph.Position - merged.back().Position;
        ph.Text = kWaiting;
        ph.Placeholder = true;
        // Example at 480 ticks per quarter: a remainder of 100 is under 120 and snaps back by 100,
        // and one of 400 is over 360 and moves on by 80. A snapped position on beat 1 gets the bar
        // mark "| ", which a chord assigned later replaces.
        const std::int64_t r = tb > 0 ? ph.Position % tb : 0;
        std::int64_t c = 0;
        bool near = false;
        if (tb > 0 && r < (tb >> 2)) {
          c = -r;
          near = true;
        } else if (tb > 0 && r > ((3 * tb) >> 2)) {
          c = tb - r;
          near = true;
        }
        if (near && MTCBeat(grid.ChordPositionToMBTText(static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(ph.Position + c, INT32_MIN, INT32_MAX)))) == 1)
          ph.ChordsAbove = "| ";
        merged.push_back(std::move(ph));
      }
      merged.push_back(std::move(list[j]));
    }
    list = std::move(merged);
  }

  // A placeholder right after a line break ends the line before instead.
  for (std::size_t i = 1; i < list.size(); ++i) {
    // Example: text, break, P1, P2 becomes text with a trailing space, P1, P2, then a break 4
    // ticks after P2. This happens because each moved break is tested again against the next
    // placeholder.
    if (!list[i].Placeholder || !list[i - 1].LineBreak()) continue;
    if (i >= 2 && !list[i - 2].Text.empty() && !EndsWithSpace(list[i - 2].Text)) list[i - 2].Text += ' ';
    const std::int64_t pos = list[i].Position;
    list[i - 1] = std::move(list[i]);
    list[i] = TEntry{};
    list[i].Position = pos + 4;
    list[i].Text = "\r";
  }

  // Each chord goes to the nearest entry that is not a line break, the
  // lowest index on equal distance, none at the song's length or farther.
  // Sorted by position and index, the candidates are the first entries of
  // the nearest positions below and above.
  std::vector<std::pair<std::int64_t, std::size_t>> words;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!list[i].LineBreak()) words.emplace_back(list[i].Position, i);
  std::sort(words.begin(), words.end());
  for (const TMemoChord& chord : chords) {
    const std::int64_t target = chord.Position + b;
    // Starting best at the song length leaves a chord at that distance or farther unplaced. On an
    // equal distance, the candidate above wins only with a lower index.
    std::int64_t best = maxPos;
    std::size_t k = list.size();
    const auto consider = [&](const std::pair<std::int64_t, std::size_t>& w) {
      const std::int64_t d = w.first > target ? w.first - target : target - w.first;
      if (d < best || (d == best && k != list.size() && w.second < k)) {
        best = d;
        k = w.second;
      }
    };
    const auto right = std::lower_bound(words.begin(), words.end(), std::pair{target, std::size_t{0}});
    // Several entries can share a tick, so for the position just below the target the first entry
    // of that position is taken.
    if (right != words.begin()) consider(*std::lower_bound(words.begin(), words.end(), std::pair{(right - 1)->first, std::size_t{0}}));
    if (right != words.end()) consider(*right);
    if (k == list.size()) continue;
    TEntry& e = list[k];
    // A placeholder becomes stars as wide as its chord label; for example, "Cmaj7" after a space
    // gives "*****" plus a space. It then counts as an ordinary entry, so a second chord is
    // appended to its label.
    if (e.Placeholder) {
      const bool afterSpace = k == 0 || EndsWithSpace(list[k - 1].Text);
      e.ChordsAbove = afterSpace ? chord.Name : " " + chord.Name;
      e.Text = afterSpace ? "****" : " ****";
      const std::size_t want = Utf8Length(e.ChordsAbove);
      if (Utf8Length(e.Text) < want) e.Text.append(want - Utf8Length(e.Text), '*');
      e.Text += ' ';
      e.Placeholder = false;
    } else {
      e.ChordsAbove = e.ChordsAbove.empty() ? chord.Name : e.ChordsAbove + " " + chord.Name;
    }
  }

  // Chord line over text line, the text padded to keep the chords apart.
  std::vector<std::string> memo;
  std::string chordLine, textLine;
  std::size_t chordChars = 0, textChars = 0;
  const auto flush = [&] {
    // A chord line of blanks only is stored empty; each flush adds a chord line and then a text
    // line.
    memo.push_back(isBlankLine(chordLine) ? std::string() : chordLine);
    memo.push_back(textLine);
    chordLine.clear();
    textLine.clear();
    chordChars = textChars = 0;
  };
  // The closing entry is left out, and text still open is flushed after the loop.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const TEntry& e = list[i];
    // Entries without text are skipped together with their chords.
    if (e.Text.empty()) continue;
    if (e.Text.find('\r') != std::string::npos) {
      flush();
      continue;
    }
    if (chordLine.empty()) {
      chordLine = e.ChordsAbove;
      chordChars = Utf8Length(chordLine);
    } else if (!e.ChordsAbove.empty()) {
      if (!EndsWithSpace(chordLine)) {
        chordLine += ' ';
        ++chordChars;
      }
      chordLine += e.ChordsAbove;
      chordChars += Utf8Length(e.ChordsAbove);
    }
    textLine += e.Text;
    textChars += Utf8Length(e.Text);
    // Example: "Cmaj7" over "to " gives 5 chord and 3 text characters, so the text is padded to 6.
    // The next word and its chord then start in the same column.
    if (chordChars < textChars) {
      chordLine.append(textChars - chordChars, ' ');
      chordChars = textChars;
    } else if (EndsWithSpace(textLine)) {
      textLine.append(chordChars + 1 - textChars, ' ');
      textChars = chordChars + 1;
    }
  }
  if (!textLine.empty()) flush();

  // Text line e sits at index 2e + 1. The given lines replace the text lines as far as both lists
  // reach, and the chord lines stay.
  for (std::size_t e = 0; e < hyphensOnlyMemo.size() && 2 * e + 1 < memo.size(); ++e)
    memo[2 * e + 1] = hyphensOnlyMemo[e];
  return memo;
}

}  // namespace lyrivo

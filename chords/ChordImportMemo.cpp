#include "chords/ChordImportMemo.h"

#include <algorithm>
#include <cstdint>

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

struct TEntry {
  std::string ChordsAbove;
  std::int64_t Gap = 0;
  std::int64_t Position = 0;
  std::string Text;
  bool Placeholder = false;   // waiting for its chord ("xxxx ")
  bool LineBreak() const { return Text == "\r"; }
};

constexpr const char* kWaiting = "xxxx ";

bool SortedBy(const std::vector<std::int64_t>& v) { return std::is_sorted(v.begin(), v.end()); }

bool EndsWithSpace(const std::string& s) { return !s.empty() && s.back() == ' '; }

}  // namespace

std::vector<std::string> BuildImportMemo(const TSongStore& song, std::span<const TXFArrayRec> xf,
                                         const std::vector<std::string>& hyphensOnlyMemo) {
  TChordGrid grid(song);
  const std::int64_t maxPos = song.MaxSongPosition;
  const std::int64_t longPause = maxPos + 5000;
  const std::int32_t tb = song.SourceTimeBase;

  std::vector<TMemoChord> chords;
  chords.reserve(xf.size());
  for (const TXFArrayRec& r : xf) chords.push_back({r.Chord, r.TickPosition, 0});
  const std::int64_t b = grid.ComputeChordOffsets(std::span(chords));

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
    if (list[i].Gap > grid.ChordWindowTicks(static_cast<std::int32_t>(list[i].Position))) list[i].Gap = longPause;
  }

  // Slot of each chord: the entry it falls before (compared at the
  // syllables' positions less the average offset); -1 after the list.
  std::vector<std::int64_t> shifted(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) shifted[i] = list[i].Position - b;
  const bool sorted = SortedBy(shifted);
  const auto slotOf = [&](std::int64_t pos) -> std::int64_t {
    if (pos < shifted[0]) return 0;
    if (sorted) {
      const auto it = std::upper_bound(shifted.begin() + 1, shifted.end(), pos);
      return it == shifted.end() ? -1 : it - shifted.begin();
    }
    for (std::size_t i = 1; i < shifted.size(); ++i)
      if (shifted[i - 1] <= pos && pos < shifted[i]) return static_cast<std::int64_t>(i);
    return -1;
  };

  // Chords in a long pause get a placeholder before the entry after the
  // pause; the first entry never counts as one.
  std::vector<std::pair<std::int64_t, std::size_t>> tagged;
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const std::int64_t k = slotOf(chords[c].Position);
    if (k >= 1 && list[static_cast<std::size_t>(k)].Gap > maxPos + 5) tagged.emplace_back(k, c);
  }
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
    if (!list[i].Placeholder || !list[i - 1].LineBreak()) continue;
    if (i >= 2 && !list[i - 2].Text.empty() && !EndsWithSpace(list[i - 2].Text)) list[i - 2].Text += ' ';
    const std::int64_t pos = list[i].Position;
    list[i - 1] = std::move(list[i]);
    list[i] = TEntry{};
    list[i].Position = pos + 4;
    list[i].Text = "\r";
  }

  // Each chord goes to the nearest entry that is not a line break, the
  // earlier one on equal distance, none at the song's length or farther.
  std::vector<std::size_t> words;
  std::vector<std::int64_t> wordPos;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!list[i].LineBreak()) {
      words.push_back(i);
      wordPos.push_back(list[i].Position);
    }
  const bool wordsSorted = SortedBy(wordPos);
  for (const TMemoChord& chord : chords) {
    const std::int64_t target = chord.Position + b;
    std::int64_t best = maxPos;
    std::size_t k = list.size();
    const auto consider = [&](std::size_t w) {
      const std::int64_t d = wordPos[w] > target ? wordPos[w] - target : target - wordPos[w];
      if (d < best) {
        best = d;
        k = words[w];
      }
    };
    if (wordsSorted) {
      const auto right = std::lower_bound(wordPos.begin(), wordPos.end(), target);
      if (right != wordPos.begin()) {
        // The first of the entries at the nearest position below.
        const auto left = std::lower_bound(wordPos.begin(), wordPos.end(), *(right - 1));
        consider(static_cast<std::size_t>(left - wordPos.begin()));
      }
      if (right != wordPos.end()) consider(static_cast<std::size_t>(right - wordPos.begin()));
    } else {
      for (std::size_t w = 0; w < words.size(); ++w) consider(w);
    }
    if (k == list.size()) continue;
    TEntry& e = list[k];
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
    memo.push_back(isBlankLine(chordLine) ? std::string() : chordLine);
    memo.push_back(textLine);
    chordLine.clear();
    textLine.clear();
    chordChars = textChars = 0;
  };
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const TEntry& e = list[i];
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
    if (chordChars < textChars) {
      chordLine.append(textChars - chordChars, ' ');
      chordChars = textChars;
    } else if (EndsWithSpace(textLine)) {
      textLine.append(chordChars + 1 - textChars, ' ');
      textChars = chordChars + 1;
    }
  }
  if (!textLine.empty()) flush();

  for (std::size_t e = 0; e < hyphensOnlyMemo.size() && 2 * e + 1 < memo.size(); ++e)
    memo[2 * e + 1] = hyphensOnlyMemo[e];
  return memo;
}

}  // namespace lyrivo

#include "chords/ChordImportMemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "bench/report/ChordReport.h"
#include "song/Lyrics.h"
#include "song/OpenSong.h"
#include "support/ChordSongs.h"
#include "support/Corpus.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

struct Syl {
  const char* Text;
  std::int32_t Position;
};

// A 4/4 song at 480 per quarter, `bars` long, with these syllables.
void Song(TSongStore& song, std::initializer_list<Syl> syllables, int bars = 8) {
  test::ChordSong s;
  s.End(bars * 1920);
  s.Finish(song);
  song.HyphenArray.clear();
  for (const Syl& y : syllables) {
    THyphens h;
    h.Text = y.Text;
    h.SongPosition = y.Position;
    song.HyphenArray.push_back(h);
  }
  test::CloseSyllables(song);
}

std::vector<TXFArrayRec> Chords(std::initializer_list<std::pair<const char*, std::int32_t>> chords) {
  std::vector<TXFArrayRec> out;
  for (const auto& [name, tick] : chords) {
    TXFArrayRec r;
    r.Chord = name;
    r.TickPosition = tick;
    out.push_back(r);
  }
  return out;
}

struct MemoCase {
  const char* What;
  std::vector<Syl> Syllables;
  std::vector<std::pair<const char*, std::int32_t>> Chords;
  bool PlainLines;  // replace the text lines with the plain lyric lines
  int Bars;         // the song's length
  std::vector<std::string> Memo;
};

TEST(ImportMemo, ChordLinesOverTextLines) {
  const MemoCase cases[] = {
      {"chords at the syllables' columns",
       {{"Hel", 0}, {"lo ", 240}, {"world", 480}},
       {{"C", 0}, {"Am7", 480}},
       true, 1,
       {"C     Am7  ", "Hello world"}},
      // A chord on a syllable before a long pause also gets a placeholder,
      // which takes no chord.
      {"a chord before a long pause",
       {{"Hel", 0}, {"lo ", 240}, {"world", 480}},
       {{"C", 0}, {"Am7", 480}},
       false, 8,
       {"C     Am7       ", "Hello worldxxxx "}},
      {"a long name pushes the next chord on",
       {{"a", 0}, {"b ", 240}, {"c", 480}},
       {{"Cm7(b5)", 0}, {"G", 480}},
       false, 1,
       {"Cm7(b5) G", "ab      c"}},
      {"the plain line replaces the padded one",
       {{"a", 0}, {"b ", 240}, {"c", 480}},
       {{"Cm7(b5)", 0}, {"G", 480}},
       true, 1,
       {"Cm7(b5) G", "ab c"}},
      {"syllables out of order",
       {{"a ", 0}, {"c ", 960}, {"b ", 480}},
       {{"X", 500}},
       false, 1,
       {"    X ", "a c b "}},
      {"equal distance: the earlier syllable",
       {{"x ", 0}, {"y", 480}},
       {{"F", 240}},
       false, 1,
       {"F  ", "x y"}},
      // Ten beats of rest between two syllables: a placeholder as long as
      // the chord name; the shown line has no stars.
      {"a chord in a long pause",
       {{"one ", 0}, {"two", 5280}},
       {{"Gsus4", 2880}},
       false, 4,
       {"    Gsus4    ", "one ***** two"}},
      {"stars hidden in the plain line",
       {{"one ", 0}, {"two", 5280}},
       {{"Gsus4", 2880}},
       true, 4,
       {"    Gsus4    ", "one two"}},
      // A placeholder after a line break ends the line before, which gets
      // a space.
      {"placeholder after a line break",
       {{"end", 0}, {"\r", 4}, {"next", 5760}},
       {{"D", 3840}},
       false, 4,
       {"    D    ", "end **** ", "", "next"}},
      // A placeholder that takes no chord keeps its bar mark.
      {"an unfilled placeholder on a downbeat",
       {{"end", 0}, {"\r", 4}, {"next", 5760}},
       {{"D", 3840}, {"E", 3840}},
       false, 4,
       {"    D E  |    ", "end **** xxxx ", "", "next"}},
      {"two chords at one place in a pause",
       {{"one ", 0}, {"two", 5280}},
       {{"A", 2880}, {"E", 2880}},
       false, 4,
       {"    A E          ", "one **** xxxx two"}},
  };
  for (const MemoCase& c : cases) {
    TSongStore song;
    test::ChordSong s;
    s.End(c.Bars * 1920);
    s.Finish(song);
    song.HyphenArray.clear();
    for (const Syl& y : c.Syllables) {
      THyphens h;
      h.Text = y.Text;
      h.SongPosition = y.Position;
      song.HyphenArray.push_back(h);
    }
    song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
    std::vector<TXFArrayRec> chords;
    for (const auto& [name, tick] : c.Chords) {
      TXFArrayRec r;
      r.Chord = name;
      r.TickPosition = tick;
      chords.push_back(r);
    }
    const std::vector<std::string> plain = c.PlainLines ? HyphensOnlyLines(song) : std::vector<std::string>{};
    EXPECT_EQ(BuildImportMemo(song, chords, plain), c.Memo) << c.What;
  }
}

TEST(ImportMemo, AverageOffsetShiftsTheComparison) {
  // A chord 20 ticks late on beat 1 and one on time on beat 1: B = -10,
  // so G at 2160 is compared at 2150 and goes to b at 2148, not to c.
  TSongStore song;
  Song(song, {{"a ", 0}, {"d ", 1910}, {"b ", 2148}, {"c ", 2158}});
  const auto memo = BuildImportMemo(song, Chords({{"C", 20}, {"D", 1920}, {"G", 2160}}), {});
  ASSERT_EQ(memo.size(), 2u);
  EXPECT_EQ(memo[0], "C D G   ");
}

TEST(ImportMemo, ShortSongNeverTagsTheFirstSyllable) {
  // The title at 108 in a song of 100 ticks: its "gap" is no pause.
  TSongStore song;
  test::ChordSong s;
  s.End(100);
  s.Finish(song);
  song.HyphenArray = {THyphens{}, THyphens{}};
  song.HyphenArray[0].Text = "Title";
  song.HyphenArray[0].SongPosition = 108;
  song.HyphenArray[1].Text = "\r";
  song.HyphenArray[1].SongPosition = 112;
  song.HyphenArrayElements = 2;
  // The chord is farther than the song is long from every entry: not shown.
  const auto memo = BuildImportMemo(song, Chords({{"C", 0}}), {"Title"});
  EXPECT_EQ(memo, (std::vector<std::string>{"", "Title"}));
}

// Every corpus song with lyrics: chord lines over the song's own lyric lines,
// whatever its chords and syllables look like.
TEST(ImportMemo, CorpusSongsWithLyrics) {
  const TVoiceNames voices;
  int songs = 0;
  for (const auto& path : test::CorpusFiles()) {
    if (!test::IsMidiName(path)) continue;
    TSongStore song;
    TNullSongHooks hooks;
    if (!OpenSong(song, path.string(), voices, hooks).Loaded || song.HyphenArrayElements <= 0) continue;
    const std::vector<std::string> plain = HyphensOnlyLines(song);
    const std::vector<std::string> memo = BuildImportMemo(song, ImportAllChannels(song, false), plain);
    EXPECT_EQ(memo.size() % 2, 0u) << path;
    for (std::size_t e = 0; e < plain.size() && 2 * e + 1 < memo.size(); ++e) EXPECT_EQ(memo[2 * e + 1], plain[e]) << path;
    ++songs;
  }
  if (songs == 0) GTEST_SKIP() << "no corpus";
}

}  // namespace
}  // namespace lyrivo

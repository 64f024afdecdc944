/*
 * Tests the lyric display. ShowLyricsWithChords and ShowLyricsPlain fill a TLyricsDisplay with
 * shown lines and line offsets, and build dHyphenArray, a display list whose entries point back to
 * syllables through OrgIndex. The chord layout can also rewrite HyphenArray and the memo lines: it
 * inserts placeholder syllables for chords in long pauses and thins runs of line breaks.
 * SelectHyphenAtPosition and SelectCurrentHyphen then walk the display list by time or by index to
 * set the highlight and the scroll line. Songs are built by hand with one 120 bpm zone, so that
 * only the view code is under test.
 */
#include "lyrics/LyricsView.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "song/TimeMap.h"

namespace lyrivo {
namespace {

// Ticks per quarter note; Bar is one 4/4 measure, 1920 ticks.
constexpr std::int32_t TB = 480;
constexpr std::int32_t Bar = 4 * TB;

// A song of one 4/4 (or other) zone at 120 bpm, zones built by hand so that
// only the view is under test.
void SetZone(TSongStore& song, std::uint8_t num, std::uint8_t den, std::int32_t maxPos) {
  song.SourceTimeBase = TB;
  song.MaxSongPosition = maxPos;
  song.MaxSongPositionMeasure = 100;
  TTimeZone z;
  z.Measure = 1;
  z.Beat = 1;
  z.TS_Numerator = num;
  z.TS_Denominator = den;
  z.Tempo = 120;
  // 500000 microseconds per quarter is 120 bpm; TempoComp is milliseconds per tick,
  // 500000/1000/480, about 1.04.
  z.TempoLongInt = 500000;
  z.TempoComp = 500000.0f / 1000.0f / TB;
  // The closing zone starts one tick past the end. Its time in milliseconds uses the same rate,
  // e.g. maxPos 76800 gives 76801*500000/1000/480 = 80001.
  TTimeZone closing = z;
  closing.SongPosition = maxPos + 1;
  closing.Time = static_cast<std::int32_t>((maxPos + 1) * 500000LL / 1000 / TB);
  // Three zones are stored but only two are counted, so the third lies past the used range.
  song.TimeZone = {z, closing, closing};
  song.TimeZoneElements = 2;
}

using Syllables = std::vector<std::pair<std::int32_t, std::string>>;

// Fills HyphenArray from (tick, text) pairs, with times taken from the zone map. It then appends
// an uncounted line break 100000 ticks past the song end, which the layouts carry into the display
// list. That entry's time is offset by 100000 ms directly, not converted from its tick.
void SetSyllables(TSongStore& song, const Syllables& syllables) {
  song.HyphenArray.clear();
  for (const auto& [pos, text] : syllables) {
    THyphens h;
    h.SongPosition = pos;
    h.Text = text;
    h.TimePosition = SongPositionToTime(song, pos);
    song.HyphenArray.push_back(h);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(syllables.size());
  THyphens closing;
  closing.Text = "\r";
  closing.SongPosition = song.MaxSongPosition + 100000;
  closing.TimePosition = SongPositionToTime(song, song.MaxSongPosition) + 100000;
  song.HyphenArray.push_back(closing);
}

// Fills the chord list with positions and names; XF_Counter holds their number.
void SetChords(TSongStore& song, const std::vector<std::pair<std::int32_t, std::string>>& chords) {
  song.XF_ChordsArray.clear();
  for (const auto& [pos, name] : chords) {
    TXF_Chords c;
    c.Position = pos;
    c.ChordName = name;
    song.XF_ChordsArray.push_back(c);
  }
  song.XF_Counter = static_cast<std::int32_t>(chords.size());
}

// Joins syllable texts into lines and starts a new line at each "\r". Only a final empty line is
// dropped, so "a","\r" gives {"a"} and no syllables give {}.
std::vector<std::string> PlainLines(const TSongStore& song) {
  std::vector<std::string> lines(1);
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const std::string& t = song.HyphenArray[static_cast<std::size_t>(i)].Text;
    if (t == "\r") {
      lines.emplace_back();
    } else {
      lines.back() += t;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Reads only the first count entries, leaving out any closing entry past the count.
std::vector<std::string> Texts(const AHyphens& list, std::int32_t count) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < count; ++i) out.push_back(list[static_cast<std::size_t>(i)].Text);
  return out;
}

// Gives the counted syllables as (tick, text) pairs so a whole song can be compared at once.
Syllables HyphenPositions(const TSongStore& song) {
  Syllables out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const auto& h = song.HyphenArray[static_cast<std::size_t>(i)];
    out.emplace_back(h.SongPosition, h.Text);
  }
  return out;
}

// Each test uses one 4/4 zone of 40 bars. Layout rebuilds memo from the current syllables every
// time, so a second call shows whether what the first call wrote back to the song stays as it is.
// The end time passed is that of the song's last tick.
class ChordLayout : public ::testing::Test {
 protected:
  void SetUp() override { SetZone(song, 4, 4, 40 * Bar); }

  void Layout() {
    memo = PlainLines(song);
    // Both song and memo can be changed by this call.
    ShowLyricsWithChords(song, view, memo, SongPositionToTime(song, song.MaxSongPosition));
  }

  TSongStore song;
  TLyricsDisplay view;
  std::vector<std::string> memo;
};

// The syllables at Bar, Bar+240 and Bar+480 start at columns 0, 3 and 6 of "Hello world". C goes
// to column 0, Am7 to column 6, and the chord line is padded to the text's 11 characters. The
// chord line enters the display list at Bar-8 with OrgIndex -1, and each syllable keeps its own
// index.
TEST_F(ChordLayout, ChordsStandOverTheColumnsOfTheirSyllables) {
  SetSyllables(song, {{Bar, "Hel"}, {Bar + 240, "lo "}, {Bar + 480, "world"}, {Bar + 484, "\r"}});
  SetChords(song, {{Bar, "C"}, {Bar + 480, "Am7"}});
  const auto before = HyphenPositions(song);
  Layout();

  ASSERT_GE(view.Lines.size(), 2u);
  EXPECT_EQ(view.Lines[0], "C     Am7  ");
  EXPECT_EQ(view.Lines[1], "Hello world");
  // The line pair opens with the chord line and a line break of the display only.
  ASSERT_EQ(song.dHyphenArrayElements, 6);
  EXPECT_EQ(Texts(song.dHyphenArray, 6),
            (std::vector<std::string>{"C     Am7  ", "\r", "Hel", "lo ", "world", "\r"}));
  EXPECT_EQ(song.dHyphenArray[0].OrgIndex, -1);
  EXPECT_EQ(song.dHyphenArray[0].SongPosition, Bar - 8);
  EXPECT_EQ(song.dHyphenArray[2].OrgIndex, 0);
  EXPECT_EQ(song.dHyphenArray[4].OrgIndex, 2);
  // Index 6 lies past the count: the closing break from SetSyllables, carried over.
  EXPECT_EQ(song.dHyphenArray[6].SongPosition, song.MaxSongPosition + 100000);
  EXPECT_EQ(song.dHyphenArray[3].TimePosition, SongPositionToTime(song, Bar + 240));
  // No long pause and no doubled break: the song stays as it was.
  EXPECT_EQ(HyphenPositions(song), before);
  // Offsets count two characters per break; four blank lines as wide as the
  // last line's offset follow.
  EXPECT_EQ(view.LyricsLineLength, (std::vector<std::int32_t>{0, 13, 0, 0}));
  ASSERT_EQ(view.Lines.size(), 6u);
  EXPECT_EQ(view.Lines[5], std::string(13, ' '));
}

// Cmaj7sus4 fills columns 0 to 8, which would cover G's column 6, so G moves to column 10. The
// syllable "lo " is padded in the display list to "lo     ", so "world" also starts at column 10.
TEST_F(ChordLayout, LongChordNamePushesTheNextChordOneColumnOn) {
  SetSyllables(song, {{Bar, "Hel"}, {Bar + 240, "lo "}, {Bar + 480, "world"}, {Bar + 484, "\r"}});
  SetChords(song, {{Bar, "Cmaj7sus4"}, {Bar + 480, "G"}});
  Layout();
  EXPECT_EQ(view.Lines[0], "Cmaj7sus4 G    ");
  EXPECT_EQ(view.Lines[1], "Hello world");  // the shown line is the unpadded lyric line
  EXPECT_EQ(song.dHyphenArray[3].Text, "lo     ");
}

// F at Bar+340 is 100 ticks from both a and b; the tie goes to a, so F lands in column 0.
TEST_F(ChordLayout, EqualDistanceGivesTheChordToTheEarlierSyllable) {
  SetSyllables(song, {{Bar + 240, "a"}, {Bar + 440, "b"}, {Bar + 444, "\r"}});
  SetChords(song, {{Bar + 340, "F"}});
  Layout();
  EXPECT_EQ(view.Lines[0], "F ");
}

TEST_F(ChordLayout, ChordInLongPauseGetsPlaceholderThatBecomesASyllable) {
  // 1.5 beats into a pause of ten beats: more than a beat from both syllables.
  SetSyllables(song, {{Bar, "a "}, {Bar + 10 * TB, "b"}, {Bar + 10 * TB + 4, "\r"}});
  SetChords(song, {{Bar, "C"}, {Bar + 720, "G7"}});
  Layout();

  // G7 at Bar+720 is 720 ticks after "a " and 4080 before "b", both more than a 480-tick beat. A
  // "**** " syllable therefore goes in at the chord's tick, with UndoSongPosition and MTC set; the
  // closing break moves up to index 4, and memo takes the new text.
  EXPECT_EQ(HyphenPositions(song),
            (Syllables{{Bar, "a "}, {Bar + 720, "**** "}, {Bar + 10 * TB, "b"},
                       {Bar + 10 * TB + 4, "\r"}}));
  EXPECT_EQ(song.HyphenArray[1].UndoSongPosition, Bar + 720);
  EXPECT_EQ(song.HyphenArray[1].MTC, SongPositionToMTC(song, Bar + 720));
  EXPECT_EQ(song.HyphenArray[4].Text, "\r");
  EXPECT_EQ(song.HyphenArray[4].SongPosition, song.MaxSongPosition + 100000);
  EXPECT_EQ(memo, (std::vector<std::string>{"a **** b"}));
  EXPECT_EQ(view.Lines[0], "C G7    ");
  EXPECT_EQ(view.Lines[1], "a **** b");

  // Once written back the placeholder is an ordinary syllable.
  const auto after = HyphenPositions(song);
  Layout();
  EXPECT_EQ(HyphenPositions(song), after);
}

TEST_F(ChordLayout, PlaceholderStandsAtTheChordShiftedByTheAverageOffset) {
  // The downbeat chord lies 20 ticks late, so every chord is read 20 ticks earlier.
  SetSyllables(song, {{Bar, "a "}, {Bar + 10 * TB, "b"}, {Bar + 10 * TB + 4, "\r"}});
  SetChords(song, {{Bar + 20, "C"}, {Bar + 720, "G7"}});
  Layout();
  ASSERT_EQ(song.HyphenArrayElements, 4);
  // Bar+720 less the 20-tick average offset gives Bar+700.
  EXPECT_EQ(song.HyphenArray[1].SongPosition, Bar + 700);
  EXPECT_EQ(song.HyphenArray[1].Text, "**** ");
  EXPECT_EQ(view.Lines[0], "C G7    ");
}

// G at 2*Bar is on a downbeat. A line break goes in four ticks after "a ", and the placeholder
// gets a leading space, so it opens memo's second line with G standing over column 1.
TEST_F(ChordLayout, PlaceholderOnADownbeatOpensALineOfItsOwn) {
  SetSyllables(song, {{Bar, "a "}, {Bar + 10 * TB, "b"}, {Bar + 10 * TB + 4, "\r"}});
  SetChords(song, {{Bar, "C"}, {2 * Bar, "G"}});
  Layout();
  EXPECT_EQ(HyphenPositions(song), (Syllables{{Bar, "a "},
                                              {Bar + 4, "\r"},
                                              {2 * Bar, " **** "},
                                              {Bar + 10 * TB, "b"},
                                              {Bar + 10 * TB + 4, "\r"}}));
  EXPECT_EQ(memo, (std::vector<std::string>{"a ", " **** b"}));
  EXPECT_EQ(view.Lines[2], " G     ");
}

// D at Bar+4400 is 400 ticks before "b", within a beat, so it takes b's column 2 in "a b" and no
// placeholder is added.
TEST_F(ChordLayout, ChordNearTheNextSyllableGetsNoPlaceholder) {
  SetSyllables(song, {{Bar, "a "}, {Bar + 10 * TB, "b"}, {Bar + 10 * TB + 4, "\r"}});
  SetChords(song, {{Bar + 10 * TB - 400, "D"}});
  Layout();
  EXPECT_EQ(song.HyphenArrayElements, 3);
  EXPECT_EQ(view.Lines[0], "  D");
}

TEST_F(ChordLayout, ChordBeforeALeadingLineBreakIsSafe) {
  // The entry before the pause is a line break at index 0.
  SetSyllables(song, {{0, "\r"}, {10 * TB, "b"}, {10 * TB + 4, "\r"}});
  SetChords(song, {{Bar + 720, "E"}});
  Layout();
  // The placeholder goes in after the break at index 0 and carries a leading space, although
  // Bar+720 is not a downbeat.
  EXPECT_EQ(song.HyphenArray[1].SongPosition, Bar + 720);
  EXPECT_EQ(song.HyphenArray[1].Text, " **** ");
}

TEST_F(ChordLayout, ThreeLineBreaksInARowBecomeOne) {
  SetSyllables(song, {{Bar, "x"}, {Bar + 4, "\r"}, {Bar + 8, "\r"}, {Bar + 12, "\r"},
                      {Bar + 480, "y"}, {Bar + 484, "\r"}});
  SetChords(song, {{Bar, "C"}});
  Layout();
  EXPECT_EQ(HyphenPositions(song),
            (Syllables{{Bar, "x"}, {Bar + 4, "\r"}, {Bar + 480, "y"}, {Bar + 484, "\r"}}));
  EXPECT_EQ(memo, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(view.Lines[0], "C");
  EXPECT_EQ(view.Lines[1], "x");
  EXPECT_EQ(view.Lines[2], "");
  EXPECT_EQ(view.Lines[3], "y");
}

// Each pass drops the first of a pair and goes on after the pair, so longer
// runs keep more than one break.
TEST_F(ChordLayout, RunsOfLineBreaksShrinkPairwiseInTwoPasses) {
  struct Case {
    int between, atEnd;
    std::vector<std::string> texts;
  };
  // With 5 breaks, pass one drops the 1st and the 3rd and leaves three; pass two drops one more
  // and leaves two. With 4 breaks the passes leave two and then one; with 3, two and then one.
  for (const Case& c : {Case{2, 1, {"x", "\r", "y", "\r"}},
                        Case{4, 1, {"x", "\r", "y", "\r"}},
                        Case{5, 1, {"x", "\r", "\r", "y", "\r"}},
                        Case{1, 3, {"x", "\r", "y", "\r"}},
                        Case{6, 5, {"x", "\r", "\r", "y", "\r", "\r"}}}) {
    Syllables syllables{{Bar, "x"}};
    for (int i = 0; i < c.between; ++i) syllables.emplace_back(Bar + 4 + 4 * i, "\r");
    syllables.emplace_back(Bar + 480, "y");
    for (int i = 0; i < c.atEnd; ++i) syllables.emplace_back(Bar + 484 + 4 * i, "\r");
    SetSyllables(song, syllables);
    SetChords(song, {{Bar, "C"}});
    Layout();
    EXPECT_EQ(Texts(song.HyphenArray, song.HyphenArrayElements), c.texts)
        << c.between << " and " << c.atEnd;
  }
}

// Bar marks at Bar and 4*Bar leave the measures at 2*Bar and 3*Bar empty. The display list gets a
// copy of the first mark at each of them, with OrgIndex 0, UVertLine 1 and converted times. The
// song and the shown text keep only the two real marks.
TEST_F(ChordLayout, BarMarksRepeatOncePerEmptyMeasureInTheDisplayOnly) {
  SetSyllables(song, {{Bar, "| "}, {Bar + 3 * Bar, "| "}, {Bar + 3 * Bar + 240, "go"},
                      {Bar + 3 * Bar + 244, "\r"}});
  SetChords(song, {{Bar + 3 * Bar + 240, "A"}});
  const auto before = HyphenPositions(song);
  Layout();
  EXPECT_EQ(HyphenPositions(song), before);
  // chord line, break, bar, two copies, bar, "go", break
  ASSERT_EQ(song.dHyphenArrayElements, 8);
  const AHyphens& d = song.dHyphenArray;
  EXPECT_EQ(d[3].SongPosition, 2 * Bar);
  EXPECT_EQ(d[4].SongPosition, 3 * Bar);
  EXPECT_EQ(d[3].OrgIndex, 0);
  EXPECT_EQ(d[3].UVertLine, 1);
  EXPECT_EQ(d[5].SongPosition, 4 * Bar);
  EXPECT_EQ(d[3].TimePosition, SongPositionToTime(song, 2 * Bar));
  EXPECT_EQ(view.Lines[1], "| | go");
}

// 25000 bars apart, the copies stop at kMaxBarCopies. The last copy sits at Bar +
// kMaxBarCopies*Bar, and the next entry is the real mark at far. Display order: chord line, break,
// mark, copies, mark, "go", break, so "go" is at 4 + kMaxBarCopies.
TEST_F(ChordLayout, BarMarksFarApartAddABoundedNumberOfCopies) {
  const std::int32_t far = 25000 * Bar;
  SetZone(song, 4, 4, far + Bar);
  SetSyllables(song, {{Bar, "| "}, {far, "| "}, {far + 240, "go"}, {far + 244, "\r"}});
  SetChords(song, {{far + 240, "A"}});
  Layout();
  const AHyphens& d = song.dHyphenArray;
  ASSERT_EQ(song.dHyphenArrayElements, 6 + kMaxBarCopies);
  EXPECT_EQ(d[2 + kMaxBarCopies].SongPosition, Bar + kMaxBarCopies * Bar);
  EXPECT_EQ(d[3 + kMaxBarCopies].SongPosition, far);
  // The highlight still reaches the syllables after the gap.
  SelectHyphenAtPosition(song, view, SongPositionToTime(song, far + 240));
  EXPECT_EQ(view.CurrentHyphen, 4 + kMaxBarCopies);
  EXPECT_EQ(view.MemoSelectLine, 1);
}

// A chord 20 ticks after a downbeat counts with offset -20 and one on a downbeat counts with 0, so
// the mean is -10. Chords on other beats or between beats keep offset 0. With no counted chord the
// result is 0.
TEST(AverageChordOffset, DownbeatChordsPullTowardTheirBeat) {
  TSongStore song;
  SetZone(song, 4, 4, 40 * Bar);
  std::vector<TLayoutChord> chords(4);
  chords[0].Position = Bar + 20;       // just after a downbeat: -20
  chords[1].Position = 2 * Bar;        // on a downbeat: 0, counted
  chords[2].Position = 2 * Bar + TB;   // on beat 2: not counted
  chords[3].Position = 3 * Bar + 240;  // between beats: not counted
  EXPECT_EQ(AverageChordOffset(song, chords), -10);
  EXPECT_EQ(chords[0].Offset, -20);
  EXPECT_EQ(chords[2].Offset, 0);

  std::vector<TLayoutChord> none(1);
  none[0].Position = TB + 240;
  EXPECT_EQ(AverageChordOffset(song, none), 0);
}

// For these signatures the measure length is two measures minus one beat of the denominator's
// note. 4/4: 1920 and 3840-480 = 3360. 6/8: 1440 and 2880-240 = 2640, which is 11*240. 5/4 and 3/8
// get the 4/4 values.
TEST(MeasureTables, FollowTheTimeSignature) {
  struct Case {
    std::uint8_t num, den;
    std::int32_t pause, measure;
  };
  for (const Case& c : {Case{2, 4, 3 * TB, 2 * TB}, Case{3, 4, 5 * TB, 3 * TB},
                        Case{4, 4, 7 * TB, 4 * TB}, Case{5, 4, 7 * TB, 4 * TB},
                        Case{6, 8, 11 * TB / 2, 3 * TB}, Case{3, 8, 7 * TB, 4 * TB}}) {
    TSongStore song;
    SetZone(song, c.num, c.den, 40 * Bar);
    EXPECT_EQ(PauseThresholdTicks(song, 100), c.pause) << int(c.num) << "/" << int(c.den);
    EXPECT_EQ(MeasureLengthTicks(song, 100), c.measure) << int(c.num) << "/" << int(c.den);
  }
}

// Position 1000*Bar still reads as a first beat when measure numbers run to four digits, and so
// does a point 100 ticks past a downbeat.
TEST(IsFirstBeat, ReadsTheBeatWhateverTheMeasureWidth) {
  TSongStore song;
  SetZone(song, 4, 4, 1200 * Bar);
  song.MaxSongPositionMeasure = 1200;  // four-digit measures
  EXPECT_TRUE(IsFirstBeat(song, 1000 * Bar));
  EXPECT_FALSE(IsFirstBeat(song, 1000 * Bar + TB));
  EXPECT_TRUE(IsFirstBeat(song, 10 * Bar + 100));
}

TEST(PlainLayout, OneDisplayLinePerLyricLine) {
  TSongStore song;
  SetZone(song, 4, 4, 40 * Bar);
  SetSyllables(song, {{Bar, "a"}, {Bar + 10, "b"}, {Bar + 14, "\r"}, {Bar + 100, "c"}});
  TLyricsDisplay view;
  ShowLyricsPlain(song, view, {"ab", "c"});
  EXPECT_EQ(view.LyricsLineLength, (std::vector<std::int32_t>{0, 4, 0, 0}));
  EXPECT_EQ(view.Lines, (std::vector<std::string>{"ab", "c", "    ", "    ", "    ", "    "}));
  ASSERT_EQ(song.dHyphenArrayElements, 4);
  EXPECT_EQ(Texts(song.dHyphenArray, 4), (std::vector<std::string>{"a", "b", "\r", "c"}));
  EXPECT_EQ(song.dHyphenArray[3].OrgIndex, 3);
  EXPECT_EQ(song.dHyphenArray[4].Text, "\r");  // closing entry
}

// Highlight over a hand-built display list: two lines, then a line per entry.
class Highlight : public ::testing::Test {
 protected:
  void SetUp() override {
    // line 0: "Hel" "lo " "you" (times 100, 200, 300), break at 400
    // lines 1..11: one syllable each, at 1000 + 100 * line
    Add("Hel", 100);
    Add("lo ", 200);
    Add("you", 300);
    Add("\r", 400);
    view.Lines = {"Hello you"};
    for (int line = 1; line <= 11; ++line) {
      Add("s" + std::to_string(line), 1000 + 100 * line);
      Add("\r", 1050 + 100 * line);
      view.Lines.push_back("s" + std::to_string(line));
    }
    // The count is set before the closing entry is added, so the entry at 999999 ms lies past it.
    song.dHyphenArrayElements = static_cast<std::int32_t>(song.dHyphenArray.size());
    Add("\r", 999999);
    ComputeLyricsLineLength(view);
  }

  void Add(const std::string& text, std::int32_t ms) {
    THyphens h;
    h.Text = text;
    h.TimePosition = ms;
    song.dHyphenArray.push_back(h);
  }

  TSongStore song;
  TLyricsDisplay view;
};

TEST_F(Highlight, SelectsFromLineStartThroughTheSyllableSungAtATime) {
  struct Case {
    std::int32_t ms;
    std::int32_t current, line, selStart, selLength, top;
  };
  const std::int32_t line9 = view.LyricsLineLength[9];
  for (const Case& c : {
           Case{50, -1, 0, 0, 0, 0},          // before the first entry
           Case{150, 0, 0, 0, 3, 0},          // between the first two
           Case{200, 1, 0, 0, 6, 0},          // exactly at an entry's time
           Case{350, 2, 0, 0, 9, 0},
           Case{450, 3, 0, 0, 9, 0},          // the break keeps the whole line
           Case{1100, 4, 1, 11, 2, 0},
           Case{1400, 10, 4, view.LyricsLineLength[4], 2, 0},  // the spot line: no scroll yet
           Case{1500, 12, 5, view.LyricsLineLength[5], 2, 1},
           Case{1900, 20, 9, line9, 2, 5},    // line 9 scrolls to top line 5
           Case{5000000, 25, 11, view.LyricsLineLength[11], 3, 7},  // after the last
       }) {
    SelectHyphenAtPosition(song, view, c.ms);
    EXPECT_EQ(view.CurrentHyphen, c.current) << c.ms;
    EXPECT_EQ(view.MemoSelectLine, c.line) << c.ms;
    EXPECT_EQ(view.SelStart, c.selStart) << c.ms;
    EXPECT_EQ(view.SelLength, c.selLength) << c.ms;
    EXPECT_EQ(view.TopLine, c.top) << c.ms;
  }
}

// Selecting by an entry's own time and by its index must give the same selection and scroll. An
// index past the end is lowered to the last counted entry.
TEST_F(Highlight, SelectCurrentHyphenMatchesTheTimedWalk) {
  for (std::int32_t k = 0; k < song.dHyphenArrayElements; ++k) {
    SelectHyphenAtPosition(song, view, song.dHyphenArray[static_cast<std::size_t>(k)].TimePosition);
    const TLyricsDisplay timed = view;
    view.CurrentHyphen = k;
    SelectCurrentHyphen(song, view);
    EXPECT_EQ(view.SelStart, timed.SelStart) << k;
    EXPECT_EQ(view.SelLength, timed.SelLength) << k;
    EXPECT_EQ(view.TopLine, timed.TopLine) << k;
  }
  view.CurrentHyphen = 1000;  // lowered to the last entry
  SelectCurrentHyphen(song, view);
  EXPECT_EQ(view.CurrentHyphen, song.dHyphenArrayElements - 1);
}

// While RecordingTiming is set, a time lookup keeps CurrentHyphen, and nothing is selected at 50
// ms. AdvanceRecordedHyphen steps one entry and returns false once the last counted entry is
// reached.
TEST_F(Highlight, TappingKeepsCurrentHyphenAndStopsAtTheLastEntry) {
  view.CurrentHyphen = 2;
  view.RecordingTiming = true;
  SelectHyphenAtPosition(song, view, 50);
  EXPECT_EQ(view.CurrentHyphen, 2);
  EXPECT_EQ(view.SelLength, 0);

  view.CurrentHyphen = song.dHyphenArrayElements - 2;
  EXPECT_TRUE(AdvanceRecordedHyphen(song, view));
  EXPECT_FALSE(AdvanceRecordedHyphen(song, view));
  EXPECT_EQ(view.CurrentHyphen, song.dHyphenArrayElements - 1);
}

// MemoSelectLength keeps the summed 3+3+3 = 9 characters, while SelLength is cut to the 5 of the
// shown line.
TEST_F(Highlight, SelectionIsClippedToTheShownLine) {
  view.Lines[0] = "Hello";  // shorter than the summed entry texts
  SelectHyphenAtPosition(song, view, 350);
  EXPECT_EQ(view.MemoSelectLength, 9);
  EXPECT_EQ(view.SelLength, 5);
}

// Before any layout SelectCurrentHyphen changes nothing. After ShowNoLyrics, a time lookup still
// leaves the view alone, but SelectCurrentHyphen resets the selection to 0 and 0.
TEST(HighlightEdges, EmptyDisplayListAndNoLayout) {
  TSongStore song;
  TLyricsDisplay view;
  view.SelStart = 7;
  SelectCurrentHyphen(song, view);  // no layout yet: nothing happens
  EXPECT_EQ(view.SelStart, 7);
  ShowNoLyrics(song, view);
  view.SelStart = 7;
  SelectHyphenAtPosition(song, view, 100);
  EXPECT_EQ(view.SelStart, 7);
  SelectCurrentHyphen(song, view);
  EXPECT_EQ(view.SelStart, 0);
  EXPECT_EQ(view.SelLength, 0);
}

TEST(ChordLayoutHighlight, WalksTheChordLineThenTheTextLine) {
  TSongStore song;
  SetZone(song, 4, 4, 40 * Bar);
  SetSyllables(song, {{Bar, "Hel"}, {Bar + 240, "lo "}, {Bar + 480, "world"}, {Bar + 484, "\r"},
                      {2 * Bar, "next"}, {2 * Bar + 4, "\r"}});
  SetChords(song, {{Bar, "C"}, {2 * Bar, "F"}});
  TLyricsDisplay view;
  std::vector<std::string> memo = PlainLines(song);
  ShowLyricsWithChords(song, view, memo, 100000);
  SelectHyphenAtPosition(song, view, SongPositionToTime(song, Bar + 240));
  EXPECT_EQ(view.MemoSelectLine, 1);
  EXPECT_EQ(view.SelStart, view.LyricsLineLength[1]);
  EXPECT_EQ(view.SelLength, 6);  // "Hello "
  SelectHyphenAtPosition(song, view, SongPositionToTime(song, 2 * Bar));
  EXPECT_EQ(view.MemoSelectLine, 3);
  EXPECT_EQ(view.SelLength, 4);
}

// Offsets count two per break, while the text control counts one. 4, the start of the empty line,
// becomes 3; 6, the start of "cde", becomes 4; 8 becomes 6.
TEST(TwoCharOffsets, OneCharacterPerLineBreakForTheTextControl) {
  TLyricsDisplay view;
  view.Lines = {"ab", "", "cde"};
  ComputeLyricsLineLength(view);
  for (const auto& [two, one] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {2, 2}, {4, 3}, {6, 4}, {8, 6}}) {
    EXPECT_EQ(TwoCharToOneCharOffset(view, two), one) << two;
  }
  EXPECT_EQ(TwoCharToOneCharOffset(view, view.LyricsLineLength[2]), 4);
}

}  // namespace
}  // namespace lyrivo

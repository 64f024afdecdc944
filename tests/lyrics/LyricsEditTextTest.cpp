/*
 * Tests the round trip between a song's syllable list and its two editor texts: a plain form,
 * where syllables join into words and lines, and a position form, with one syllable per line
 * behind a measure.beat.tick prefix. The EditTextTest fixture builds a 4/4 song at 480 ticks and
 * loads kSong through SetEntries. Save drives SaveEditorText with step callbacks that count rules
 * questions, player stops and redraws, so a test can see what a save touched. Got reads entries
 * back in the same "|"-for-break notation the tables use. Refused saves are checked to leave kSong
 * and all three counters as they were.
 */
#include "lyrics/LyricsEditText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "song/SyllableTiming.h"
#include "song/TimeMap.h"
#include "support/EditorLines.h"
#include "support/RecordingHooks.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

using test::SplitEditorLines;
using Entries = std::vector<std::pair<std::string, std::int32_t>>;  // text ("|" = line break), tick
using Lines = std::vector<std::string>;

// A song of 120 bpm with the given metre, timed by the real time map.
void SetSong(TSongStore& song, std::uint16_t tb, std::int32_t maxPos, std::uint8_t num = 4,
             std::uint8_t den = 4) {
  song.SourceTimeBase = tb;
  song.MaxSongPosition = maxPos;
  TTimeSign sign;
  sign.Numerator = num;
  sign.Denominator = den;
  song.TimeSignature = {sign};
  song.TimeSignElements = 1;
  song.TempoArray.clear();
  song.TempoArrayElements = 0;
  // Called after every field above is set, so the zones it builds from the song see this time
  // base, metre and empty tempo list.
  SetTimeZones(song);
}

void SetEntries(TSongStore& song, const Entries& entries) {
  song.HyphenArray.clear();
  for (const auto& [text, tick] : entries) {
    THyphens h;
    // The table writes a line break as "|"; the song stores it as "\r", the same text Got maps
    // back.
    h.Text = text == "|" ? "\r" : text;
    h.SongPosition = tick;
    // MTC and time come from the same converters the save uses, so a syllable the save leaves
    // alone compares equal afterwards.
    h.MTC = SongPositionToMTC(song, tick);
    h.TimePosition = SongPositionToTime(song, tick);
    song.HyphenArray.push_back(h);
  }
  test::CloseSyllables(song);
}

Entries Got(const TSongStore& song) {
  // Only the first HyphenArrayElements entries are read, so the closing break that a save stores
  // one slot past the count is left out of every comparison.
  Entries out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const auto& h = song.HyphenArray[static_cast<std::size_t>(i)];
    out.emplace_back(h.Text == "\r" ? "|" : h.Text, h.SongPosition);
  }
  return out;
}

// Title, artist and two lyric lines; 4/4 at 480 ticks, four bars.
const Entries kSong = {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120},
                       {"one ", 960},  {"two ", 1440}, {"three", 2100}, {"|", 2104},
                       {"four ", 2880}, {"five", 3360}};
// Four bars of 4/4 at 480 ticks: 4 × 4 × 480 = 7680. Changed syllables are parked just before this
// tick, and the closing break lands 100000 ticks after it.
constexpr std::int32_t kMax = 7680;

class EditTextTest : public ::testing::Test {
 protected:
  // Every test starts from kSong in 4/4 at 480 ticks. Tests that need another metre or list call
  // SetSong or SetEntries again.
  EditTextTest() {
    SetSong(song, 480, kMax);
    SetEntries(song, kSong);
  }

  // shown stands for the text the editor displayed; when it is given and equal to lines, the save
  // can report Unchanged. Without it, every save goes through the parser.
  TEditSaveResult Save(int mode, Lines lines, const Lines* shown = nullptr) {
    TEditSaveInput in;
    in.Mode = mode;
    in.Lines = std::move(lines);
    in.ShownLines = shown;
    in.QuerryForRules = querry;
    TEditSaveSteps steps;
    // Counts each question and returns the preset answer, so a test can both decline the rules and
    // check how often they were asked.
    steps.ConfirmRules = [this] {
      ++asked;
      return answer;
    };
    // onStop lets a test run transport work at the moment the save stops the player, as the
    // tapped-times test does.
    steps.StopPlayer = [this] {
      ++stops;
      if (onStop) onStop();
    };
    steps.Redisplay = [this] { ++redraws; };
    return SaveEditorText(song, hooks, in, steps);
  }

  // A refused save must not even stop the player or redraw, not only leave the syllables alone.
  void ExpectUnchanged() {
    EXPECT_EQ(Got(song), kSong);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(redraws, 0);
  }

  TSongStore song;
  test::RecordingHooks hooks;
  // Save copies querry into QuerryForRules. ConfirmRules returns answer, which starts as true so
  // saves pass unless a test declines.
  bool querry = false, answer = true;
  int asked = 0, stops = 0, redraws = 0;
  std::function<void()> onStop;
};

TEST(EditTextForms, EscapesSpacesAndHyphensInsideSyllables) {
  EXPECT_EQ(EscapeSyllable("a b"), "a_b");
  // Only the last space stays as the word end; the space inside becomes "_". In the next case "-"
  // inside a syllable becomes "=", so neither is read back as a separator.
  EXPECT_EQ(EscapeSyllable("ve,  "), "ve,_ ");
  EXPECT_EQ(EscapeSyllable("x-y "), "x=y ");
  EXPECT_EQ(EscapeSyllable(""), "");
}

TEST_F(EditTextTest, PlainFormJoinsSyllablesAndEndsLinesAtBreaks) {
  SetEntries(song, {{"My Song", 108}, {"|", 112}, {"Art", 116}, {"|", 120}, {"a b", 960},
                    {"c ", 1000}, {"x-y", 1100}, {"Hel", 1200}, {"lo ", 1300}, {"|", 1304},
                    {"|", 1308}, {"", 1400}, {"ve,  ", 1500}, {"last", 1600}});
  const auto form = BuildPlainEditText(song, -1);
  // Traced: "a b" has no trailing space, so it joins "c " with "-"; "c " ends the word. "x-y"
  // escapes to "x=y" and joins "Hel". Two breaks give "\n\n", the empty entry adds nothing, and
  // "ve,  " becomes "ve,_ ". A current index of -1 leaves the caret at 0.
  EXPECT_EQ(form.Text, "My_Song\nArt\na_b-c x=y-Hel-lo \n\nve,_ last");
  EXPECT_EQ(form.Caret, 0);
}

TEST_F(EditTextTest, PlainCaretStandsAfterTheCurrentSyllableCountingOnePerLineEnd) {
  // "Title\nArtist\none two three\nfour five": after "two " is 13 + 8 = 21.
  EXPECT_EQ(BuildPlainEditText(song, 5).Caret, 21);
  // A line break's caret stands at the end of its line.
  EXPECT_EQ(BuildPlainEditText(song, 7).Caret, 26);
  // Characters beyond the basic plane count two units, as in a QString.
  SetEntries(song, {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"\xF0\x9F\x8E\xB5", 960}, {"x", 970}});
  // Entry 4 is the emoji with no trailing space, so it joins "x" with "-". The caret stands after
  // "T\nA\n" (4 units), the emoji (2 units) and the hyphen (1): 4 + 3.
  EXPECT_EQ(BuildPlainEditText(song, 4).Caret, 4 + 3);
}

TEST_F(EditTextTest, PositionFormHasOneLinePerSyllableAndNoMarkBeforeABreak) {
  SetEntries(song, {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"Hel", 960}, {"lo ", 1440},
                    {"word", 1920}, {"|", 1924}, {"|", 1928}, {"a b", 2400}, {"x-y", 2880}});
  const auto form = BuildPositionEditText(song, 99);
  // At 480 ticks a beat, tick 960 is beat 3 and 1440 is beat 4. A syllable without a trailing
  // space gets "-" unless a break follows, which is why "word" has none while the last syllable
  // "x=y" keeps its "-".
  const Lines expected = {"001.01.108 T",       "001.01.112 ***_Neue_Zeile_***",
                          "001.01.116 A",       "001.01.120 ***_Neue_Zeile_***",
                          "001.03.000 Hel-",    "001.04.000 lo ",
                          "002.01.000 word",    "002.01.004 ***_Neue_Zeile_***",
                          "002.01.008 ***_Neue_Zeile_***",
                          "002.02.000 a_b-",    "002.03.000 x=y-"};
  EXPECT_EQ(form.Lines, expected);
  EXPECT_EQ(form.CurrentLine, 10);  // beyond the last line: the last line
  EXPECT_EQ(BuildPositionEditText(song, -1).CurrentLine, -1);
}

TEST_F(EditTextTest, PositionPrefixWidensWithMeasuresAndHalfNoteBeats) {
  SetSong(song, 96, 96 * 4 * 1200);
  // 1200 measures need four measure digits. The 2/2 case below has only twenty measures, yet
  // reaches the same total width through a wider tick field.
  EXPECT_EQ(PositionPrefixWidth(song), 2 + 9);
  // In 2/2 a half-note beat holds 192 ticks: the tick field takes three digits.
  SetSong(song, 96, 96 * 4 * 20, 2, 2);
  EXPECT_EQ(PositionPrefixWidth(song), 3 + 8);
}

// ---------------------------------------------------------------- plain save

TEST_F(EditTextTest, UnchangedTextKeepsEverySyllableAndStillWritesBack) {
  // A title of two syllables reads back as one entry; an unchanged text must
  // not park the song for it.
  SetEntries(song, {{"Ti", 108}, {"tle", 110}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960},
                    {"two", 1440}, {"|", 1444}});
  const Entries before = Got(song);
  const Lines shown = SplitEditorLines(BuildPlainEditText(song, -1).Text);
  // shown equals the text sent, so the status is Unchanged. The player is still stopped once and
  // the view redrawn once, and the undo position and time are rewritten.
  const auto r = Save(emPlain, shown, &shown);
  EXPECT_EQ(r.Status, TEditSaveStatus::Unchanged);
  EXPECT_EQ(Got(song), before);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(song.HyphenArray[5].UndoSongPosition, 960);
  EXPECT_EQ(song.HyphenArray[5].TimePosition, 1000);

  // Positions, too: line breaks, "_" and "=" stay as they were.
  SetEntries(song, before);
  // The same round trip through the position form: breaks, escaped "_" and "=" and both header
  // lines parse back to the list saved before.
  const Lines positions = BuildPositionEditText(song, -1).Lines;
  EXPECT_EQ(Save(emPositions, positions, &positions).Status, TEditSaveStatus::Unchanged);
  EXPECT_EQ(Got(song), before);
}

TEST_F(EditTextTest, TapsPendingAtTheSaveAreNotWrittenOverTheText) {
  // The editor opened during a recording: "two " was tapped 250 ms late, and
  // the transport's stop writes taps back while TextChanged is set.
  onStop = [this] {
    if (song.TextChanged) WriteBackTappedTimes(song, hooks);
  };
  const std::pair<const char*, std::pair<int, bool>> cases[] = {
      {"plain, as shown", {emPlain, true}},
      {"plain, edited", {emPlain, false}},
      {"positions, as shown", {emPositions, true}},
      {"positions, edited", {emPositions, false}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    const auto [mode, asShown] = c;
    SetEntries(song, kSong);
    // A recording copy of the list in which entry 5, "two " at 1440, was tapped 250 ms late, with
    // OrgIndex tying each copy to its source entry.
    song.dHyphenArray = song.HyphenArray;
    for (std::size_t i = 0; i < song.dHyphenArray.size(); ++i)
      song.dHyphenArray[i].OrgIndex = static_cast<std::int32_t>(i);
    song.dHyphenArrayElements = song.HyphenArrayElements;
    song.dHyphenArray[5].TimePosition += 250;
    song.TextChanged = true;
    Lines lines = mode == emPlain ? SplitEditorLines(BuildPlainEditText(song, -1).Text)
                                  : BuildPositionEditText(song, -1).Lines;
    // Appending "x" makes the text differ from what was shown, so the save cannot take the
    // Unchanged path and must go through the parser.
    if (!asShown) lines.back() += "x";
    const Lines shown = lines;
    const int redrawn = hooks.LyricsRedrawn;
    ASSERT_TRUE(Save(mode, lines, asShown ? &shown : nullptr).Ok());
    // "two " keeps 1440 and TextChanged is cleared, so the stop found no pending taps. The
    // unchanged LyricsRedrawn count is taken as proof that nothing was written back.
    EXPECT_EQ(song.HyphenArray[5].SongPosition, 1440);
    EXPECT_EQ(song.HyphenArray[5].UndoSongPosition, 1440);
    EXPECT_FALSE(song.TextChanged);
    EXPECT_EQ(hooks.LyricsRedrawn, redrawn) << "nothing was written back";
  }
  // A save that stops leaves the taps to the transport's next stop.
  song.TextChanged = true;
  EXPECT_EQ(Save(emPositions, {"x", "y", "zzzzzzzzzzz zz"}).Status, TEditSaveStatus::InvalidPosition);
  EXPECT_TRUE(song.TextChanged);
}

struct PlainCase {
  const char* name;
  Lines lines;
  Entries expected;
};

TEST_F(EditTextTest, PlainAlignmentTable) {
  // Worked ticks, based on kSong. Insert: (960 + 1440) / 2 = 1200. Delete: "three" moves to (960 +
  // 2880) / 2 = 1920, its break to 1930. A changed run of two between 1440 and 2880 steps (2880 −
  // 1440) / 3 = 480, giving 1920 and 2400. Parked entries end at 7672 = kMax − 8, each earlier one
  // 4 ticks before. A leading tab widens "four" to five spaces.
  const PlainCase cases[] = {
      {"unchanged text through the parser", {"Title", "Artist", "one two three", "four five"}, kSong},
      {"insert: half-way between its neighbours",
       {"Title", "Artist", "one new two three", "four five"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"new ", 1200},
        {"two ", 1440}, {"three", 2100}, {"|", 2104}, {"four ", 2880}, {"five", 3360}}},
      {"delete: the syllable after the gap moves half-way, its break 10 after it",
       {"Title", "Artist", "one three", "four five"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"three", 1920},
        {"|", 1930}, {"four ", 2880}, {"five", 3360}}},
      {"a changed run of two is spread, the break 4 after it",
       {"Title", "Artist", "one two three new", "four five"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two ", 1440},
        {"three ", 1920}, {"new", 2400}, {"|", 2404}, {"four ", 2880}, {"five", 3360}}},
      {"six changed entries are parked and the rest packed behind them",
       {"Title", "Artist", "a b c d e f", "four five"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"a ", 7640}, {"b ", 7644},
        {"c ", 7648}, {"d ", 7652}, {"e ", 7656}, {"f", 7660}, {"|", 7664}, {"four ", 7668},
        {"five", 7672}}},
      {"appended lines are parked, nothing else moves",
       {"Title", "Artist", "one two three", "four five", "six"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two ", 1440},
        {"three", 2100}, {"|", 2104}, {"four ", 2880}, {"five", 3360}, {"|", 7668}, {"six", 7672}}},
      {"a single change with no entry after it keeps its parking place",
       {"Title", "Artist", "one two three", "five"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two ", 1440},
        {"three", 2100}, {"|", 2104}, {"five", 7672}}},
      {"same count: positions are copied one to one",
       {"Title", "Artist", "one two three", "four fivex"},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two ", 1440},
        {"three", 2100}, {"|", 2104}, {"four ", 2880}, {"fivex", 3360}}},
      {"blank runs become one blank line; tabs stop every five characters",
       {"", " ", "Title", "Artist", "one two three", "", "  ", "", "\tfour five", ""},
       {{"Title", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two ", 1440},
        {"three", 2100}, {"|", 2104}, {"|", 7664}, {"     four ", 7668}, {"five", 7672}}},
  };
  // Each case restarts from kSong, so no case sees an earlier case's result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEntries(song, kSong);
    const auto r = Save(emPlain, c.lines);
    ASSERT_EQ(r.Status, TEditSaveStatus::Saved);
    EXPECT_EQ(Got(song), c.expected);
  }
}

// "a--b": the first hyphen splits and the second stays on the next syllable. Extra spaces move to
// the start of the next word. A run of four hyphens stays one syllable, while five get a trailing
// space. Tabs pad to the next multiple of five: "x\ty" leaves three spaces before y. "_" reads as
// a space and "=" as a hyphen.
TEST_F(EditTextTest, PlainSyllableSplitting) {
  const std::pair<const char*, Lines> cases[] = {
      {"Hel-lo world", {"Hel", "lo ", "world"}},
      {"a--b", {"a", "-b"}},
      {"word   next", {"word ", "  next"}},
      {"----", {"----"}},
      {"---- word", {"---- ", "word"}},
      {"-----", {"----- "}},
      {"x\ty", {"x ", "   y"}},
      {"1234\tz", {"1234 ", "z"}},
      {"it\xE2\x80\x99s don\xC2\xB4t", {"it's ", "don't"}},
      {"a_b=c d", {"a b-c ", "d"}},
      {"no\xC2\xA0" "break", {"no\xC2\xA0" "break"}},
      {"\xE2\x9C\x93 \xE2\x82\xAC", {"? ", "\xE2\x82\xAC"}},
  };
  for (const auto& [line, syllables] : cases) {
    SCOPED_TRACE(line);
    const auto parse = ParseEditorText(song, emPlain, {"T", "A", line});
    ASSERT_TRUE(parse.Ok);
    Lines got;
    // Entries 0 to 3 are the title, artist and their breaks, and the last entry is left out, so
    // only the syllables of the third line are compared.
    for (std::size_t i = 4; i + 1 < parse.Hyphens.size(); ++i) got.push_back(parse.Hyphens[i].Text);
    EXPECT_EQ(got, syllables);
  }
}

TEST_F(EditTextTest, HeaderEditsKeepTheLyricsInPlace) {
  const Entries twoLineSong = {{"Ti", 108}, {"tle", 110}, {"|", 112}, {"Artist", 116}, {"|", 120},
                               {"one ", 960}, {"two", 1440}, {"|", 1444}, {"three", 1920}};
  // Lyrics without a title line: the plain form shows the first lyric line
  // where the title belongs.
  const Entries untitled = {{"Can", 960}, {"do ", 1200}, {"pen", 1440}, {"|", 1444}, {"ne", 1920},
                            {"gra", 2160}, {"|", 2164}, {"one ", 2880}, {"two", 3360}, {"|", 3364},
                            {"three", 3840}};
  // In "an artist line added", "Me" takes the artist slot at 116, so the old artist line is pushed
  // to 124 with its break at 128. With untitled lyrics, the first edited line becomes the title at
  // 108 and the second the artist at 116. Parked lyrics step back from 7672 by 4 ticks.
  const std::tuple<const char*, Entries, Lines, Entries> cases[] = {
      {"a title of two syllables joined", twoLineSong, {"Ti-tle", "Artist", "one two", "three"},
       {{"Ti-tle", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"one ", 960}, {"two", 1440},
        {"|", 1444}, {"three", 1920}}},
      {"an artist line added", twoLineSong, {"Ti-tle", "Me", "Artist", "one two", "three"},
       // The old artist line, now sung, keeps its ticks as far as the order allows.
       {{"Ti-tle", 108}, {"|", 112}, {"Me", 116}, {"|", 120}, {"Artist", 124}, {"|", 128},
        {"one ", 960}, {"two", 1440}, {"|", 1444}, {"three", 1920}}},
      {"a letter added to the first line of untitled lyrics", untitled,
       {"Can-do pen!", "ne-gra", "one two", "three"},
       {{"Can-do pen!", 108}, {"|", 112}, {"ne-gra", 116}, {"|", 120}, {"one ", 2880}, {"two", 3360},
        {"|", 3364}, {"three", 3840}}},
      {"title and artist lines put in front of untitled lyrics", untitled,
       {"Song", "Singer", "Can-do pen", "ne-gra", "one two", "three"},
       {{"Song", 108}, {"|", 112}, {"Singer", 116}, {"|", 120}, {"Can", 960}, {"do ", 1200},
        {"pen", 1440}, {"|", 1444}, {"ne", 1920}, {"gra", 2160}, {"|", 2164}, {"one ", 2880},
        {"two", 3360}, {"|", 3364}, {"three", 3840}}},
      {"six or more changed lyric entries after a header change stay parked",
       twoLineSong, {"Ti-tle", "Artist", "a b c d e f", "one two", "three"},
       {{"Ti-tle", 108}, {"|", 112}, {"Artist", 116}, {"|", 120}, {"a ", 7632}, {"b ", 7636},
        {"c ", 7640}, {"d ", 7644}, {"e ", 7648}, {"f", 7652}, {"|", 7656}, {"one ", 7660},
        {"two", 7664}, {"|", 7668}, {"three", 7672}}},
  };
  for (const auto& [name, before, lines, expected] : cases) {
    SCOPED_TRACE(name);
    SetEntries(song, before);
    ASSERT_EQ(Save(emPlain, lines).Status, TEditSaveStatus::Saved);
    EXPECT_EQ(Got(song), expected);
  }
}

TEST_F(EditTextTest, AnInsertIntoAListEndingInALineBreakKeepsTheOthersInPlace) {
  Entries withBreak = kSong;
  // A break at 3364 closes the list. After the insert it is gone, while every other entry keeps
  // its tick and "new" lands half-way at 1200.
  withBreak.emplace_back("|", 3364);
  SetEntries(song, withBreak);
  Save(emPlain, {"Title", "Artist", "one new two three", "four five"});
  const Entries expected = {{"Title", 108}, {"|", 112},     {"Artist", 116}, {"|", 120},
                            {"one ", 960},  {"new ", 1200}, {"two ", 1440},  {"three", 2100},
                            {"|", 2104},    {"four ", 2880}, {"five", 3360}};
  EXPECT_EQ(Got(song), expected);
}

TEST_F(EditTextTest, ANoBreakSpaceStaysInsideItsSyllable) {
  SetEntries(song, {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"no\xC2\xA0way ", 960}, {"out", 1440}});
  const Lines lines = SplitEditorLines(BuildPlainEditText(song, -1).Text);
  // The no-break space stays inside the word in the plain form. After the save the syllable still
  // holds it and keeps its tick of 960.
  EXPECT_EQ(lines[2], "no\xC2\xA0way out");
  Save(emPlain, lines);
  EXPECT_EQ(song.HyphenArray[4].Text, "no\xC2\xA0way ");
  EXPECT_EQ(song.HyphenArray[4].SongPosition, 960);
}

TEST_F(EditTextTest, RulesQuestionComesOnceAndANoChangesNothing) {
  querry = true;
  answer = false;
  const Lines text = {"Title", "Artist", "one two three x", "four five"};
  // A declined question gives RulesDeclined before anything else happens: one question, no stop,
  // no redraw, kSong intact.
  auto r = Save(emPlain, text);
  EXPECT_EQ(r.Status, TEditSaveStatus::RulesDeclined);
  EXPECT_EQ(asked, 1);
  ExpectUnchanged();
  answer = true;
  r = Save(emPlain, text);
  EXPECT_EQ(r.Status, TEditSaveStatus::Saved);
  EXPECT_TRUE(r.RulesAnswered);
  // Position texts are never questioned.
  querry = true;
  Save(emPositions, BuildPositionEditText(song, -1).Lines);
  // The position save adds no question: asked stays at the 2 counted by the two plain saves.
  EXPECT_EQ(asked, 2);
}

TEST_F(EditTextTest, SaveTimesWritesUndoAndClosingBreakAndWarnsOfLineWiseLyrics) {
  // One syllable per lyric line gives Title, break, Artist, break, one, break, two: 7 entries,
  // with the closing break stored at index 7, past the count.
  Save(emPlain, {"Title", "Artist", "one", "two"});
  ASSERT_EQ(song.HyphenArrayElements, 7);
  const THyphens& closing = song.HyphenArray[7];
  EXPECT_EQ(closing.Text, "\r");
  EXPECT_EQ(closing.SongPosition, kMax + 100000);
  // The loop runs to index 7, so the closing break also gets its undo position, time and MTC.
  for (std::size_t i = 0; i <= 7; ++i) {
    const THyphens& h = song.HyphenArray[i];
    EXPECT_EQ(h.UndoSongPosition, h.SongPosition);
    EXPECT_EQ(h.TimePosition, SongPositionToTime(song, h.SongPosition));
    EXPECT_EQ(h.MTC, SongPositionToMTC(song, h.SongPosition));
  }
  EXPECT_TRUE(song.LyricsOnlyLines);
  ASSERT_EQ(hooks.Messages.size(), 1u);
  // Only lyric lines of a single syllable each set LyricsOnlyLines. The save then shows exactly
  // one message and makes one selection.
  EXPECT_EQ(hooks.Messages[0].rfind("The Lyrics in this midifile are synchronized line wise!", 0), 0u);
  EXPECT_EQ(hooks.Selections.size(), 1u);

  // Two syllables on one lyric line clear the flag, and no further message is shown.
  Save(emPlain, {"Title", "Artist", "one two"});
  EXPECT_FALSE(song.LyricsOnlyLines);
  EXPECT_EQ(hooks.Messages.size(), 1u);
}

// ---------------------------------------------------------------- position save

TEST_F(EditTextTest, PositionTextTable) {
  const std::string nl = " ***_Neue_Zeile_***";
  // Case 1: of three breaks in a row, two stay (1920 and 1924), and the break at the end goes. "lo
  // " before a break loses its space, and "x=y_z" reads as "x-y z ". Case 2: "c" lies before "b",
  // so it is placed 4 ticks after b (964). Without a title line, T stays at tick 0.
  const std::pair<const char*, std::pair<Lines, Entries>> cases[] = {
      {"three breaks in a row keep two, a trailing break goes, ---- gets its space",
       {{"001.01.108 T", "001.01.112" + nl, "001.01.116 A", "001.01.120" + nl, "001.03.000 Hel-",
         "001.04.000 lo ", "002.01.000" + nl, "002.01.004" + nl, "002.01.008" + nl, "002.02.000 ----",
         "002.03.000 x=y_z", "003.01.000" + nl},
        {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"Hel", 960}, {"lo", 1440}, {"|", 1920},
         {"|", 1924}, {"---- ", 2400}, {"x-y z ", 2880}}}},
      {"blank lines and empty syllable lines go; order rule; no title line, no title tick",
       {{"001.01.000 T", "001.01.000 A", "", "001.02.000    ", "001.03.000 b ", "001.02.000 c"},
        {{"T ", 0}, {"A ", 0}, {"b ", 960}, {"c ", 964}}}},
      {"a sung first syllable keeps its position",
       {{"001.03.000 Hel-", "001.04.000 lo ", "002.01.000" + nl, "002.02.000 x"},
        {{"Hel", 960}, {"lo", 1440}, {"|", 1920}, {"x ", 2400}}}},
      {"a title line without text gives an empty entry",
       {{"001.01.108 ", "001.01.112" + nl, "001.03.000 x"}, {{"", 108}, {"|", 112}, {"x ", 960}}}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    SetEntries(song, kSong);
    const auto r = Save(emPositions, c.first);
    ASSERT_EQ(r.Status, TEditSaveStatus::Saved);
    EXPECT_EQ(Got(song), c.second);
  }
}

TEST_F(EditTextTest, InvalidPositionTextNamesTheLineOfTheCleanedText) {
  const Lines text = {"001.01.108 Title", "001.01.112 ***_Neue_Zeile_***", "", "  ", "001.0x.000 one",
                      "001.03.000 two"};
  const auto r = Save(emPositions, text);
  EXPECT_EQ(r.Status, TEditSaveStatus::InvalidPosition);
  EXPECT_EQ(r.Message, "The MTC entry in line 3 is invalid!\rPlease correct...");
  EXPECT_TRUE(r.LinesChanged);
  EXPECT_EQ(r.Lines.size(), 4u);
  ExpectUnchanged();

  song.Settings.CurrLanguage = "Deutsch";
  EXPECT_EQ(Save(emPositions, {"x", "y", "zzzzzzzzzzz zz"}).Message,
            "Die MTC Angabe in Zeile 1 ist falsch!\rBitte korigieren...");
}

TEST_F(EditTextTest, PositionTextsReadBackInWideMetresAndLongSongs) {
  // 2/2 at 96 ticks: ticks run up to 191 within a beat.
  SetSong(song, 96, 96 * 4 * 20, 2, 2);
  // In 2/2 at 96 ticks, a beat holds 192 ticks and a measure 384. "one" at 384 + 150 reads as
  // measure 2, beat 1, tick 150, and "two" lies at beat 2, tick 191, the last tick of the beat.
  const Entries halfNotes = {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"one ", 384 + 150},
                             {"two", 384 + 192 + 191}, {"|", 384 + 192 + 195}, {"three", 1536}};
  SetEntries(song, halfNotes);
  auto lines = BuildPositionEditText(song, -1).Lines;
  EXPECT_EQ(lines[4], "002.01.150 one ");
  Save(emPositions, lines);
  EXPECT_EQ(Got(song), halfNotes);

  // More than 999 measures: four measure digits.
  SetSong(song, 480, 480 * 4 * 1200);
  // 480 × 4 × 1100 ticks is the start of measure 1101, so the prefix takes four measure digits and
  // still reads back to the same tick.
  const Entries late = {{"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"late ", 480 * 4 * 1100 + 7}};
  SetEntries(song, late);
  lines = BuildPositionEditText(song, -1).Lines;
  EXPECT_EQ(lines[4], "1101.01.007 late ");
  Save(emPositions, lines);
  EXPECT_EQ(Got(song), late);
}

// ---------------------------------------------------------------- crafted input

TEST_F(EditTextTest, CraftedTextsLeaveTheSongUnchangedOrConsistent) {
  // word leaves 100 bytes below the size limit, while many holds a million "a-" pairs. Each case
  // must either be refused with kSong intact or leave a sorted list closed by the break at kMax +
  // 100000.
  const std::string word(kMaxEditorTextBytes - 100, 'w');
  std::string many;
  for (int i = 0; i < 1000000; ++i) many += "a-";
  const std::pair<const char*, std::pair<int, Lines>> cases[] = {
      {"empty", {emPlain, {}}},
      {"blank only", {emPlain, {"", "  ", " ", ""}}},
      {"one line", {emPlain, {"", "Title", ""}}},
      {"positions cleaned to nothing", {emPositions, {"001.01.000 ***_Neue_Zeile_***", " ", ""}}},
      {"positions cleaned to one line", {emPositions, {"001.01.000 T", "", " "}}},
      {"10^6 syllables", {emPlain, {"T", "A", many}}},
      {"a word of nearly 1 MiB", {emPlain, {"T", "A", word}}},
      {"beyond 1 MiB", {emPlain, {"T", "A", word + std::string(200, 'x')}}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    SetEntries(song, kSong);
    const auto r = Save(c.first, c.second);
    if (!r.Ok()) {
      EXPECT_EQ(Got(song), kSong);
      continue;
    }
    const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
    // After a save the vector holds one entry more than the count, the closing break checked
    // below.
    ASSERT_EQ(song.HyphenArray.size(), n + 1);
    for (std::size_t i = 1; i < n; ++i)
      ASSERT_GE(song.HyphenArray[i].SongPosition, song.HyphenArray[i - 1].SongPosition) << i;
    EXPECT_EQ(song.HyphenArray[n].SongPosition, kMax + 100000);
  }
  SetEntries(song, kSong);
  EXPECT_EQ(Save(emPlain, {"T", "A", word + std::string(200, 'x')}).Message,
            "The text is too long (more than 1 MiB)!");
  EXPECT_EQ(Save(emPositions, {"001.01.000 T", "", " "}).Status, TEditSaveStatus::Saved);
  // A position text cleaned down to one line still saves, as a single syllable "T " at tick 0.
  EXPECT_EQ(Got(song), (Entries{{"T ", 0}}));
}

TEST_F(EditTextTest, PositionsAtTheTopOfThe32BitRangeSaturate) {
  // 65535 ticks per quarter: a measure of 262140 ticks, so a short position
  // text reaches the top of the range.
  SetSong(song, 65535, 65535 * 16);
  const auto top = MTCToSongPosition(song, "8193.1.32767");
  ASSERT_TRUE(top.has_value());
  EXPECT_GT(*top, std::numeric_limits<std::int32_t>::max() - 8);
  const Lines text = {"001.01.00000 T", "8193.1.32767 a", "8193.1.32767 b", "001.01.00000 c"};
  // Far past the song's end: refused.
  SetEntries(song, {{"T", 108}, {"x", 0}});
  EXPECT_EQ(Save(emPositions, text).InvalidLine, 2);
  // Where a crafted file left a syllable already, the position stands.
  SetEntries(song, {{"T", 108}, {"x", *top}});
  ASSERT_EQ(Save(emPositions, text).Status, TEditSaveStatus::Saved);
  // "c" comes before "b" in time, so the order rule places it 4 ticks after b. That sum would pass
  // the int32 maximum and is expected to stop there.
  const std::int32_t expectC =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{*top} + 4, std::numeric_limits<std::int32_t>::max()));
  EXPECT_EQ(Got(song), (Entries{{"T ", 0}, {"a ", *top}, {"b ", *top}, {"c ", expectC}}));
  // The closing break lies 100000 ticks after this song's end of 65535 × 16 ticks.
  EXPECT_EQ(song.HyphenArray[4].SongPosition, 65535 * 16 + 100000);
}

TEST_F(EditTextTest, PositionLinesThatLoseTheirSyllableAreRefusedWithTheirLineNumber) {
  // The ten lines of kSong: each case changes one line, or appends one, and expects the refusal to
  // name that line, counted from 1.
  const Lines shown = BuildPositionEditText(song, -1).Lines;
  ASSERT_EQ(shown.size(), 10u);
  ASSERT_EQ(shown[4], "001.03.000 one ");
  struct Case {
    const char* name;
    std::size_t line;  // 0-based; past the end: appended
    std::string text;
  };
  const Case cases[] = {
      {"a prefix that is no position", 4, "abc one "},
      {"no prefix at all", 4, "one "},
      {"only a mistyped prefix", 5, "001.04.0x0"},
      {"a line break with a mistyped prefix", 7, "002.0x.184 ***_Neue_Zeile_***"},
      {"far past the song's end", 4, "099.01.000 one "},
      {"one tick past the song's end", 9, "005.01.001 five"},
      {"garbage after the last line", 10, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines text = shown;
    if (c.line < text.size())
      text[c.line] = c.text;
    else
      text.push_back(c.text);
    const auto r = Save(emPositions, text);
    EXPECT_EQ(r.Status, TEditSaveStatus::InvalidPosition);
    EXPECT_EQ(r.InvalidLine, static_cast<std::int32_t>(c.line) + 1);
    EXPECT_EQ(r.Message, InvalidPositionMessage(static_cast<std::int32_t>(c.line) + 1, false));
    ExpectUnchanged();
  }
  song.Settings.CurrLanguage = "Deutsch";
  Lines text = shown;
  text[4] = "abc one ";
  EXPECT_EQ(Save(emPositions, text).Message, "Die MTC Angabe in Zeile 5 ist falsch!\rBitte korigieren...");
  ExpectUnchanged();

  // A syllable moved to the song's very end is no mistake.
  text = shown;
  // Exactly at kMax, 005.01.000 is accepted, and the other syllables keep their ticks.
  text[9] = "005.01.000 five";
  ASSERT_EQ(Save(emPositions, text).Status, TEditSaveStatus::Saved);
  EXPECT_EQ(Got(song).back(), (std::pair<std::string, std::int32_t>{"five ", kMax}));
  EXPECT_EQ(Got(song)[4], (std::pair<std::string, std::int32_t>{"one ", 960}));
}

TEST(EditTextLines, SplitsAtEveryKindOfLineEnd) {
  // CRLF counts as one line end, as do a bare CR, a bare LF and the three-byte separator before
  // "e". A final line end adds no empty line.
  EXPECT_EQ(SplitEditorLines("a\r\nb\rc\nd\xE2\x80\xA8" "e\n"), (Lines{"a", "b", "c", "d", "e"}));
  // Leading empty lines are kept, while an empty text gives no lines at all.
  EXPECT_EQ(SplitEditorLines("\n\nx"), (Lines{"", "", "x"}));
  EXPECT_TRUE(SplitEditorLines("").empty());
}

}  // namespace
}  // namespace lyrivo

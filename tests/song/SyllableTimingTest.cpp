/*
 * Tests the commands that move lyric syllables in time: assigning them to melody notes, hiding and
 * restoring a note, quantizing to a grid with undo, shifting by milliseconds, deleting all lyrics,
 * and writing tapped times back. Each test uses MakeSong to build a three-track standard MIDI file
 * in memory with a conductor, a melody on channel 0 and lyrics. It opens the file through the
 * fixture, calls one command and compares the syllable ticks in song.HyphenArray with an expected
 * list. ExpectConsistent checks what every command must leave behind: ticks in order and inside
 * the song, position text and milliseconds recomputed from each tick, and lyric events that match
 * the list. Two corpus tests run quantize and move over real files and check order, grid, parking
 * and undo there.
 */
#include "song/SyllableTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/SmfBuilder.h"
#include "support/Syllables.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

using test::SmfBuilder;
using test::SmfTrack;
using Lyrics = std::vector<std::pair<std::string, std::uint32_t>>;

// A song of melody notes on channel 0 (each a quarter long or up to the next
// one), lyric events at the ticks given, and a last event at `end`.
// `tempi` are (tick, microseconds per quarter) in tick order.
test::Bytes MakeSong(const std::vector<std::uint32_t>& notes, const Lyrics& lyrics, std::uint32_t end,
                     std::uint16_t division = 480,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& tempi = {{0, 500000}}) {
  // Every track is closed at `end`, so the song lasts up to that tick.
  SmfTrack conductor;
  conductor.TimeSig(0, 4, 2);
  std::uint32_t at = 0;
  for (const auto& [tick, tempo] : tempi) {
    // Each event's delta is its tick minus the tick of the event before it, which `at` holds. This
    // is why the lists must come in tick order.
    conductor.Tempo(tick - at, tempo);
    at = tick;
  }
  conductor.End(end - at);
  SmfTrack melody;
  at = 0;
  for (std::uint32_t tick : notes) {
    melody.NoteOn(tick - at, 0, 60, 100).NoteOff(0, 0, 60);
    at = tick;
  }
  // A velocity-0 note-on at `end` carries the melody track to the song's last tick.
  melody.NoteOn(end - at, 0, 48, 0).End();
  SmfTrack words;
  at = 0;
  for (const auto& [text, tick] : lyrics) {
    // Syllables and line breaks ("\r") both become lyric events, and several may share one tick
    // with delta 0.
    words.Lyric(tick - at, text);
    at = tick;
  }
  words.End(end - at);
  // A format 1 file with the given ticks per quarter; the lyrics track is added last, which Events
  // relies on.
  return SmfBuilder(1, division).Track(conductor).Track(melody).Track(words).Build();
}

// Title, artist and their line breaks, then syllables 10 ticks apart from 2000.
Lyrics WithHeader(const std::vector<std::string>& body) {
  // All header entries sit at tick 0 in the file; the expected lists show the commands giving them
  // ticks 108, 112, 120 and 124.
  Lyrics out = {{"Title", 0}, {"\r", 0}, {"Artist", 0}, {"\r", 0}};
  std::uint32_t tick = 2000;
  // Because of the pre-increment, the first body syllable lands at 2010 and the next at 2020.
  for (const auto& s : body) out.push_back({s, tick += 10});
  return out;
}

// Fixture holding one opened song with its hook recorder and voice-name source; the helpers read
// and write the syllable list directly.
class SyllableTiming : public ::testing::Test {
 protected:
  void Open(const test::Bytes& bytes) {
    const auto result = OpenSongData(song, "song.mid", AByte(bytes.begin(), bytes.end()), voices, hooks);
    ASSERT_TRUE(result.Loaded) << result.Error;
    // Zeroed after loading, so a test counts only the redraws of the command it calls. On failure
    // the ASSERT above leaves only this helper, and the test goes on.
    hooks.LyricsRedrawn = 0;
  }
  // Reads SongPosition of the counted entries only, since HyphenArray can hold entries past
  // HyphenArrayElements.
  std::vector<std::int32_t> Ticks() const {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i)
      out.push_back(song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
    return out;
  }
  // What a plain layout leaves in the display list.
  void CopyToDisplay() {
    song.dHyphenArrayElements = song.HyphenArrayElements;
    song.dHyphenArray = song.HyphenArray;
    // Each display entry points back to the list entry at its own index, as if layout had split
    // nothing.
    for (std::int32_t i = 0; i < song.dHyphenArrayElements; ++i)
      song.dHyphenArray[static_cast<std::size_t>(i)].OrgIndex = i;
  }
  void SetTicks(const std::vector<std::int32_t>& ticks) {
    // Writes ticks only. TimePosition and MTC stay as they were until a command recomputes them,
    // which ExpectConsistent then checks.
    for (std::size_t i = 0; i < ticks.size(); ++i) song.HyphenArray[i].SongPosition = ticks[i];
  }
  // The lyric events of the lyrics track as (text, tick), the hidden
  // copyright notice left out.
  std::vector<test::SyllableAt> Events() const {
    std::vector<test::SyllableAt> out;
    // Lyric meta events (type 5) of the last track, in track order.
    for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
      if (e->MType == 5 && !e->Hidden) out.push_back({test::ShowSyllable(e->Meta), e->Position});
    return out;
  }
  // Order, song end, and every event, text and time in step with the list.
  void ExpectConsistent() const {
    const auto ticks = Ticks();
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i], 0) << i;
      EXPECT_LE(ticks[i], song.MaxSongPosition) << i;
      if (i > 0) {
        EXPECT_GE(ticks[i], ticks[i - 1]) << i;
      }
      const THyphens& h = song.HyphenArray[i];
      // Position text and milliseconds must come from the final tick and must not be left over
      // from before the command.
      EXPECT_EQ(h.MTC, SongPositionToMTC(song, h.SongPosition)) << i;
      EXPECT_EQ(h.TimePosition, SongPositionToTime(song, h.SongPosition)) << i;
    }
    // The text and tick of each visible lyric event must match the list, so a command that moves a
    // syllable must move its event too.
    EXPECT_EQ(Events(), test::Syllables(song));
  }

  TSongStore song;
  // Counts the LyricsRedrawn calls that the commands make.
  test::RecordingHooks hooks;
  test::FakeVoiceNames voices;
};

// ------------------------------------------------------------------ assign

struct AssignCase {
  const char* name;
  // Melody note ticks in ascending order; a tick given twice makes two notes on it.
  std::vector<std::uint32_t> notes;
  // Lyric texts with their ticks in the file, before assignment.
  Lyrics lyrics;
  std::vector<std::int32_t> expected;  // empty: nothing is assigned
};

const std::uint32_t kEnd = 4000;
// One note sits at tick 0 and two at 960. Assignment skips the first and takes 960 once, which
// leaves 480, 960, 1440, 1920, 2400, 2880, 3360 and 3840 to take.
const std::vector<std::uint32_t> kTenNotes = {0, 480, 960, 960, 1440, 1920, 2400, 2880, 3360, 3840};

// Parameterized over AssignCase; each instance is named after its name field.
class Assign : public SyllableTiming, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(Assign, PutsSyllablesOnLaterNotesInOrder) {
  const AssignCase& c = GetParam();
  Open(MakeSong(c.notes, c.lyrics, kEnd));
  const auto before = Ticks();
  const bool done = AssignHyphensToNotes(song, hooks);
  // Expected failure: the list and the redraw count must both stay as they were.
  if (c.expected.empty()) {
    EXPECT_FALSE(done);
    EXPECT_EQ(Ticks(), before);
    EXPECT_EQ(hooks.LyricsRedrawn, 0);
    return;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(Ticks(), c.expected);
  EXPECT_EQ(hooks.LyricsRedrawn, 1);
  // Assignment also sets the quantize undo baseline to the assigned ticks.
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i)
    EXPECT_EQ(song.HyphenArray[static_cast<std::size_t>(i)].UndoSongPosition, c.expected[static_cast<std::size_t>(i)]);
  ExpectConsistent();
}

// Parked syllables are written as offsets below kEnd, the song's last tick: kPark - 8 is 3992.
const std::int32_t kPark = static_cast<std::int32_t>(kEnd);

// In CountInBeforeOneBreak "a" takes 480 and "b" the note at 960, while the count-in and its break
// go 8 and 4 ticks before "b", at 952 and 956. In CountInCrowdedByItsPredecessor that chain would
// start at 944, before "a" on 480, so the count-in, the breaks and "b" each follow 4 ticks later,
// from 484 to 500. In NextNoteNearerThanTheLineBreak the break lands on 484, after the note at
// 482, so "b" follows at 488. With seven notes nothing is assigned; MelodyUsedUp shows that eight
// are enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, Assign,
    ::testing::Values(
        // The note at 0 is never taken; of two notes on 960 only the first;
        // "----" and line breaks follow 4 ticks after their predecessor.
        AssignCase{"NotesOnOneTickAndAtZero", kTenNotes,
                   WithHeader({"a", "b", "c", "\r", "----", "d", "e"}),
                   {108, 112, 120, 124, 480, 960, 1440, 1444, 1448, 1920, 2400}},
        AssignCase{"CountInBeforeNoBreak", kTenNotes, WithHeader({"a", "1_Takt", "b"}),
                   {108, 112, 120, 124, 480, 956, 960}},
        AssignCase{"CountInBeforeOneBreak", kTenNotes, WithHeader({"a", "2_takt", "\r", "b"}),
                   {108, 112, 120, 124, 480, 952, 956, 960}},
        AssignCase{"CountInBeforeTwoBreaks", kTenNotes, WithHeader({"a", "_TAKT", "\r", "\r", "b"}),
                   {108, 112, 120, 124, 480, 948, 952, 956, 960}},
        AssignCase{"CountInBeforeThreeBreaks", kTenNotes,
                   WithHeader({"a", "_takt", "\r", "\r", "\r", "b"}),
                   {108, 112, 120, 124, 480, 944, 948, 952, 956, 960}},
        // A count-in too close to what comes before stays after it.
        AssignCase{"CountInCrowdedByItsPredecessor", {0, 480, 482, 960, 1440, 1920, 2400, 2880, 3360},
                   WithHeader({"a", "_takt", "\r", "\r", "\r", "b"}),
                   {108, 112, 120, 124, 480, 484, 488, 492, 496, 500}},
        AssignCase{"CountInAsLastSyllable", kTenNotes, WithHeader({"a", "_takt"}),
                   {108, 112, 120, 124, 480, kPark - 4}},
        // The first note lies before the header's end: the syllable follows it.
        AssignCase{"FirstNoteInsideTheHeader", {96, 480, 960, 1440, 1920, 2400, 2880, 3360},
                   WithHeader({"a", "b", "\r", "c"}), {108, 112, 120, 124, 128, 480, 484, 960}},
        // A line break 4 ticks after its syllable; the next note is nearer.
        AssignCase{"NextNoteNearerThanTheLineBreak", {480, 482, 960, 1440, 1920, 2400, 2880, 3360},
                   WithHeader({"a", "\r", "b"}), {108, 112, 120, 124, 480, 484, 488}},
        AssignCase{"MelodyUsedUp", {480, 960, 1440, 1920, 2400, 2880, 3360, 3840},
                   WithHeader({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
                   {108, 112, 120, 124, 480, 960, 1440, 1920, 2400, 2880, 3360, 3840, kPark - 12, kPark - 8}},
        // The parking place lies before the last note used: order wins.
        AssignCase{"ParkingBeforeTheLastUsedNote", {480, 960, 1440, 1920, 2400, 2880, 3360, 3998},
                   WithHeader({"a", "b", "c", "d", "e", "f", "g", "h", "i"}),
                   {108, 112, 120, 124, 480, 960, 1440, 1920, 2400, 2880, 3360, kPark - 12, kPark - 8}},
        AssignCase{"HeaderWithOneLineBreak", kTenNotes,
                   Lyrics{{"Title", 0}, {"\r", 0}, {"a", 600}, {"b", 700}, {"c", 800}},
                   {108, 112, 120, 124, 128}},
        // No title line: the first count-in is no header. The second would
        // go to 2 - 4: it stays at or after tick 0 and in order.
        AssignCase{"CountInAtEntryZero", {2, 480, 960, 1440, 1920, 2400, 2880, 3360},
                   Lyrics{{"_takt", 0}, {"_takt", 10}, {"a", 20}, {"b", 30}, {"c", 40}, {"d", 50}},
                   {6, 10, 14, 480, 960, 1440}},
        // Lyrics without a title line have no header: the first syllable
        // takes the first note like the others.
        AssignCase{"NoTitleLine", kTenNotes,
                   Lyrics{{"a", 500}, {"b", 600}, {"\r", 700}, {"c", 800}, {"d", 900}},
                   {480, 960, 964, 1440, 1920}},
        AssignCase{"UnderTenMelodyEvents", {480, 960, 1440, 1920, 2400, 2880, 3360},
                   WithHeader({"a", "b"}), {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SyllableTiming, HideNoteSkipsTheNextNoteAndUndoBringsItBack) {
  Open(MakeSong({480, 960, 1440, 1920, 2400, 2880, 3360, 3840}, WithHeader({"a", "b", "c"}), kEnd));
  ASSERT_TRUE(AssignHyphensToNotes(song, hooks));
  const auto assigned = Ticks();
  // 1000 ms at 120 bpm and 480 ticks per quarter is tick 960.
  ASSERT_TRUE(HideNoteAt(song, hooks, 1000));
  ASSERT_NE(song.LastHiddenNote, nullptr);
  EXPECT_EQ(song.LastHiddenNote->Position, 960);
  // With the note at 960 skipped, "b" moves on to 1440 and "c" to 1920.
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 480, 1440, 1920}));
  ExpectConsistent();
  // Undo restores the earlier assignment exactly. Only one hidden note is kept, so a second undo
  // fails.
  ASSERT_TRUE(UndoHideNote(song, hooks));
  EXPECT_EQ(song.LastHiddenNote, nullptr);
  EXPECT_EQ(Ticks(), assigned);
  EXPECT_FALSE(UndoHideNote(song, hooks));
  // After the last note (tick 3840, 4000 ms) nothing is hidden.
  EXPECT_FALSE(HideNoteAt(song, hooks, 4100));
  EXPECT_EQ(song.LastHiddenNote, nullptr);
}

TEST_F(SyllableTiming, ANewMelodyChannelDropsTheHiddenNote) {
  Open(MakeSong({480, 960, 1440, 1920, 2400, 2880, 3360, 3840}, WithHeader({"a", "b", "c"}), kEnd));
  ASSERT_TRUE(HideNoteAt(song, hooks, 0));
  // With UpdateMelodyTrack set, the next assignment forgets the hidden note, and the three
  // syllables land on 480, 960 and 1440 again.
  song.UpdateMelodyTrack = true;
  ASSERT_TRUE(AssignHyphensToNotes(song, hooks));
  EXPECT_EQ(song.LastHiddenNote, nullptr);
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 480, 960, 1440}));
}

// ------------------------------------------------------------------ quantize

struct QuantizeCase {
  const char* name;
  std::uint16_t division;
  // Grid choice, going by the case names: 0 means quarters, 2 eighth triplets, 3 sixteenths and
  // any other value eighths.
  int factor;
  // Ticks set before quantizing; undo must bring these back.
  std::vector<std::int32_t> before;
  std::vector<std::int32_t> after;
};

class Quantize : public SyllableTiming, public ::testing::WithParamInterface<QuantizeCase> {};

TEST_P(Quantize, SnapsToTheGridInOrderAndUndoRestores) {
  const QuantizeCase& c = GetParam();
  Lyrics lyrics = {{"T", 0}, {"\r", 0}, {"A", 0}, {"\r", 0}};
  // Adds "la" syllables after the header, with entry 5 a line break. All sit at tick 10 in the
  // file, since SetTicks then puts them where the case wants.
  for (std::size_t i = 4; i < c.before.size(); ++i) lyrics.push_back({i == 5 ? "\r" : "la", 10});
  // No melody notes; the song ends at tick 20000.
  Open(MakeSong({}, lyrics, 20000, c.division));
  SetTicks(c.before);
  ASSERT_TRUE(QuantizeLyrics(song, hooks, c.factor));
  EXPECT_EQ(Ticks(), c.after);
  ExpectConsistent();
  ASSERT_TRUE(UndoQuantizeLyrics(song, hooks));
  EXPECT_EQ(Ticks(), c.before);
  ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quantize,
    ::testing::Values(
        QuantizeCase{"HeaderOnQuarters", 480, 0, {108, 112, 116, 120, 500, 504}, {0, 4, 8, 12, 480, 484}},
        QuantizeCase{"EighthTriplets", 480, 2, {108, 112, 116, 120, 250, 330}, {160, 164, 168, 172, 320, 324}},
        QuantizeCase{"Sixteenths", 480, 3, {108, 112, 116, 124, 1000, 1010}, {120, 124, 128, 132, 960, 964}},
        QuantizeCase{"OtherFactorsAreEighths", 480, 7, {108, 112, 116, 120, 1000, 1300}, {0, 4, 8, 12, 960, 1200}},
        // 100 ticks per quarter: the triplet lines are 33 1/3 ticks apart,
        // so beats stay on beats far into the song.
        QuantizeCase{"TripletsOfAnUnevenGrid", 100, 2, {108, 112, 120, 124, 3001, 9990}, {100, 104, 133, 137, 3000, 10000}},
        // Rounding up past the song's end: parked before it.
        QuantizeCase{"RoundingPastTheEnd", 480, 0, {108, 112, 116, 120, 19990, 19995}, {0, 4, 8, 12, 19988, 19992}}),
    [](const auto& p) { return std::string(p.param.name); });

// At 3 ticks a quarter, sixteenths are 0.75 ticks apart, so quantizing refuses and redraws
// nothing.
TEST_F(SyllableTiming, QuantizeWithAGridBelowOneTickChangesNothing) {
  Open(MakeSong({}, WithHeader({"a", "b"}), kEnd, 3));
  const auto before = Ticks();
  EXPECT_FALSE(QuantizeLyrics(song, hooks, 3));
  EXPECT_EQ(Ticks(), before);
  EXPECT_EQ(hooks.LyricsRedrawn, 0);
  EXPECT_TRUE(QuantizeLyrics(song, hooks, 2));  // 3 / 3 = one tick
}

TEST_F(SyllableTiming, UndoQuantizeAfterAssignOrTappingChangesNothing) {
  Open(MakeSong(kTenNotes, WithHeader({"a", "b", "c"}), kEnd));
  ASSERT_TRUE(QuantizeLyrics(song, hooks, 3));
  // Assignment after a quantize makes the assigned ticks the new baseline, so the undo below keeps
  // them.
  ASSERT_TRUE(AssignHyphensToNotes(song, hooks));
  auto assigned = Ticks();
  ASSERT_TRUE(UndoQuantizeLyrics(song, hooks));
  EXPECT_EQ(Ticks(), assigned);

  ASSERT_TRUE(QuantizeLyrics(song, hooks, 0));
  CopyToDisplay();
  // Display entry 5 is "b", coming after the four header entries and "a".
  song.dHyphenArray[5].TimePosition = 1500;  // "b" tapped
  song.TextChanged = true;
  // Writing back the tap resets the baseline in the same way.
  ASSERT_TRUE(WriteBackTappedTimes(song, hooks));
  assigned = Ticks();
  ASSERT_TRUE(UndoQuantizeLyrics(song, hooks));
  EXPECT_EQ(Ticks(), assigned);
}

// ------------------------------------------------------------------ move

TEST_F(SyllableTiming, MoveShiftsEverythingFromEntryFourByTheTime) {
  Open(MakeSong({}, WithHeader({"a", "\r", "b"}), 10000));
  SetTicks({108, 112, 120, 124, 1000, 1004, 2000});
  const std::int32_t baseline = song.HyphenArray[4].UndoSongPosition;
  ASSERT_TRUE(MoveLyrics(song, hooks, 500));
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 1480, 1484, 2480}));
  ExpectConsistent();
  EXPECT_EQ(song.HyphenArray[4].UndoSongPosition, baseline) << "the quantize baseline stays";
  // Back past the start: everything below 0 goes to 0, then 4 apart after the header.
  ASSERT_TRUE(MoveLyrics(song, hooks, -3000));
  // 1000 minus 2880 ticks is below 0, so the moved entries are clamped to 0 and then follow the
  // header 4 apart.
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 128, 132, 136}));
  // Forward past the end: parked before it.
  SetTicks({108, 112, 120, 124, 8000, 8004, 9000});
  // 3000 ms is 2880 ticks, so 8000 would become 10880, past the end at 10000, and all three are
  // parked.
  ASSERT_TRUE(MoveLyrics(song, hooks, 3000));
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 10000 - 16, 10000 - 12, 10000 - 8}));
  ExpectConsistent();
}

TEST_F(SyllableTiming, MoveTakesEverySyllableAlongWhenTheSongHasNoTitleLine) {
  Open(MakeSong({}, Lyrics{{"a", 50}, {"b", 60}, {"c", 70}, {"d", 80}, {"e", 1000}}, 10000));
  // Without a title line the first entry keeps its tick from the file, 50, instead of a header
  // slot.
  ASSERT_EQ(Ticks()[0], 50);
  // 500 ms at 120 bpm and 480 ticks a quarter: 480 ticks, for the first
  // four sung syllables as for the rest.
  ASSERT_TRUE(MoveLyrics(song, hooks, 500));
  const auto moved = Ticks();
  EXPECT_EQ(std::vector<std::int32_t>(moved.begin(), moved.begin() + 5),
            (std::vector<std::int32_t>{530, 540, 550, 560, 1480}));
  ExpectConsistent();
}

TEST_F(SyllableTiming, MoveCarriesOnThroughEveryTempoZoneItCrosses) {
  // 120 bpm, then 60 bpm from tick 960, then 240 bpm from tick 1440.
  Open(MakeSong({}, WithHeader({"a", "b"}), 20000, 480, {{0, 500000}, {960, 1000000}, {1440, 250000}}));
  SetTicks({108, 112, 120, 124, 480, 3000});
  // Times before the move, so the shift can be checked in milliseconds rather than ticks.
  const std::int32_t a = SongPositionToTime(song, 480);
  const std::int32_t b = SongPositionToTime(song, 3000);
  ASSERT_TRUE(MoveLyrics(song, hooks, 1750));
  // 500 ms to tick 960, 1000 ms to tick 1440, 250 ms more at 240 bpm: 480 ticks.
  EXPECT_EQ(Ticks()[4], 1920);
  EXPECT_EQ(SongPositionToTime(song, Ticks()[4]), a + 1750);
  EXPECT_EQ(SongPositionToTime(song, Ticks()[5]), b + 1750);
  // Moving back by the same time lands on the original ticks exactly.
  ASSERT_TRUE(MoveLyrics(song, hooks, -1750));
  EXPECT_EQ(Ticks()[4], 480);
  EXPECT_EQ(Ticks()[5], 3000);
}

// A song with no lyric events: every command returns false and no redraw is asked for. TextChanged
// is set so that write-back has an edit flag but still finds no syllables.
TEST_F(SyllableTiming, CommandsWithoutSyllablesDoNothing) {
  Open(MakeSong(kTenNotes, {}, kEnd));
  EXPECT_FALSE(AssignHyphensToNotes(song, hooks));
  EXPECT_FALSE(HideNoteAt(song, hooks, 0));
  EXPECT_FALSE(QuantizeLyrics(song, hooks, 1));
  EXPECT_FALSE(UndoQuantizeLyrics(song, hooks));
  EXPECT_FALSE(MoveLyrics(song, hooks, 100));
  song.TextChanged = true;
  EXPECT_FALSE(WriteBackTappedTimes(song, hooks));
  EXPECT_EQ(hooks.LyricsRedrawn, 0);
}

// ------------------------------------------------------------------ delete

TEST_F(SyllableTiming, DeleteEmptiesEveryLyricEventAndTheLists) {
  Open(MakeSong(kTenNotes, WithHeader({"a", "b"}), kEnd));
  song.Settings.CopyrightString = "(c) me";
  InsertLyrics(song, hooks);
  ASSERT_TRUE(DeleteAllLyrics(song, hooks));
  EXPECT_EQ(hooks.LyricsRedrawn, 1);
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_TRUE(song.HyphenArray.empty());
  EXPECT_EQ(song.dHyphenArrayElements, 0);
  for (const TMyTrack& track : song.MidiTrack)
    for (PtrMidiEvent e = track.First(); e; e = e->Next())
      if (e->MType == 5) {
        // Lyric events stay in the tracks but carry no text (DLength 0).
        EXPECT_EQ(e->DLength, 0);
      }
  // Commands that follow find no syllables.
  EXPECT_FALSE(MoveLyrics(song, hooks, 100));

  test::TempDir dir;
  const std::string file = (dir.Path() / "saved.mid").string();
  // Saving and reopening shows that the emptied events read back as no syllables.
  ASSERT_TRUE(SaveToFileFormat1(song, file, hooks));
  TSongStore reopened;
  ASSERT_TRUE(OpenSong(reopened, file, voices, hooks).Loaded);
  EXPECT_EQ(reopened.HyphenArrayElements, 0);
}

// ------------------------------------------------------------------ tapping

TEST_F(SyllableTiming, TappedTimesBecomeTicksThroughTheZonesInOrder) {
  // 120 bpm, then 60 bpm from tick 960 (1000 ms).
  Open(MakeSong({}, WithHeader({"a", "b", "c", "d"}), 20000, 480, {{0, 500000}, {960, 1000000}}));
  SetTicks({108, 112, 120, 124, 3000, 3100, 3200, 3300});
  // UpdateHyphenTimes gives each tick its milliseconds, so the display copy starts with untapped
  // times equal to the list.
  UpdateHyphenTimes(song);
  CopyToDisplay();
  EXPECT_FALSE(WriteBackTappedTimes(song, hooks)) << "nothing tapped";
  // Taps on "a" and "b" only, the second later than the untapped "c".
  song.dHyphenArray[4].TimePosition = 500;
  // One millisecond off the 60 bpm tick grid: the time becomes that of its tick.
  song.dHyphenArray[5].TimePosition = 1000 + 2 * 3500 + 1;
  // TextChanged marks that display times were edited; write-back clears it.
  song.TextChanged = true;
  ASSERT_TRUE(WriteBackTappedTimes(song, hooks));
  EXPECT_FALSE(song.TextChanged);
  // 500 ms is tick 480. 8001 ms is 7001 ms after tick 960, which at 60 bpm (0.48 ticks per ms) is
  // 3360.48 ticks and rounds to 4320. "c" and "d" sat at 3200 and 3300, below that, so they follow
  // at 4324 and 4328.
  EXPECT_EQ(Ticks(), (std::vector<std::int32_t>{108, 112, 120, 124, 480, 960 + 3360, 960 + 3364, 960 + 3368}));
  EXPECT_EQ(song.HyphenArray[4].TimePosition, 500);
  // The tapped time snaps to its tick's time, 8000 ms.
  EXPECT_EQ(song.HyphenArray[5].TimePosition, 8000);
  // The written tick also becomes the new quantize baseline.
  EXPECT_EQ(song.HyphenArray[5].UndoSongPosition, 960 + 3360);
  EXPECT_EQ(Events(), test::Syllables(song));
}

// ------------------------------------------------------------------ corpus

TEST(SyllableTimingCorpus, QuantizeKeepsOrderAndUndoRestoresOnEverySongWithLyrics) {
  int songs = 0;
  for (const auto& path : test::CorpusFiles()) {
    if (!test::IsMidiName(path)) continue;
    TSongStore song;
    test::RecordingHooks hooks;
    test::FakeVoiceNames voices;
    // Only files that load and hold at least five syllables, so at least one entry comes after the
    // four-entry header.
    if (!OpenSong(song, path.string(), voices, hooks).Loaded || song.HyphenArrayElements < 5) continue;
    ++songs;
    const std::int32_t n = song.HyphenArrayElements;
    // A baseline that already keeps the order rule comes back exactly.
    std::vector<std::int32_t> base(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) base[static_cast<std::size_t>(i)] = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
    KeepInOrder(song, base, false);
    for (std::int32_t i = 0; i < n; ++i) song.HyphenArray[static_cast<std::size_t>(i)].SongPosition = base[static_cast<std::size_t>(i)];
    for (int factor = 0; factor <= 3; ++factor) {
      SCOPED_TRACE(path.string() + " factor " + std::to_string(factor));
      ASSERT_TRUE(QuantizeLyrics(song, hooks, factor));
      // Grid spacing in ticks, fractional when the time base does not divide evenly. Lines are
      // rounded from k * grid, as the case with 100 ticks shows.
      const double grid = static_cast<double>(song.SourceTimeBase) / QuantizeDivisions(factor);
      std::int32_t off = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t p = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
        if (i > 0) {
          ASSERT_GE(p, song.HyphenArray[static_cast<std::size_t>(i) - 1].SongPosition);
        }
        ASSERT_LE(p, song.MaxSongPosition);
        const double k = std::nearbyint(p / grid);
        // Counts entries that do not sit on their nearest rounded grid line.
        if (std::abs(p - std::nearbyint(k * grid)) > 0.0) ++off;
      }
      // Off the grid only where the order rule or parking moved a syllable:
      // each such one follows its predecessor by 4 ticks or is parked.
      for (std::int32_t i = 1; i < n && off > 0; ++i) {
        const std::int32_t p = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
        const double k = std::nearbyint(p / grid);
        if (p == std::nearbyint(k * grid)) continue;
        const std::int32_t prev = song.HyphenArray[static_cast<std::size_t>(i) - 1].SongPosition;
        EXPECT_TRUE(p == prev + 4 || p == ParkingPosition(song, i, n)) << i << " at " << p;
      }
      // Undo after each factor restores base, so every factor starts from the same ticks.
      ASSERT_TRUE(UndoQuantizeLyrics(song, hooks));
      for (std::int32_t i = 0; i < n; ++i)
        ASSERT_EQ(song.HyphenArray[static_cast<std::size_t>(i)].SongPosition, base[static_cast<std::size_t>(i)]) << i;
    }
  }
  // Without corpus files the test is skipped instead of failing.
  if (songs == 0) GTEST_SKIP() << "no corpus";
  EXPECT_GE(songs, 8);
}

TEST(SyllableTimingCorpus, MoveOnAFileWithManyTempoChangesKeepsTheTime) {
  TSongStore song;
  test::RecordingHooks hooks;
  test::FakeVoiceNames voices;
  const auto path = test::kCorpusDir / "pedrolcl-dmidiplayer/examples/Schubert_Standchen.mid";
  ASSERT_TRUE(OpenSong(song, path.string(), voices, hooks).Loaded);
  // More than 50 zones, so the moves cross many tempo changes.
  ASSERT_GT(song.TimeZoneElements, 50);
  const std::int32_t n = song.HyphenArrayElements;
  std::vector<std::int32_t> before(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) before[static_cast<std::size_t>(i)] = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
  // +3000 ms and then -3000 ms; the second move starts from where the first one left the
  // syllables.
  for (const std::int32_t ms : {3000, -3000}) {
    SCOPED_TRACE(ms);
    std::vector<std::int32_t> start(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) start[static_cast<std::size_t>(i)] = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
    ASSERT_TRUE(MoveLyrics(song, hooks, ms));
    int checked = 0;
    std::int32_t prevWanted = 0;
    for (std::int32_t i = 4; i < n; ++i) {
      const std::int32_t was = start[static_cast<std::size_t>(i)];
      const std::int32_t now = song.HyphenArray[static_cast<std::size_t>(i)].SongPosition;
      // Where the entry would land if only the time shift applied.
      const std::int32_t wanted = TimeToSongPosition(song, SongPositionToTime(song, was) + ms);
      // An entry is checked only where no clamp at 0, no parking near the end and no 4-tick order
      // push could have moved it, since those depend on its neighbours.
      const bool free = SongPositionToTime(song, was) + ms > 0 && wanted < song.MaxSongPosition - 4 * (n - i) - 4 &&
                        wanted > prevWanted + 4;
      prevWanted = wanted;
      if (!free) continue;
      // One tick of slack for rounding milliseconds back to ticks.
      EXPECT_LE(std::abs(now - wanted), 1) << i << " from " << was;
      ++checked;
    }
    // More than half of the entries must be free, so the check covers most of the song.
    EXPECT_GT(checked, n / 2);
  }
}

}  // namespace
}  // namespace lyrivo

/*
 * Tests the time map. SetTimeZones builds a zone table from the tempo and signature maps,
 * SetTimePositions gives every event its milliseconds, and the conversions between ticks,
 * milliseconds and position text (measure.beat.ticks) read from that table. Each test fills a
 * TSongStore with SetMaps and calls SetTimeZones before any conversion, then SetTimePositions or
 * UpdateHyphenTimes, which need the zones. Cases cover zone layout, rounding, tempo changes after
 * the song's end, text width and round trips, large songs, zero fields and an empty store.
 */
#include "song/TimeMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/RecordingHooks.h"
#include "support/SongTables.h"

namespace lyrivo {
namespace {

using test::RecordingHooks;
using test::SetMaps;
using test::SignAt;
using test::TempoAt;

// One track holding an event at each of `ticks` (after the head node).
void AddEvents(TSongStore& song, const std::vector<std::int32_t>& ticks) {
  // Only the first of the two tracks is filled and counted as a source track; tests walk its
  // events from First()->Next() to skip the head event.
  song.NumberOfSourceTracks = 1;
  song.MidiTrack.clear();
  song.MidiTrack.resize(2);
  TMyTrack& track = song.MidiTrack[0];
  track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  for (std::int32_t t : ticks) track.Append(NewChannelEvent(0x90, 60, 100, t));
}

TEST(TimeMapTest, QuarterAt120BpmGivesHalfASecond) {
  TSongStore song;
  // 480 ticks per quarter, song end at 960, 500000 µs per quarter, no signatures.
  SetMaps(song, 480, 960, {{0, 500000}}, {});
  AddEvents(song, {0, 480, 960});
  RecordingHooks hooks;
  SetTimeZones(song);
  // Returns the song length: 960 ticks at 1.0417 ms is 1000 ms.
  EXPECT_EQ(SetTimePositions(song, hooks), 1000);

  // TempoComp is milliseconds per tick, 500000 / 1000 / 480, stored as a float.
  EXPECT_EQ(song.TimeZone[0].TempoComp, static_cast<float>(500000.0 / 1000 / 480));
  EXPECT_NEAR(song.TimeZone[0].TempoComp, 1.0416666, 1e-7);
  EXPECT_EQ(song.MidiTrack[0].First()->Next()->Next()->TimePosition, 500);
  EXPECT_EQ(hooks.SongLength, 1000);
  EXPECT_EQ(hooks.SliderMaximum, 1000);
  EXPECT_EQ(song.MaxSongPositionTime, 1000);
  // Tick 960 in 4/4 is bar 1, beat 3.
  EXPECT_EQ(song.MaxSongPositionMTC, "001.03.000");
}

TEST(TimeMapTest, LateFirstTempoGetsDefaultZoneInFrontOnce) {
  TSongStore song;
  SetMaps(song, 480, 3000, {{960, 250000}}, {});
  const std::int32_t before = song.TempoArrayElements;
  SetTimeZones(song);

  // A zone at tick 0 with the default 500000 µs is put in front of the late tempo.
  EXPECT_EQ(song.TempoArrayElements, before + 1);
  EXPECT_EQ(song.TempoArray[0].SongPosition, 0);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 500000);
  EXPECT_EQ(song.TempoArray[1].SongPosition, 960);
  EXPECT_EQ(song.TempoArray[1].TempoLongInt, 250000);
  // The tempo as read stays with the event's count, not with the map entry.
  EXPECT_EQ(song.TempoArray[0].OriginalTempoLongint, 250000);
  EXPECT_EQ(song.TimeZone[0].TempoLongInt, 500000);
  EXPECT_EQ(song.TimeZone[1].SongPosition, 960);
  EXPECT_EQ(song.TimeZone[1].Time, 1000);
  // 959 ticks at 1.0417 ms is 998.96, rounded to 999; tick 1440 is 1000 ms plus 480 ticks at 0.52
  // ms, which adds 250 ms.
  EXPECT_EQ(SongPositionToTime(song, 959), 999);
  EXPECT_EQ(SongPositionToTime(song, 1440), 1250);

  // A second build finds the entry at 0 already there and adds none.
  SetTimeZones(song);
  EXPECT_EQ(song.TempoArrayElements, before + 1);
}

TEST(TimeMapTest, ZoneTableLayout) {
  // Tempo and signature together at 1920 make one zone; a tempo change at 700
  // starts a zone inside a bar; the table ends with the closing entry and its
  // copy at MaxSongPosition + 1.
  TSongStore song;
  SetMaps(song, 480, 5000, {{0, 500000}, {700, 400000}, {1920, 600000}},
          {{0, 4, 4}, {1920, 3, 4}});
  SetTimeZones(song);

  // Four zones (0, 700, 1920 and the closing one) plus the copy make five vector entries.
  ASSERT_EQ(song.TimeZoneElements, 4);
  ASSERT_EQ(song.TimeZone.size(), 5u);
  const TTimeZone& mid = song.TimeZone[1];
  EXPECT_EQ(mid.SongPosition, 700);
  // 700 ticks in 4/4 are one full beat of 480 with 220 over, so beat 2, tick 220.
  EXPECT_EQ(std::vector<int>({mid.Measure, mid.Beat, mid.Ticks}), std::vector<int>({1, 2, 220}));
  EXPECT_EQ(mid.TS_Numerator, 4);
  const TTimeZone& bar2 = song.TimeZone[2];
  EXPECT_EQ(bar2.SongPosition, 1920);
  EXPECT_EQ(bar2.TS_Numerator, 3);
  EXPECT_EQ(bar2.TempoLongInt, 600000);
  EXPECT_EQ(std::vector<int>({bar2.Measure, bar2.Beat, bar2.Ticks}), std::vector<int>({2, 1, 0}));
  for (int z : {3, 4}) {
    EXPECT_EQ(song.TimeZone[z].SongPosition, 5001);
    EXPECT_EQ(song.TimeZone[z].TempoLongInt, 600000);
    EXPECT_EQ(song.TimeZone[z].TS_Numerator, 3);
  }
  EXPECT_EQ(SongPositionToMTC(song, 700), "001.02.220");
  EXPECT_EQ(SongPositionToMTC(song, 1919), "001.04.479");
}

TEST(TimeMapTest, ZoneTimesAreRoundedOnceFromTheStart) {
  // Each 10-tick zone lasts 10.4 ms: rounding per zone would give 30 at the
  // fourth zone, the unrounded sum gives 31.
  TSongStore song;
  SetMaps(song, 480, 1000, {{0, 500000}, {10, 500000}, {20, 500000}, {30, 500000}}, {});
  SetTimeZones(song);
  EXPECT_EQ(song.TimeZone[1].Time, 10);
  EXPECT_EQ(song.TimeZone[2].Time, 21);
  EXPECT_EQ(song.TimeZone[3].Time, 31);
}

TEST(TimeMapTest, PositionsPastTheSongContinueTheLastZone) {
  TSongStore song;
  SetMaps(song, 480, 2000, {{0, 500000}, {1000, 250000}}, {});
  SetTimeZones(song);
  // Tick 2000 is 1000 ticks at 1.0417 ms plus 1000 at 0.5208 ms, which is 1562.5 ms, shown as
  // 1563.
  EXPECT_EQ(song.MaxSongPositionTime, 1563);
  EXPECT_EQ(song.MaxSongPositionMTC, "002.01.080");
  // Closing entry at 2001 (1563.02 ms) plus 99999 ticks of 0.5208333 ms.
  EXPECT_EQ(SongPositionToTime(song, 102000), 1563 + 52083);
  // 102000 ticks are 53 bars of 1920 with 240 over.
  EXPECT_EQ(SongPositionToMTC(song, 102000), "054.01.240");
}

struct PastCase {
  const char* Name;
  std::vector<TempoAt> Tempi;
  // Event ticks; the next field holds their expected milliseconds, the last of which
  // SetTimePositions also returns.
  std::vector<std::int32_t> Ticks;
  std::vector<std::int32_t> Times;
};

TEST(TimeMapTest, TempoChangesPastTheSongTimeTheEventsFromTheirTicksOn) {
  // The song ends at 1920 (2000 ms at 120 bpm), its closing entry lies at
  // 1921, and the map's closing copy there comes after the later entries.
  const PastCase cases[] = {
      {"60 then 240 bpm", {{0, 500000}, {3840, 1000000}, {7680, 250000}}, {1920, 3840, 5760, 7680, 8160},
       {2000, 4000, 8000, 12000, 12250}},
      {"at the closing entry's tick", {{0, 500000}, {1921, 1000000}}, {1920, 1921, 2401}, {2000, 2001, 3001}},
      {"two at one tick: the later holds", {{0, 500000}, {3840, 1000000}, {3840, 250000}}, {3840, 4800},
       {4000, 4500}},
  };
  // In the first case 120 bpm runs to 3840 (4000 ms), then 1920 ticks at 60 bpm add 4000 ms to
  // reach 8000, 7680 adds another 4000 ms, and 480 ticks at 240 bpm add 250 ms. In the third case
  // the later tempo at 3840 holds, so 960 ticks add 500 ms.
  for (const PastCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSongStore song;
    SetMaps(song, 480, 1920, c.Tempi, {});
    AddEvents(song, c.Ticks);
    RecordingHooks hooks;
    SetTimeZones(song);
    EXPECT_EQ(SetTimePositions(song, hooks), c.Times.back());
    std::vector<std::int32_t> times;
    for (PtrMidiEvent e = song.MidiTrack[0].First()->Next(); e; e = e->Next()) {
      times.push_back(e->TimePosition);
      EXPECT_EQ(SongPositionToTime(song, e->Position), e->TimePosition) << e->Position;
      // These times are exact, so the inverse must give back the tick itself.
      EXPECT_EQ(TimeToSongPosition(song, e->TimePosition), e->Position) << e->Position;
    }
    EXPECT_EQ(times, c.Times);
    for (std::int32_t z = 1; z < song.TimeZoneElements; ++z) {
      EXPECT_LE(song.TimeZone[z - 1].SongPosition, song.TimeZone[z].SongPosition) << z;
      EXPECT_LE(song.TimeZone[z - 1].Time, song.TimeZone[z].Time) << z;
    }
    // The song itself keeps its end.
    EXPECT_EQ(song.MaxSongPositionTime, 2000);
    EXPECT_EQ(song.MaxSongPositionMTC, "002.01.000");
  }
}

struct TextCase {
  const char* Name;
  std::uint16_t TimeBase;
  // Song end, which sets the digit widths of the text.
  std::int32_t MaxPos;
  std::vector<TempoAt> Tempi;
  std::vector<SignAt> Signs;
  std::int32_t Position;
  const char* Text;

  // Gives gtest the case name when it prints a failing parameter.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }
};

class PositionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PositionTextTest, ReadsAndReadsBack) {
  const TextCase& c = GetParam();
  TSongStore song;
  SetMaps(song, c.TimeBase, c.MaxPos, c.Tempi, c.Signs);
  SetTimeZones(song);
  EXPECT_EQ(SongPositionToMTC(song, c.Position), c.Text);
  EXPECT_EQ(MTCToSongPosition(song, c.Text), c.Position);
}

// In 6/8 at 480 ticks a beat is an eighth of 240 ticks, so 360 is beat 2, tick 120, and a bar is
// 1440. At 96 ticks the tick field has two digits. At 1920 ticks with a song of 1000 bars of 7680,
// the fields widen to four digits, and 7681925 is bar 1001 plus 1925 ticks, one beat of 1920 and 5
// more. In 2/2 at 96 a bar is 384 ticks, so 480 is bar 2, beat 2 of the 4/4 part.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTextTest,
    ::testing::Values(
        TextCase{"Start", 480, 5000, {}, {}, 0, "001.01.000"},
        TextCase{"FourFour", 480, 5000, {}, {}, 2000, "002.01.080"},
        TextCase{"SixEightBeat2", 480, 5000, {}, {{0, 6, 8}}, 360, "001.02.120"},
        TextCase{"SixEightBeat4", 480, 5000, {}, {{0, 6, 8}}, 720, "001.04.000"},
        TextCase{"SixEightBar2", 480, 5000, {}, {{0, 6, 8}}, 1440, "002.01.000"},
        // Zone from 1.1.200; 300 ticks on: no quarter carry below 480.
        TextCase{"SixEightOffBeatZone", 480, 5000, {{0, 500000}, {200, 400000}}, {{0, 6, 8}}, 500,
                 "001.02.260"},
        TextCase{"TwoDigitTicks", 96, 5000, {}, {}, 0, "001.01.00"},
        TextCase{"FourDigitMeasures", 1920, 7680 * 1000, {}, {}, 0, "0001.01.0000"},
        TextCase{"FourDigitMeasuresLate", 1920, 7680 * 1000, {}, {}, 7680 * 1000 + 1925,
                 "1001.02.0005"},
        // Half-note beats carry a whole beat: ticks 480 and 960 differ.
        TextCase{"TwoTwoHalfBeat", 480, 5000, {}, {{0, 2, 2}}, 480, "001.01.480"},
        TextCase{"TwoTwoBeat2", 480, 5000, {}, {{0, 2, 2}}, 960, "001.02.000"},
        TextCase{"TwoTwoLastTick", 480, 5000, {}, {{0, 2, 2}}, 1919, "001.02.959"},
        TextCase{"TwoTwoWiderTicks", 960, 9000, {}, {{0, 2, 2}}, 1919, "001.01.1919"},
        TextCase{"TwoTwoWiderTicksX4", 96, 5000, {}, {{0, 2, 2}, {384, 4, 4}}, 480, "002.02.000"},
        TextCase{"OneOne", 480, 5000, {}, {{0, 1, 1}}, 1919 + 1920, "002.01.1919"}),
    [](const auto& param) { return std::string(param.param.Name); });

// Every tick of several bars of each metre, with tempo changes inside beats,
// reads back as itself; all texts have one width.
class PositionTextWalkTest : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(PositionTextWalkTest, EveryTickReadsBack) {
  const std::int32_t q = GetParam();
  TSongStore song;
  // The song ends at 44.5 quarters; the walk goes two quarters past that.
  const std::int32_t maxPos = 44 * q + q / 2;
  SetMaps(song, static_cast<std::uint16_t>(q), maxPos,
          {{0, 500000}, {q * 3 / 2 + 13, 450000}, {13 * q + 7, 520000}, {21 * q + q / 3, 610000},
           {29 * q + 17, 480000}, {35 * q + 29, 700000}},
          {{0, 2, 2}, {8 * q, 3, 2}, {20 * q, 4, 4}, {28 * q, 6, 8}, {34 * q, 7, 8}});
  SetTimeZones(song);

  const auto width = static_cast<std::size_t>(MTCWidth(song));
  // Every tick, including those past the end, must print at one width and parse back to itself.
  for (std::int32_t p = 0; p <= maxPos + 2 * q; ++p) {
    const std::string text = SongPositionToMTC(song, p);
    ASSERT_EQ(text.size(), width) << text;
    ASSERT_EQ(MTCToSongPosition(song, text), p) << text;
  }
  // Bar lines after off-beat zones in half-note and quarter time fall on
  // beat 1, tick 0. (In x/8 a zone's tick offset is only carried in quarters,
  // so the bar line after the 6/8 tempo change reads 8.6 + an eighth.)
  EXPECT_EQ(SongPositionToMBT(song, 8 * q), (TMusicalPosition{3, 1, 0}));
  EXPECT_EQ(SongPositionToMBT(song, 20 * q), (TMusicalPosition{5, 1, 0}));
  EXPECT_EQ(SongPositionToMBT(song, 28 * q), (TMusicalPosition{7, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(TimeBases, PositionTextWalkTest, ::testing::Values(96, 480, 960));

TEST(TimeMapTest, MalformedPositionTextsAreRejected) {
  TSongStore song;
  SetMaps(song, 480, 5000, {}, {});
  SetTimeZones(song);
  // Missing or extra fields, letters, empty fields, negatives, a measure or beat of 0, hex digits
  // and an oversized measure are all rejected.
  for (const char* text : {"", "001.01", "001.01.000.1", "a.01.000", "001..000", "001.01.-5",
                           "000.01.000", "001.00.000", "001.01.0x1", "9999999999.01.000"})
    EXPECT_EQ(MTCToSongPosition(song, text), std::nullopt) << text;
  // Surrounding spaces are ignored: 2000 is bar 2 plus 80 ticks.
  EXPECT_EQ(MTCToSongPosition(song, " 002.01.080 "), 2000);
  // Ticks beyond a beat are read as the distance they name.
  EXPECT_EQ(MTCToSongPosition(song, "001.01.500"), 500);
}

TEST(TimeMapTest, TimeToSongPositionInvertsTheTimes) {
  TSongStore song;
  SetMaps(song, 480, 4000, {{0, 500000}, {1000, 250000}, {2500, 1000000}}, {});
  SetTimeZones(song);
  // 1042 ms maps to 1000, where 1000 ticks give 1041.67 ms.
  EXPECT_EQ(TimeToSongPosition(song, 500), 480);
  EXPECT_EQ(TimeToSongPosition(song, 1042), 1000);
  // Exact round trips are not possible everywhere: at 240 bpm one millisecond spans 1.92 ticks, so
  // one tick of difference is allowed.
  for (std::int32_t p = 0; p <= 4000; ++p) {
    const std::int32_t back = TimeToSongPosition(song, SongPositionToTime(song, p));
    ASSERT_LE(std::abs(back - p), 1) << p;
  }
}

TEST(TimeMapTest, LongSongsKeepFullPrecision) {
  TSongStore song;
  SetMaps(song, 480, 2000000000, {{0, 500000}}, {});
  SetTimeZones(song);
  // 2e9 ticks of 1.0416666269 ms; float arithmetic would miss by far more
  // than a millisecond.
  EXPECT_EQ(SongPositionToTime(song, 2000000000), 2083333254);
  EXPECT_EQ(TimeToSongPosition(song, 2083333254), 2000000000);

  // Beyond 32 bits of milliseconds the time saturates instead of wrapping.
  TSongStore slow;
  // At time base 1 and tempo 0xFFFFFF each tick lasts about 16777 ms, so 1e6 ticks come to about
  // 1.68e10 ms, far beyond int32.
  SetMaps(slow, 1, 1000000, {{0, 0xFFFFFF}}, {});
  SetTimeZones(slow);
  EXPECT_EQ(SongPositionToTime(slow, 1000000), std::numeric_limits<std::int32_t>::max());
}

struct ZeroCase {
  const char* Name;
  std::uint16_t TimeBase;
  std::uint8_t Numerator;
  std::uint8_t Denominator;
  std::int32_t Micros;

  friend void PrintTo(const ZeroCase& c, std::ostream* os) { *os << c.Name; }
};

class ZeroFieldTest : public ::testing::TestWithParam<ZeroCase> {};

// Checks only that the calls return with a nonempty text and a time that is not negative; the
// parse and inverse results are dropped.
TEST_P(ZeroFieldTest, NeverDividesByZero) {
  const ZeroCase& c = GetParam();
  TSongStore song;
  // The zero field sits in the first tempo or signature, and a normal tempo follows at tick 100.
  SetMaps(song, c.TimeBase, 5000, {{0, c.Micros}, {100, 500000}}, {{0, c.Numerator, c.Denominator}});
  AddEvents(song, {10, 200, 5000});
  RecordingHooks hooks;
  SetTimeZones(song);
  SetTimePositions(song, hooks);
  const std::string text = SongPositionToMTC(song, 3000);
  EXPECT_FALSE(text.empty());
  (void)MTCToSongPosition(song, text);
  (void)TimeToSongPosition(song, 2000);
  EXPECT_GE(SongPositionToTime(song, 3000), 0);
}

// BeatShorterThanTick uses one tick per quarter with x/16 beats, each a quarter of a tick.
INSTANTIATE_TEST_SUITE_P(Cases, ZeroFieldTest,
                         ::testing::Values(ZeroCase{"TimeBase", 0, 4, 4, 500000},
                                           ZeroCase{"Numerator", 480, 0, 4, 500000},
                                           ZeroCase{"Denominator", 480, 4, 0, 500000},
                                           ZeroCase{"BeatShorterThanTick", 1, 4, 16, 500000},
                                           ZeroCase{"Tempo", 480, 4, 4, 0}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(TimeMapTest, EmptyStoresGiveTheSongStart) {
  // With no zones built, the conversions give the song start and text is not parsed.
  TSongStore unbuilt;
  EXPECT_EQ(SongPositionToTime(unbuilt, 1000), 0);
  EXPECT_EQ(TimeToSongPosition(unbuilt, 1000), 0);
  EXPECT_EQ(SongPositionToMTC(unbuilt, 1000), "001.01.0");
  EXPECT_EQ(MTCToSongPosition(unbuilt, "001.01.0"), std::nullopt);
  RecordingHooks hooks;
  EXPECT_EQ(SetTimePositions(unbuilt, hooks), 0);

  // No maps at all: 120 bpm in 4/4 from tick 0.
  TSongStore bare;
  // Only the time base and song end are set.
  bare.SourceTimeBase = 480;
  bare.MaxSongPosition = 1920;
  SetTimeZones(bare);
  EXPECT_EQ(SongPositionToTime(bare, 480), 500);
  // Tick 1920 is one full 4/4 bar.
  EXPECT_EQ(SongPositionToMTC(bare, 1920), "002.01.000");
}

TEST(TimeMapTest, SyllableTimesFollowTheZones) {
  TSongStore song;
  SetMaps(song, 480, 2000, {{0, 500000}, {1000, 250000}}, {});
  SetTimeZones(song);
  // Three entries but only two counted; the third, at 102000, still gets a time.
  song.HyphenArray.resize(3);
  song.HyphenArrayElements = 2;
  song.HyphenArray[0].SongPosition = 480;
  song.HyphenArray[1].SongPosition = 1480;
  song.HyphenArray[2].SongPosition = 102000;  // the closing line break
  song.dHyphenArray.resize(2);
  // The display list counts one entry, yet its entry 1 is given a time too.
  song.dHyphenArrayElements = 1;
  song.dHyphenArray[1].SongPosition = 1480;
  UpdateHyphenTimes(song);
  EXPECT_EQ(song.HyphenArray[0].TimePosition, 500);
  // 1000 ticks at 1.0417 ms give 1041.67, and 480 at 0.5208 ms add 250, which is 1291.67 and
  // rounds to 1292.
  EXPECT_EQ(song.HyphenArray[1].TimePosition, 1042 + 250);
  EXPECT_EQ(song.HyphenArray[2].TimePosition, 1563 + 52083);
  EXPECT_EQ(song.dHyphenArray[1].TimePosition, 1292);
}

}  // namespace
}  // namespace lyrivo

/*
 * Checks TChordGrid, which turns bar/beat/tick positions into song ticks over a TSongStore's
 * time-zone table, reports beats and ticks per bar, sizes chord windows, lists the time map's
 * beats and averages how far chords sit from bar lines. SetZones writes the zone table directly,
 * so every expected tick can be worked by hand. GridBars instead builds songs through
 * test::ChordSong, so the grid's beats can be checked against SongPositionToMBT. Several tests
 * read the public ZoneIndex after a lookup, because lookups move it. One test edits the song after
 * building the grid and expects the grid to see the change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chords/ChordGrid.h"

#include "song/TimeMap.h"
#include "support/ChordSongs.h"

namespace lyrivo {
namespace {

// One signature change for SetZones; bars count from 1.
struct Signature {
  int Bar;  // the zone starts at beat 1 of this bar
  int Numerator;
  int Denominator;
};

// A zone table of signature changes at bar starts, closed at maxTick + 1.
void SetZones(TSongStore& song, std::vector<Signature> sigs, std::int32_t maxTick, std::uint16_t timeBase = 480) {
  song.SourceTimeBase = timeBase;
  song.MaxSongPosition = maxTick;
  song.TimeZone.clear();
  std::int64_t tick = 0;
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    if (i > 0) {
      const auto& p = sigs[i - 1];
      // Each zone starts where the previous signature's bars end: bars × numerator × a beat of
      // timeBase*4/denominator ticks. For 3/4 from bar 1 with a change at bar 5, that is 4*3*480 =
      // 5760.
      tick += static_cast<std::int64_t>(sigs[i].Bar - p.Bar) * p.Numerator * timeBase * 4 / p.Denominator;
    }
    TTimeZone z;
    z.Measure = static_cast<std::uint16_t>(sigs[i].Bar);
    z.Beat = 1;
    z.SongPosition = static_cast<std::int32_t>(tick);
    z.TS_Numerator = static_cast<std::uint8_t>(sigs[i].Numerator);
    z.TS_Denominator = static_cast<std::uint8_t>(sigs[i].Denominator);
    song.TimeZone.push_back(z);
  }
  // Closing entry: the position of maxTick + 1 in the last zone.
  TTimeZone last = song.TimeZone.back();
  const std::int64_t beatLen = timeBase * 4 / last.TS_Denominator;
  const std::int64_t d = maxTick + 1 - last.SongPosition;
  TTimeZone closing = last;
  closing.SongPosition = maxTick + 1;
  // For four 4/4 bars with maxTick 7680, d = 7681 holds 16 whole beats, so the closing entry lands
  // at bar 5, beat 1, tick 1.
  closing.Measure = static_cast<std::uint16_t>(last.Measure + d / beatLen / last.TS_Numerator);
  closing.Beat = static_cast<std::uint8_t>(1 + (d / beatLen) % last.TS_Numerator);
  closing.Ticks = static_cast<std::uint16_t>(d % beatLen);
  song.TimeZone.push_back(closing);
  // TimeZoneElements counts the zones plus the closing entry; a second copy of the closing entry
  // is pushed after it, beyond that count.
  song.TimeZoneElements = static_cast<std::int32_t>(song.TimeZone.size());
  song.TimeZone.push_back(closing);
}

TEST(ChordGrid, BarBeatAndTickInFourFour) {
  TSongStore song;
  SetZones(song, {{1, 4, 4}}, 100000);
  TChordGrid grid(song);
  // Bar 3 starts after two 1920-tick bars; beat 2 adds 480 and tick 10 more, giving 4330.
  EXPECT_EQ(grid.MBToSongPosition(3, 1), 3840);
  EXPECT_EQ(grid.MBTToSongPosition(3, 2, 10), 4330);
  // BeatsInMeasure takes a 0-based bar index, so 0 is bar 1.
  EXPECT_EQ(grid.BeatsInMeasure(0), 4);
  // A bar or beat below 1 yields -1 instead of a position.
  EXPECT_EQ(grid.MBToSongPosition(-1, 1), -1);
  EXPECT_EQ(grid.MBToSongPosition(3, -1), -1);
}

TEST(ChordGrid, PositionsOutsideTheSongOrTheGridGiveMinusOne) {
  TSongStore song;
  SetZones(song, {{1, 4, 4}}, 4 * 1920);  // four bars
  TChordGrid grid(song);
  // The last tick before 7680 is 3*1920 + 3*480 + 479.
  EXPECT_EQ(grid.MBTToSongPosition(4, 4, 479), 7679);
  EXPECT_EQ(grid.ZoneIndex, 0);
  // Bar 5 holds only the closing entry (5.1.001), so it counts as outside the grid even though its
  // first tick, 7680, equals MaxSongPosition.
  EXPECT_EQ(grid.MBTToSongPosition(5, 1, 0), -1);  // the bar after the last tick
  EXPECT_EQ(grid.BeatsInMeasure(5), 0);            // at the closing entry
  // An out-of-range ZoneIndex reveals whether a call touched it. The four rejected arguments below
  // (tick 481 past a 480-tick beat, bar 0, beat 0, tick -1) must return -1 before any zone search.
  grid.ZoneIndex = 5;
  for (auto [bar, beat, tick] : {std::array{1, 1, 481}, std::array{0, 1, 0}, std::array{1, 0, 0}, std::array{1, 1, -1}}) {
    EXPECT_EQ(grid.MBTToSongPosition(bar, beat, tick), -1);
    EXPECT_EQ(grid.ZoneIndex, 5) << "left alone";
  }
  // Bar 9 passes the argument checks, but no zone covers it, so the search resets ZoneIndex to 0.
  EXPECT_EQ(grid.MBTToSongPosition(9, 1, 0), -1);
  EXPECT_EQ(grid.ZoneIndex, 0) << "reset when no zone holds the bar";
}

TEST(ChordGrid, ThreeFourThenSixEight) {
  TSongStore song;
  SetZones(song, {{1, 3, 4}, {5, 6, 8}}, 100000);
  TChordGrid grid(song);
  EXPECT_EQ(grid.BeatsInMeasure(3), 3);
  EXPECT_EQ(grid.BeatsInMeasure(4), 6);
  // Four 3/4 bars of 1440 put bar 5 at 5760. A 6/8 beat is an eighth of 240 ticks, so beat 2 is
  // 6000.
  EXPECT_EQ(grid.MBToSongPosition(5, 1), 5760);
  EXPECT_EQ(grid.MBToSongPosition(5, 2), 6000);
  EXPECT_EQ(grid.MBTToSongPosition(5, 2, 0), 6000);
  EXPECT_EQ(grid.ZoneIndex, 1);
  // Window and bar length follow the signature in force at the given tick: 3/4 at 100, 6/8 at
  // 6000.
  EXPECT_EQ(grid.ChordWindowTicks(100), 2400);
  EXPECT_EQ(grid.ChordWindowTicks(6000), 2640);
  EXPECT_EQ(grid.MeasureTicks(100), 1440);
  EXPECT_EQ(grid.MeasureTicks(6000), 1440);
}

TEST(ChordGrid, WindowAndBarLengthsPerSignature) {
  struct Case {
    int N, D, Window, Bar;
  };
  // 2/4, 3/4 and 6/8 get their own bar length and a window of two bars less one beat (3/4: 2*1440
  // - 480 = 2400; 6/8: 2*1440 - 240 = 2640). The other signatures listed all get the 4/4 values
  // 1920 and 3360.
  for (const Case c : {Case{2, 4, 1440, 960}, Case{3, 4, 2400, 1440}, Case{4, 4, 3360, 1920},
                       Case{5, 4, 3360, 1920}, Case{6, 8, 2640, 1440}, Case{3, 8, 3360, 1920},
                       Case{2, 2, 3360, 1920}}) {
    TSongStore song;
    SetZones(song, {{1, c.N, c.D}}, 100000);
    TChordGrid grid(song);
    EXPECT_EQ(grid.ChordWindowTicks(1000), c.Window) << c.N << "/" << c.D;
    EXPECT_EQ(grid.MeasureTicks(1000), c.Bar) << c.N << "/" << c.D;
  }
}

TEST(ChordGrid, LongBarsFitTheGridAndBrokenZonesDoNotDivideByZero) {
  TSongStore song;
  SetZones(song, {{1, 4, 4}, {2, 19, 4}}, 100000);
  TChordGrid grid(song);
  EXPECT_EQ(grid.BeatsInMeasure(1), 19);
  // Beat 19 of the 19/4 bar lies 18 beats past the bar's start at 1920.
  EXPECT_EQ(grid.MBToSongPosition(2, 19), 1920 + 18 * 480);

  // The zero denominator is set after the grid is built, and lookups in that zone are expected to
  // see it and return -1 rather than divide.
  song.TimeZone[0].TS_Denominator = 0;
  EXPECT_EQ(grid.MBToSongPosition(1, 2), -1);
  EXPECT_EQ(grid.MBTToSongPosition(1, 2, 0), -1);

  // A default TSongStore has no zones, so it reports zero beats and -1.
  TSongStore empty;
  TChordGrid none(empty);
  EXPECT_EQ(none.BeatsInMeasure(0), 0);
  EXPECT_EQ(none.MBToSongPosition(1, 1), -1);
}

TEST(ChordGrid, BeatsPastOneHundredFindTheirOwnBar) {
  TSongStore song;
  SetZones(song, {{1, 255, 4}, {2, 4, 4}}, 1000000);
  TChordGrid grid(song);
  EXPECT_EQ(grid.BeatsInMeasure(0), 255);
  EXPECT_EQ(grid.BeatsInMeasure(1), 4);
  // Beat numbers of three digits stay in bar 1 as long as the 255/4 bar has that many beats.
  for (int beat : {1, 99, 100, 101, 150, 255})
    EXPECT_EQ(grid.MBToSongPosition(1, beat), (beat - 1) * 480) << beat;
  // Bar 2 starts after all 255 beats of bar 1.
  EXPECT_EQ(grid.MBToSongPosition(2, 1), 255 * 480);
  EXPECT_EQ(grid.MBTToSongPosition(1, 200, 10), 199 * 480 + 10);
  // ZoneIndex follows the zone of the last successful lookup: 0 for bar 1, 1 for bar 2.
  EXPECT_EQ(grid.ZoneIndex, 0);
  EXPECT_EQ(grid.MBTToSongPosition(2, 2, 0), 256 * 480);
  EXPECT_EQ(grid.ZoneIndex, 1);
}

// The grid's bars, as "first tick x beats", of a song whose time map is
// built by the opener's routine from these signatures.
std::vector<std::string> GridBars(const std::vector<test::SignAt>& signs, std::int32_t end,
                                  std::vector<TGridBeat>& beats,
                                  const std::vector<test::TempoAt>& tempi = {{0, 500000}}) {
  TSongStore song;
  test::ChordSong s;
  s.End(end);
  s.Finish(song, signs, tempi);
  // The first argument caps bars and the second caps beats (see the end-of-song test); both are
  // set far above these songs' lengths.
  beats = TChordGrid(song).TimeMapBeats(1000, 100000);
  std::vector<std::string> bars;
  int count = 0;
  for (std::size_t i = 0; i < beats.size(); ++i) {
    ++count;
    // A bar ends at the last beat or where the next beat's Measure differs. Its first beat then
    // lies count - 1 places back.
    if (i + 1 == beats.size() || beats[i + 1].Measure != beats[i].Measure) {
      const TGridBeat& first = beats[i + 1 - static_cast<std::size_t>(count)];
      bars.push_back(std::to_string(first.Tick) + " x" + std::to_string(count));
      count = 0;
    }
    // Every beat of the song is one that the time map reads as bar.beat.000,
    // after the one before it.
    if (beats[i].Tick < song.MaxSongPosition) {
      EXPECT_EQ(SongPositionToMBT(song, beats[i].Tick), (TMusicalPosition{beats[i].Measure, beats[i].Beat, 0}))
          << beats[i].Tick;
    }
    if (i > 0) {
      EXPECT_GT(beats[i].Tick, beats[i - 1].Tick);
    }
  }
  return bars;
}

TEST(ChordGrid, TimeMapBeatsTakeEachBarFromTheSignatureInForce) {
  struct Case {
    const char* What;
    std::vector<test::SignAt> Signs;
    std::vector<std::string> Bars;  // the first ones
  };
  const Case cases[] = {
      {"plain 4/4", {{0, 4, 4}}, {"0 x4", "1920 x4", "3840 x4"}},
      {"4/4 then 1/4 at tick 0", {{0, 4, 4}, {0, 1, 4}}, {"0 x1", "480 x1", "960 x1", "1440 x1"}},
      // The bar that the signature starts in runs on with the new numerator.
      {"6/4 inside bar 2", {{0, 4, 4}, {2260, 6, 4}}, {"0 x4", "1920 x6", "4800 x6", "7680 x6"}},
      {"3/4 inside bar 1", {{0, 4, 4}, {1000, 3, 4}}, {"0 x3", "1440 x3", "2880 x3"}},
      {"6/4 inside bar 2 of 3/4", {{0, 3, 4}, {2260, 6, 4}}, {"0 x3", "1440 x6", "4320 x6"}},
      {"6/8 inside bar 2", {{0, 4, 4}, {2260, 6, 8}}, {"0 x4", "1920 x5", "3360 x6", "4800 x6"}},
      // Beat 5 of a 2/4 bar: the time map skips to bar 3 beat 2.
      {"2/4 inside beat 5 of 6/4", {{0, 6, 4}, {2260, 2, 4}}, {"0 x5", "2400 x1", "2880 x2", "3840 x2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TGridBeat> beats;
    // 12000 ticks give more bars than any case lists; only the leading bars are compared.
    std::vector<std::string> bars = GridBars(c.Signs, 12000, beats);
    ASSERT_GE(bars.size(), c.Bars.size());
    bars.resize(c.Bars.size());
    EXPECT_EQ(bars, c.Bars);
  }
  // A tempo change inside a bar moves no beat.
  std::vector<TGridBeat> beats;
  // Tempi are (tick, microseconds per quarter); the changes at 1000 and 2500 fall inside bars 1
  // and 2.
  const std::vector<std::string> bars = GridBars({{0, 4, 4}}, 7000, beats, {{0, 500000}, {1000, 400000}, {2500, 600000}});
  EXPECT_EQ(bars, (std::vector<std::string>{"0 x4", "1920 x4", "3840 x4", "5760 x4"}));
}

TEST(ChordGrid, TimeMapBeatsEndAfterTheLastBarOrTheSong) {
  TSongStore song;
  test::ChordSong s;
  s.End(4000);
  s.Finish(song);
  const TChordGrid grid(song);
  // The bar that holds the song's last tick is whole; the next one is not there.
  std::vector<TGridBeat> beats = grid.TimeMapBeats(1000, 100000);
  // The song ends at 4000, inside bar 3 (3840 to 5759), so three whole bars give 12 beats, the
  // last at 3840 + 3*480 = 5280.
  ASSERT_EQ(beats.size(), 12u);
  EXPECT_EQ(beats.back().Tick, 5280);
  // Capping at 2 bars leaves 8 beats; capping at 5 beats cuts inside bar 2.
  EXPECT_EQ(grid.TimeMapBeats(2, 100000).size(), 8u);
  EXPECT_EQ(grid.TimeMapBeats(1000, 5).size(), 5u);
  EXPECT_TRUE(grid.TimeMapBeats(1000, 0).empty());
  EXPECT_TRUE(TChordGrid(TSongStore{}).TimeMapBeats(1000, 100).empty());
}

// Minimal chord record for ComputeChordOffsets, which reads Position and writes Offset.
struct MemoChord {
  std::int32_t Position;
  std::int32_t Offset;
};

TEST(ChordGrid, ChordOffsetsPullFirstBeatsOntoTheBeat) {
  TSongStore song;
  SetZones(song, {{1, 4, 4}}, 100000);
  TChordGrid grid(song);
  std::vector<MemoChord> chords = {{1920 + 20, 9}, {3840 - 30, 9}, {480 + 20, 9}, {5760 + 200, 9}};
  // The chords at 1940 and 3810 get the offsets that move them onto their bar lines, -20 and +30.
  // The beat-2 chord and the one 200 past bar 4 get 0, replacing the 9. The result is the mean of
  // the counted offsets: (-20 + 30) / 2 = 5.
  EXPECT_EQ(grid.ComputeChordOffsets(std::span(chords)), 5);
  EXPECT_EQ(chords[0].Offset, -20);
  EXPECT_EQ(chords[1].Offset, 30);
  EXPECT_EQ(chords[2].Offset, 0);
  EXPECT_EQ(chords[3].Offset, 0);

  // A chord right on a first beat counts with offset 0.
  std::vector<MemoChord> two = {{1920 + 20, 0}, {3840, 0}};
  // (-20 + 0) / 2 = -10.
  EXPECT_EQ(grid.ComputeChordOffsets(std::span(two)), -10);

  std::vector<MemoChord> noneCounted = {{480 + 20, 0}};
  // With no chord counted, the average is 0.
  EXPECT_EQ(grid.ComputeChordOffsets(std::span(noneCounted)), 0);
}

TEST(ChordGrid, FirstBeatsCountWhateverTheBarWidth) {
  TSongStore song;
  // A 12/4 bar is 5760 ticks, so beat 11 of bar 2 sits 4800 ticks past its bar line and is not
  // counted as a first beat.
  SetZones(song, {{1, 12, 4}}, 10000000);
  for (const std::int32_t measures : {100, 1000}) {
    // Varying the song's bar count must not change which chords count.
    song.MaxSongPositionMeasure = measures;
    TChordGrid grid(song);
    // Beat 11 of bar 2, then beat 1 of bar 2.
    std::vector<MemoChord> chords = {{5760 + 10 * 480 + 20, 0}, {5760 + 20, 0}};
    EXPECT_EQ(grid.ComputeChordOffsets(std::span(chords)), -20) << measures;
    EXPECT_EQ(chords[0].Offset, 0) << measures;
    EXPECT_EQ(chords[1].Offset, -20) << measures;
  }
  // The text has four digits for the bar, two for the beat and three for the tick;
  // MaxSongPositionMeasure is still 1000 from the loop.
  EXPECT_EQ(TChordGrid(song).ChordPositionToMBTText(0), "0001.01.000");
}

}  // namespace
}  // namespace lyrivo

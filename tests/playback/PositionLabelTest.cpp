/*
 * Checks how a song time in milliseconds becomes a "measure.beat" label. ZoneAtTime picks the
 * tempo and time-signature zone in force, MeasureBeatAt counts measures and beats from that zone's
 * start, and PositionLabelText prints them with the beat padded to two digits. The fixture's At
 * chains the three calls and yields "none" when no position comes out.
 */
#include "playback/PositionLabel.h"

#include <gtest/gtest.h>

namespace lyrivo {
namespace {

// Builds a zone from its start time in ms, the measure and beat it starts on, its time signature
// and its tempo. The tests give the tempo in microseconds per quarter, so 500000 means 500 ms
// quarters.
TTimeZone Zone(std::int32_t time, std::uint16_t measure, std::uint8_t beat, std::uint8_t num, std::uint8_t den,
               std::int32_t tempo) {
  TTimeZone z;
  z.Time = time;
  z.Measure = measure;
  z.Beat = beat;
  z.TS_Numerator = num;
  z.TS_Denominator = den;
  z.TempoLongInt = tempo;
  return z;
}

class PositionLabel : public ::testing::Test {
 protected:
  PositionLabel() {
    // 4/4 at 120 bpm for two measures, then 12/8 with eighths of 250 ms
    // from 4000 ms (measure 3), then 3/4 at 60 bpm from measure 10.
    song.TimeZone = {Zone(0, 1, 1, 4, 4, 500000), Zone(4000, 3, 1, 12, 8, 500000),
                     Zone(4000 + 7 * 12 * 250, 10, 1, 3, 4, 1000000)};
    // Only the first TimeZoneElements entries take part in the lookup, as the lookup test below
    // shows.
    song.TimeZoneElements = 3;
  }
  std::string At(std::int32_t t) {
    const auto zone = ZoneAtTime(song, t);
    const auto at = MeasureBeatAt(song, *zone, t);
    return at ? PositionLabelText(*at) : "none";
  }
  TSongStore song;
};

TEST_F(PositionLabel, MeasureAndBeatFollowTheZones) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "1.01"},      {499, "1.01"},    {500, "1.02"},      {1999, "1.04"},
      {2000, "2.01"},   {3999, "2.04"},   {4000, "3.01"},     {4000 + 2 * 250, "3.03"},
      {4000 + 11 * 250, "3.12"},          {4000 + 12 * 250, "4.01"},
      {4000 + 6 * 3000 + 11 * 250, "9.12"},                   {25000, "10.01"},
      {25000 + 4000, "11.02"},
  };
  // For example, 4000 + 6 * 3000 + 11 * 250 = 24750 is six 3000 ms measures of 12/8 past measure 3
  // plus eleven eighths, so measure 9, beat 12. And 29000 is four 1000 ms beats into the 3/4 zone
  // at 25000, so measure 11, beat 2.
  for (const auto& [t, text] : cases) EXPECT_EQ(At(t), text) << t;
}

TEST_F(PositionLabel, TwelveEightBeatsReadWithTwoDigits) {
  // A 12/8 zone from measure 10, eighths of 250 ms.
  song.TimeZone = {Zone(0, 10, 1, 12, 8, 500000)};
  song.TimeZoneElements = 1;
  EXPECT_EQ(At(2 * 250), "10.03");
  EXPECT_EQ(At(11 * 250), "10.12");
  EXPECT_EQ(At(12 * 250), "11.01");
}

TEST_F(PositionLabel, ZoneLookupIsByTimeAndFallsBackToTheLast) {
  // A zone counts from its own start time onward, so 3999 is still in the first zone and 4000 is
  // already in the second.
  EXPECT_EQ(ZoneAtTime(song, 3999), 0u);
  EXPECT_EQ(ZoneAtTime(song, 4000), 1u);
  EXPECT_EQ(ZoneAtTime(song, 1 << 30), 2u);
  song.TimeZoneElements = 1;  // only the counted zones take part
  // With only one counted zone, every later time falls back to it.
  EXPECT_EQ(ZoneAtTime(song, 30000), 0u);
  song.TimeZone.clear();
  song.TimeZoneElements = 0;
  // With no zones there is no zone to return.
  EXPECT_FALSE(ZoneAtTime(song, 0).has_value());
}

TEST_F(PositionLabel, LongZonesCountWithoutOverflow) {
  // Three hours in one zone: (t - Time) * 1000 no longer fits 32 bits.
  song.TimeZone = {Zone(0, 1, 1, 4, 4, 500000)};
  song.TimeZoneElements = 1;
  const std::int32_t t = 3 * 3600 * 1000;  // 21600 beats
  // 10800000 ms / 500 ms = 21600 beats, which is 5400 whole 4/4 measures past measure 1.
  EXPECT_EQ(At(t), "5401.01");
}

TEST_F(PositionLabel, BrokenZonesGiveNoLabel) {
  // A zero numerator, a zero denominator and a zero tempo each make MeasureBeatAt return nothing.
  song.TimeZone = {Zone(0, 1, 1, 0, 4, 500000)};
  EXPECT_EQ(At(100), "none");
  song.TimeZone = {Zone(0, 1, 1, 4, 0, 500000)};
  EXPECT_EQ(At(100), "none");
  song.TimeZone = {Zone(0, 1, 1, 4, 4, 0)};
  EXPECT_EQ(At(100), "none");
}

}  // namespace
}  // namespace lyrivo

/*
 * Tests the playback-speed and tempo-offset functions on songs built from tempo tables. Each test
 * loads a song in the same steps the opener takes, changes the speed or offset, and checks the
 * tempo meta events, the TempoArray and TimeZone entries, and the times that follow from them.
 * Speeds 0 to 5 run at 100 down to 50 percent, and other values leave the tempo as read. Each
 * change starts again from OriginalTempoLongint, so nothing compounds. RestoreTempo,
 * SetTempoOffset and SavedTempos are checked after SlowDownTempo, and the tests expect no change
 * while no song is loaded.
 */
#include "song/PlaybackSpeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "song/TimeMap.h"
#include "support/RecordingHooks.h"
#include "support/SongTables.h"

namespace lyrivo {
namespace {

using test::RecordingHooks;
using test::SetMaps;
using test::SetTempoTrack;
using test::TempoAt;
using test::TempoBytes;

// Collects the type 0x51 tempo meta events of track 0 in list order, so index k is the song's k-th
// tempo event.
std::vector<PtrMidiEvent> TempoEvents(const TSongStore& song) {
  std::vector<PtrMidiEvent> out;
  for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next())
    if (e->MType == 0x51) out.push_back(e);
  return out;
}

// A loaded song as the opener leaves it: maps, tempo events and time map.
void LoadSong(TSongStore& song, std::int32_t maxPos, const std::vector<TempoAt>& tempi) {
  // Ticks per quarter are 480 throughout, so 1920 ticks are four beats: 2000 ms at 500000 µs per
  // beat.
  SetMaps(song, 480, maxPos, tempi, {});
  SetTempoTrack(song, tempi);
  RecordingHooks hooks;
  // Same order as the opener: working tempo, then time zones, then time positions. The hooks used
  // here are thrown away, so each test starts with fresh ones.
  SetWorkingTempo(song);
  SetTimeZones(song);
  SetTimePositions(song, hooks);
  song.MidiFileLoaded = true;
}

// One row of the speed table: the setting, the microseconds per beat expected from a 500000 µs
// (120 bpm) song, and the bpm expected in TempoArray.
struct SpeedCase {
  std::uint8_t Speed;
  std::int32_t Micros;
  std::uint16_t Bpm;
};

TEST(PlaybackSpeedTest, EachSpeedScalesTheTempoAsRead) {
  // Speeds 1 to 5 give 90, 80, 70, 60 and 50 percent: 500000 / 0.9 = 555555 and 120 × 0.9 = 108.
  // Speeds 6 and 255 fall outside the table and leave 500000.
  const SpeedCase cases[] = {{0, 500000, 120}, {1, 555555, 108}, {2, 625000, 96},
                             {3, 714285, 84},  {4, 833333, 72},  {5, 1000000, 60},
                             {6, 500000, 120}, {255, 500000, 120}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Speed));
    TSongStore song;
    LoadSong(song, 1920, {{0, 500000}});
    song.Settings.PlaybackSpeed = c.Speed;
    RecordingHooks hooks;
    SlowDownTempo(song, hooks);
    // The event keeps a three-byte payload, the original stays 500000 for later changes, and
    // TempoArrayCounter is expected back at 0.
    EXPECT_EQ(TempoEvents(song)[0]->Meta, TempoBytes(c.Micros));
    EXPECT_EQ(TempoEvents(song)[0]->DLength, 3);
    EXPECT_EQ(song.TempoArray[0].TempoLongInt, c.Micros);
    EXPECT_EQ(song.TempoArray[0].Tempo, c.Bpm);
    EXPECT_EQ(song.TimeZone[0].TempoLongInt, c.Micros);
    EXPECT_EQ(song.TempoArray[0].OriginalTempoLongint, 500000);
    EXPECT_EQ(song.TempoArrayCounter, 0);
  }
}

TEST(PlaybackSpeedTest, SpeedsDoNotCompoundAndRestoreReturnsTheTempoAsRead) {
  TSongStore song;
  LoadSong(song, 1920, {{0, 500000}, {960, 400000}});
  RecordingHooks hooks;
  // Speed 5 then speed 2 gives 625000, not 1000000 / 0.8 = 1250000, because each change scales the
  // tempo as read.
  song.Settings.PlaybackSpeed = 5;
  SlowDownTempo(song, hooks);
  song.Settings.PlaybackSpeed = 2;
  SlowDownTempo(song, hooks);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 625000);
  EXPECT_EQ(song.TempoArray[1].TempoLongInt, 500000);
  EXPECT_EQ(TempoEvents(song)[1]->Meta, TempoBytes(500000));

  song.Settings.PlaybackSpeed = 0;
  // Restore brings back 60000000 / 400000 = 150 bpm for the second entry as well as the first.
  RestoreTempo(song, hooks);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 500000);
  EXPECT_EQ(song.TempoArray[0].Tempo, 120);
  EXPECT_EQ(song.TempoArray[1].TempoLongInt, 400000);
  EXPECT_EQ(song.TempoArray[1].Tempo, 150);
  EXPECT_EQ(TempoEvents(song)[0]->Meta, TempoBytes(500000));
  EXPECT_EQ(song.TempoArrayCounter, 1);
}

TEST(PlaybackSpeedTest, DefaultTempoInFrontTakesTheSpeedButNoOffset) {
  // The first tempo event lies at 960: the time map puts 120 bpm in front, and
  // from then on event k's map entry is k + 1.
  for (bool atOpening : {true, false}) {
    SCOPED_TRACE(atOpening ? "opening" : "loaded");
    TSongStore song;
    // Both paths must agree. At opening, a speed set beforehand already shows after
    // SetWorkingTempo and SetTimeZones. When loaded, SlowDownTempo applies it. Either way the
    // leading 120 bpm default becomes 60.
    SetMaps(song, 480, 3840, {{960, 400000}, {1920, 300000}}, {});
    SetTempoTrack(song, {{960, 400000}, {1920, 300000}});
    song.Settings.PlaybackSpeed = 5;
    RecordingHooks hooks;
    if (atOpening) {
      SetWorkingTempo(song);
      SetTimeZones(song);
    } else {
      SetTimeZones(song);
      song.MidiFileLoaded = true;
      SlowDownTempo(song, hooks);
    }
    ASSERT_EQ(song.TempoArray[0].SongPosition, 0);
    EXPECT_EQ(song.TempoArray[0].TempoLongInt, 1000000);
    EXPECT_EQ(song.TempoArray[0].Tempo, 60);
    EXPECT_EQ(song.TempoArray[1].SongPosition, 960);
    EXPECT_EQ(song.TempoArray[1].TempoLongInt, 800000);
    EXPECT_EQ(song.TempoArray[2].SongPosition, 1920);
    EXPECT_EQ(song.TempoArray[2].TempoLongInt, 600000);
    EXPECT_EQ(TempoEvents(song)[0]->Meta, TempoBytes(800000));
    EXPECT_EQ(TempoEvents(song)[1]->Meta, TempoBytes(600000));
    // 960 ticks at 60 bpm, then 960 at 75 bpm.
    EXPECT_EQ(SongPositionToTime(song, 1920), 2000 + 1600);

    song.MidiFileLoaded = true;
    // +10 lifts 75 bpm to 85, and 60000000 / 85 = 705882. The default entry in front stays at
    // 1000000 because no tempo event stands behind it.
    SetTempoOffset(song, hooks, 10);
    EXPECT_EQ(song.TempoArray[0].TempoLongInt, 1000000);
    EXPECT_EQ(song.TempoArray[1].TempoLongInt, 705882);  // 75 + 10 bpm

    song.Settings.PlaybackSpeed = 0;
    RestoreTempo(song, hooks);
    EXPECT_EQ(song.TempoArray[0].TempoLongInt, 500000);
    EXPECT_EQ(song.TempoArray[0].Tempo, 120);
    // At full speed, 960 ticks at 120 bpm take 1000 ms and 960 at 150 bpm take 800 ms, so the
    // restored times carry no offset.
    EXPECT_EQ(SongPositionToTime(song, 1920), 1000 + 800);
  }
}

TEST(PlaybackSpeedTest, SongWithoutTempoEventsSlowsDownToo) {
  TSongStore song;
  // An empty tempo list leaves only the default entry, and TempoArrayCounter is expected at -1.
  LoadSong(song, 1920, {});
  song.Settings.PlaybackSpeed = 5;
  RecordingHooks hooks;
  SlowDownTempo(song, hooks);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 1000000);
  EXPECT_EQ(song.TempoArray[0].Tempo, 60);
  // 480 ticks at 1000000 µs per beat take 1000 ms, and the whole 1920 ticks take 4000 ms.
  EXPECT_EQ(SongPositionToTime(song, 480), 1000);
  EXPECT_EQ(hooks.SongLength, 4000);
  EXPECT_EQ(song.TempoArrayCounter, -1);
  // Past the song the closing entry goes on at that tempo: 99999 ticks after
  // 1921.
  EXPECT_EQ(SongPositionToTime(song, 1920 + 100000), 4002 + 208331);

  // The offset belongs to tempo events; without them it changes nothing.
  SetTempoOffset(song, hooks, 10);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 1000000);
  EXPECT_EQ(SongPositionToTime(song, 480), 1000);
  EXPECT_TRUE(TempoEvents(song).empty());

  song.Settings.PlaybackSpeed = 0;
  RestoreTempo(song, hooks);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 500000);
  EXPECT_EQ(hooks.SongLength, 2000);
  // Back at 500000, tick 1921 falls at 2001 ms, and 99999 more ticks add 104166 ms.
  EXPECT_EQ(SongPositionToTime(song, 1920 + 100000), 2001 + 104166);
}

TEST(PlaybackSpeedTest, NothingHappensWithoutASong) {
  TSongStore song;
  LoadSong(song, 1920, {{0, 500000}});
  song.MidiFileLoaded = false;
  song.Settings.PlaybackSpeed = 5;
  RecordingHooks hooks;
  SlowDownTempo(song, hooks);
  RestoreTempo(song, hooks);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 500000);
  EXPECT_EQ(TempoEvents(song)[0]->Meta, TempoBytes(500000));
  EXPECT_TRUE(hooks.Selections.empty());
  EXPECT_EQ(hooks.SongLength, -1);
}

TEST(PlaybackSpeedTest, SpeedChangeRetimesEventsAndSyllablesFromTheStart) {
  TSongStore song;
  LoadSong(song, 1920, {{0, 500000}});
  // HyphenArrayElements is 1, yet the entry past the song is retimed too, as is dHyphenArray. The
  // counter starts at 7 to show the reset to 0.
  song.HyphenArray.resize(2);
  song.HyphenArrayElements = 1;
  song.HyphenArray[0].SongPosition = 960;
  song.HyphenArray[1].SongPosition = 1920 + 100000;
  song.dHyphenArray.resize(1);
  song.dHyphenArray[0].SongPosition = 960;
  song.HyphenArrayCounter = 7;
  RecordingHooks hooks;
  // Whatever the player time, the hooks are expected to show slider 0 and selection 0 after a
  // speed change.
  hooks.PlayerTime = 1500;

  song.Settings.PlaybackSpeed = 5;
  SlowDownTempo(song, hooks);
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->TimePosition, 4000);
  EXPECT_EQ(song.HyphenArray[0].TimePosition, 2000);
  // 4002 + 208331, the same traced figure as in the test above.
  EXPECT_EQ(song.HyphenArray[1].TimePosition, 212333);
  EXPECT_EQ(song.dHyphenArray[0].TimePosition, 2000);
  EXPECT_EQ(song.HyphenArrayCounter, 0);
  EXPECT_EQ(hooks.SongLength, 4000);
  EXPECT_EQ(hooks.Selections, std::vector<std::int32_t>{0});
  EXPECT_EQ(hooks.PositionLabel, "1:01");
  EXPECT_EQ(hooks.SliderValue, 0);
  EXPECT_EQ(hooks.SliderMaximum, 4000);
  // Moving the player is the caller's business.
  EXPECT_TRUE(hooks.Moves.empty());
}

TEST(PlaybackSpeedTest, TempoAbove24BitsKeepsItsLowBytesInTheEvent) {
  TSongStore song;
  // 8388608 doubled is 16777216, which needs a fourth byte. The event keeps the low three bytes,
  // all zero, while TempoArray holds the full value.
  LoadSong(song, 1920, {{0, 8388608}});
  song.Settings.PlaybackSpeed = 5;
  RecordingHooks hooks;
  SlowDownTempo(song, hooks);
  EXPECT_EQ(TempoEvents(song)[0]->Meta, TempoBytes(0));
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 16777216);
}

// Trace name, tempi as read, speed setting, offset in bpm, and the expected microseconds per beat
// for each tempo event.
struct OffsetCase {
  const char* Name;
  std::vector<TempoAt> Tempi;
  std::uint8_t Speed;
  int Offset;
  std::vector<std::int32_t> Micros;
};

TEST(TempoOffsetTest, OffsetsWholeBeatsPerMinuteFromTheTempoAsRead) {
  // Offsets work in bpm. 120 + 10 = 130 gives 461538, 100 - 40 = 60 gives 1000000, and 666667
  // reads as 90 so +5 gives 95 and 631579. Offset 0 returns 500001 exactly rather than a value
  // rebuilt from bpm. At speed 3, 84 + 10 = 94 gives 638298. Anything under 4 bpm holds at 4
  // (15000000), and a tempo of 0 stays 0.
  const OffsetCase cases[] = {
      {"120 +10", {{0, 500000}}, 0, 10, {461538}},
      {"100 -40", {{0, 600000}}, 0, -40, {1000000}},
      {"120 then 90, +5", {{0, 500000}, {960, 666667}}, 0, 5, {480000, 631579}},
      {"0 restores the tempo as read", {{0, 500001}}, 0, 0, {500001}},
      {"at 70 %, 0 is the scaled tempo", {{0, 500001}}, 3, 0, {714287}},
      {"at 70 %, +10 adds to the scaled tempo", {{0, 500000}}, 3, 10, {638298}},
      {"40 bpm -40 holds at 4 bpm", {{0, 1500000}}, 0, -40, {15000000}},
      {"28 bpm -40 holds at 4 bpm", {{0, 2142857}}, 0, -40, {15000000}},
      {"a tempo of 0 stays", {{0, 0}}, 0, 10, {0}},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSongStore song;
    LoadSong(song, 1920, c.Tempi);
    song.Settings.PlaybackSpeed = c.Speed;
    RecordingHooks hooks;
    SetTempoOffset(song, hooks, c.Offset);
    const auto events = TempoEvents(song);
    ASSERT_EQ(events.size(), c.Micros.size());
    for (std::size_t k = 0; k < events.size(); ++k) {
      EXPECT_EQ(events[k]->Meta, TempoBytes(c.Micros[k])) << k;
      EXPECT_EQ(song.TempoArray[k].TempoLongInt, c.Micros[k]) << k;
      // Under any offset, OriginalTempoLongint keeps the value read.
      EXPECT_EQ(song.TempoArray[k].OriginalTempoLongint, c.Tempi[k].Micros) << k;
    }
    EXPECT_EQ(hooks.PositionLabel, "1:01");
    EXPECT_EQ(hooks.SliderValue, 0);
  }
}

TEST(TempoOffsetTest, ManyOffsetsThenZeroLeaveNoDrift) {
  // At speeds 0 and 3, a thousand offsets and then 0 must leave the bytes the first offset 0 gave.
  // Computing each offset from the previous result instead of the value read would drift through
  // rounding.
  for (std::uint8_t speed : {std::uint8_t{0}, std::uint8_t{3}}) {
    TSongStore song;
    const std::vector<TempoAt> tempi = {{0, 512345}, {480, 1234567}, {960, 333333}, {1440, 2999999}};
    LoadSong(song, 1920, tempi);
    song.Settings.PlaybackSpeed = speed;
    RecordingHooks hooks;
    SetTempoOffset(song, hooks, 0);
    std::vector<std::string> before;
    for (PtrMidiEvent e : TempoEvents(song)) before.push_back(e->Meta);
    std::uint32_t seed = 12345;
    for (int k = 0; k < 1000; ++k) {
      // A linear congruential step. Bits 16 and up modulo 81, minus 40, give offsets from -40 to
      // +40.
      seed = seed * 1103515245u + 12345u;
      SetTempoOffset(song, hooks, static_cast<int>((seed >> 16) % 81) - 40);
    }
    SetTempoOffset(song, hooks, 0);
    std::vector<std::string> after;
    for (PtrMidiEvent e : TempoEvents(song)) after.push_back(e->Meta);
    EXPECT_EQ(after, before) << static_cast<int>(speed);
  }
}

TEST(SavedTemposTest, AreTheTempoAsReadWithTheOffsetWhateverTheSpeed) {
  // The first tempo event lies after tick 0, so the map has 120 bpm in front.
  const std::vector<TempoAt> tempi = {{960, 400000}, {1920, 300000}};
  for (const std::uint8_t speed : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{5}}) {
    for (const int offset : {0, 10}) {
      SCOPED_TRACE(std::to_string(speed) + " " + std::to_string(offset));
      TSongStore song;
      LoadSong(song, 3840, tempi);
      song.Settings.PlaybackSpeed = speed;
      RecordingHooks hooks;
      SlowDownTempo(song, hooks);
      SetTempoOffset(song, hooks, offset);
      // SavedTempos lists the bytes each tempo event should carry in a file when the events
      // themselves hold scaled values.
      const auto saved = SavedTempos(song);
      if (speed == 0) {
        // The events hold what a file gets.
        EXPECT_TRUE(saved.empty());
        continue;
      }
      ASSERT_EQ(saved.size(), 2u);
      EXPECT_EQ(saved[0].Event, TempoEvents(song)[0]);
      EXPECT_EQ(saved[1].Event, TempoEvents(song)[1]);
      // 150 and 200 bpm as read.
      EXPECT_EQ(saved[0].Data, TempoBytes(offset == 0 ? 400000 : 375000));
      // With +10, 160 bpm gives 375000 and 210 bpm gives 285714, whatever the speed.
      EXPECT_EQ(saved[1].Data, TempoBytes(offset == 0 ? 300000 : 285714));
    }
  }
}

TEST(TempoOffsetTest, WithoutASongNothingHappens) {
  TSongStore song;
  RecordingHooks hooks;
  // The store was never loaded, so the offset must leave the hooks untouched.
  SetTempoOffset(song, hooks, 10);
  EXPECT_TRUE(hooks.PositionLabel.empty());
}

}  // namespace
}  // namespace lyrivo

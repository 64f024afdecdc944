#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "chords/ChordDetection.h"
#include "support/SongStoreBuilder.h"

namespace lyrivo {
namespace {

using test::SongStoreBuilder;

// Notes of channel 0 by (key, on tick, off tick); off -1 leaves it held.
struct Note {
  int Key;
  int On;
  int Off;
};

class ChordDetectionTest : public ::testing::Test {
 protected:
  SongStoreBuilder builder_{1, 480, 2};
  TSongStore song_;

  void Notes(std::size_t track, std::initializer_list<Note> notes, int channel = 0) {
    for (const Note& n : notes) {
      builder_.Channel(track, static_cast<std::uint8_t>(0x90 + channel), static_cast<std::uint8_t>(n.Key), 100, n.On);
      if (n.Off >= 0)
        builder_.Channel(track, static_cast<std::uint8_t>(0x80 + channel), static_cast<std::uint8_t>(n.Key), 64, n.Off);
    }
  }

  std::vector<std::string> Detect(int channel = 0) {
    if (!finished_) builder_.Finish(song_);
    finished_ = true;
    list_.assign(1, TSChords{});
    list_[0].Name = "kept";
    elements_ = -7;
    found_ = DetectChordsFromChannel(ChordsTable(), song_, channel, list_, elements_);
    std::vector<std::string> out;
    for (const auto& c : list_)
      out.push_back(c.Name + " " + std::to_string(c.TicksLeft) + "-" + std::to_string(c.TicksRight) + " " +
                    std::to_string(c.TicksLength));
    return out;
  }

  ASChords list_;
  std::int32_t elements_ = 0;
  bool found_ = false;
  bool finished_ = false;
};

TEST_F(ChordDetectionTest, ChannelWithoutNotesOrWithoutChordsGivesFalseAndKeepsTheList) {
  Notes(0, {{60, 0, 480}, {64, 480, 960}, {67, 960, 1440}});  // a melody: never three notes
  const std::vector<std::string> kept = {"kept 0-0 0"};
  EXPECT_EQ(Detect(1), kept);
  EXPECT_FALSE(found_);
  EXPECT_EQ(elements_, -7);
  EXPECT_EQ(Detect(0), kept);
  EXPECT_FALSE(found_);
  EXPECT_EQ(elements_, -7);
  EXPECT_EQ(song_.XF_Track.First(), nullptr);
  EXPECT_EQ(song_.XF_Track.TrkEventCounter, 0);
}

TEST_F(ChordDetectionTest, ChannelNumbersOutsideTheSixteenFindNothing) {
  // Channel -1 would read the releases of channel 16 as strikes.
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 0, 960}, {62, 960, 1920}, {65, 960, 1920}, {69, 960, 1920}}, 15);
  builder_.Channel(0, 0xB0, 7, 100, 3000);
  EXPECT_EQ(Detect(15).size(), 2u);
  for (int channel : {-1, 16}) {
    elements_ = -7;
    EXPECT_FALSE(DetectChordsFromChannel(ChordsTable(), song_, channel, list_, elements_)) << channel;
    EXPECT_EQ(elements_, -7);
  }
}

TEST_F(ChordDetectionTest, EqualChordsInARowMakeOneRecord) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 0, 960}, {60, 960, 1920}, {64, 960, 1920}, {67, 960, 1920}});
  EXPECT_EQ(Detect(), std::vector<std::string>{"C 0-1920 1920"});
  EXPECT_TRUE(found_);
  EXPECT_EQ(elements_, 1);
}

TEST_F(ChordDetectionTest, ChordsSeparatedByTwoNotesStaySeparate) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 0, 960},   // C
            {60, 960, 1440}, {64, 960, 1440},           // two notes only
            {60, 1440, 1920}, {64, 1440, 1920}, {67, 1440, 1920},
            {57, 1920, 2400}, {60, 1920, 2400}, {64, 1920, 2400}});
  EXPECT_EQ(Detect(), (std::vector<std::string>{"C 0-960 960", "C 1440-1920 480", "Am 1920-2400 480"}));
  EXPECT_EQ(elements_, 3);
}

struct ShortCase {
  int Off;  // release of the note struck at tick 100
  std::vector<std::string> Chords;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << "released at " << c.Off; }

class ShortChordTest : public ChordDetectionTest, public ::testing::WithParamInterface<ShortCase> {};

// G joins C and E at 100: a 64th note (30 ticks) names the chord; shorter,
// only the G leaves and C and E stay for the A at 200.
TEST_P(ShortChordTest, ShortChordIsNotNamedAndOnlyItsReleasedNoteLeaves) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 100, GetParam().Off}, {69, 200, 960}});
  EXPECT_EQ(Detect(), GetParam().Chords);
}

INSTANTIATE_TEST_SUITE_P(AroundA64thNote, ShortChordTest,
                         ::testing::Values(ShortCase{120, {"Am 200-960 760"}}, ShortCase{129, {"Am 200-960 760"}},
                                           ShortCase{130, {"C 100-130 30", "Am 200-960 760"}}));

class VeryShortNoteTest : public ChordDetectionTest, public ::testing::WithParamInterface<ShortCase> {};

// A Bb struck at 100 and released within half a 64th note (15 ticks) is
// removed before the walk; one tick longer, it stays and moves the start of
// the C chord to its strike.
TEST_P(VeryShortNoteTest, VeryShortNotesAreRemovedFirst) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 0, 960}, {70, 100, GetParam().Off}});
  EXPECT_EQ(Detect(), GetParam().Chords);
}

INSTANTIATE_TEST_SUITE_P(AroundHalfA64thNote, VeryShortNoteTest,
                         ::testing::Values(ShortCase{110, {"C 0-960 960"}}, ShortCase{115, {"C 0-960 960"}},
                                           ShortCase{116, {"C 100-960 860"}}));

TEST_F(ChordDetectionTest, OnlyTheFirstTrackWithNotesOfTheChannelCounts) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}, {67, 0, 960}});
  Notes(1, {{62, 960, 1920}, {66, 960, 1920}, {69, 960, 1920}});
  EXPECT_EQ(Detect(), std::vector<std::string>{"C 0-960 960"});
}

TEST_F(ChordDetectionTest, SongEndingWithNotesHeldIsSafe) {
  // The last chord starts at the song's last tick: too short to name, and
  // there is no node after the closing one.
  Notes(0, {{60, 0, 480}, {64, 0, 480}, {67, 0, 480}, {62, 1000, -1}, {66, 1000, -1}, {69, 1000, -1}});
  EXPECT_EQ(Detect(), std::vector<std::string>{"C 0-480 480"});
}

TEST_F(ChordDetectionTest, ChordHeldToTheEndIsNamedAtTheSongEnd) {
  Notes(0, {{62, 1000, -1}, {66, 1000, -1}, {69, 1000, -1}});
  builder_.Channel(0, 0xB1, 7, 100, 1960);  // another channel sets the song end
  EXPECT_EQ(Detect(), std::vector<std::string>{"D 1000-1960 960"});
}

TEST_F(ChordDetectionTest, RestruckKeyEndsAtTheSecondStrikeAndItsFirstReleaseIsDropped) {
  Notes(0, {{60, 0, 960}, {64, 0, 960}});
  builder_.Channel(0, 0x90, 67, 100, 0)
      .Channel(0, 0x90, 67, 100, 480)
      .Channel(0, 0x80, 67, 64, 600)
      .Channel(0, 0x80, 67, 64, 960);
  builder_.Finish(song_);
  BuildChordChannelTrack(song_, 0);
  CloseRetriggeredNotes(song_, 0);
  std::vector<std::string> g;
  int nodes = 0;
  for (PtrMidiEvent e = song_.XF_Track.First(); e; e = e->Next(), ++nodes)
    if (e->Value[0] == 67 && e->Command != 0xFF)
      g.push_back(std::to_string(e->Position) + (e->Command == 0x90 && e->Value[1] ? " on" : " off"));
  EXPECT_EQ(g, (std::vector<std::string>{"0 on", "480 off", "480 on", "960 off"}));
  EXPECT_EQ(song_.XF_Track.TrkEventCounter, nodes);
  FreeChordChannelTrack(song_);
}

}  // namespace
}  // namespace lyrivo

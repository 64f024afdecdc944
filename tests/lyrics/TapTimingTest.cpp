#include "lyrics/TapTiming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/Lyrics.h"
#include "song/SyllableTiming.h"
#include "song/TimeMap.h"
#include "support/RecordingHooks.h"
#include "support/SongTables.h"

namespace lyrivo {
namespace {

// Entries of the display list laid out as plain lines; "|" is a line break.
// Unless a test sets another tempo, a tick lasts a millisecond.
class TapTiming : public ::testing::Test {
 protected:
  TapTiming() { SetTempo(480000); }
  void SetTempo(std::int32_t micros) {
    test::SetMaps(song, 480, 100000, {{0, micros}}, {});
    SetTimeZones(song);
  }
  // Ticks from 1000, 100 apart, unless given.
  void Lay(const std::vector<std::string>& texts, const std::vector<std::int32_t>& ticks = {}) {
    song.HyphenArray.clear();
    std::int32_t tick = 1000;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      THyphens h;
      h.Text = texts[i] == "|" ? "\r" : texts[i];
      h.SongPosition = i < ticks.size() ? ticks[i] : tick;
      h.TimePosition = SongPositionToTime(song, h.SongPosition);
      tick += 100;
      song.HyphenArray.push_back(h);
    }
    song.HyphenArrayElements = static_cast<std::int32_t>(texts.size());
    THyphens closing;
    closing.Text = "\r";
    closing.SongPosition = closing.TimePosition = 100000;
    song.HyphenArray.push_back(closing);
    ShowLyricsPlain(song, view, HyphensOnlyLines(song));
    view.CurrentHyphen = 0;
    view.RecordingTiming = true;
    fromTop = true;
  }
  bool Tap(std::int32_t t) { return TapSyllable(song, view, t, settings, fromTop); }
  std::vector<std::int32_t> Times() const {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < song.dHyphenArrayElements; ++i)
      out.push_back(song.dHyphenArray[static_cast<std::size_t>(i)].TimePosition);
    return out;
  }

  TSongStore song;
  TLyricsDisplay view;
  TTapSettings settings{true, [](const std::string& text) { return text == "Refrain:" || text == "Am G"; }};
  bool fromTop = true;
};

TEST_F(TapTiming, FirstTapTimesTheHeadLinesThenTheSyllable) {
  Lay({"Title", "|", "Artist", "|", "|", "la", "lo", "|", "li"});
  ASSERT_TRUE(Tap(5000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{108, 112, 116, 120, 124, 5000, 1600, 1700, 1800}));
  EXPECT_EQ(view.CurrentHyphen, 5);
  EXPECT_FALSE(fromTop);
  EXPECT_TRUE(song.TextChanged);
  // The last syllable of a line takes its line break along, 4 ms later.
  ASSERT_TRUE(Tap(6000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{108, 112, 116, 120, 124, 5000, 6000, 6004, 1800}));
  EXPECT_EQ(view.CurrentHyphen, 7);
  // The last entry ends the recording.
  EXPECT_FALSE(Tap(7000));
  EXPECT_EQ(Times().back(), 7000);
  EXPECT_FALSE(Tap(8000));
  EXPECT_EQ(Times().back(), 7000);
}

TEST_F(TapTiming, AVorlundTitleHasThreeEntries) {
  Lay({"VorLund", "x", "y", "|", "Artist", "|", "la", "lo"});
  ASSERT_TRUE(Tap(5000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{108, 109, 110, 112, 116, 120, 5000, 1700}));
}

TEST_F(TapTiming, LyricsWithoutATitleLineStartWithTheFirstSyllable) {
  // Head lines on, but the lyrics open with a sung line: no entry is taken
  // for a title or an artist.
  Lay({"la", "lo", "|", "li", "le"});
  ASSERT_TRUE(Tap(5000));
  EXPECT_EQ(view.CurrentHyphen, 0);
  ASSERT_TRUE(Tap(6000));
  ASSERT_TRUE(Tap(7000));
  EXPECT_FALSE(Tap(8000)) << "the last entry";
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{5000, 6000, 6004, 7000, 8000}));
}

TEST_F(TapTiming, HeadLinesKeepTheirTicksThroughTheWriteBack) {
  // 120 bpm at 480 ticks per quarter: tick 108 lies at 112 ms, not at 108.
  SetTempo(500000);
  Lay({"Title", "|", "Artist", "|", "la", "lo"}, {108, 112, 116, 120, 1000, 1100});
  ASSERT_TRUE(Tap(5000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{SongPositionToTime(song, 108), SongPositionToTime(song, 112),
                                                SongPositionToTime(song, 116), SongPositionToTime(song, 120),
                                                5000, SongPositionToTime(song, 1100)}));
  test::RecordingHooks hooks;
  ASSERT_TRUE(WriteBackTappedTimes(song, hooks));
  const auto& h = song.HyphenArray;
  EXPECT_EQ(h[0].SongPosition, 108);
  EXPECT_EQ(h[1].SongPosition, 112);
  EXPECT_EQ(h[2].SongPosition, 116);
  EXPECT_EQ(h[3].SongPosition, 120);
  EXPECT_EQ(h[4].SongPosition, 4800);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(h[i].TimePosition, SongPositionToTime(song, h[i].SongPosition)) << i;
}

TEST_F(TapTiming, WithoutHeadLinesTheFirstTapTimesEntryZero) {
  settings.TitleArtistInText = false;
  Lay({"la", "lo", "|", "li"});
  ASSERT_TRUE(Tap(1234));
  EXPECT_EQ(view.CurrentHyphen, 0);
  ASSERT_TRUE(Tap(2000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{1234, 2000, 2004, 1300}));
  EXPECT_FALSE(Tap(3000));
}

TEST_F(TapTiming, LoneInfoAndChordLinesArePassedOverInOneTap) {
  settings.TitleArtistInText = false;
  Lay({"la", "|", "Refrain:", "|", "Am G", "|", "lo", "li"});
  ASSERT_TRUE(Tap(1000));
  EXPECT_EQ(view.CurrentHyphen, 1);  // "la" and its line break
  ASSERT_TRUE(Tap(2000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{1000, 1004, 2000, 2004, 2008, 2012, 2016, 1700}));
  EXPECT_EQ(view.CurrentHyphen, 6);
}

// The chord view: a chord line with its own line break before each line,
// standing for no syllable (OrgIndex -1).
TEST_F(TapTiming, InTheChordViewTheHeadCountsSyllablesOnly) {
  Lay({"Title", "|", "Artist", "|", "la", "lo"});
  const std::vector<std::pair<std::string, std::int32_t>> shown = {
      {"   ", -1}, {"\r", -1}, {"Title", 0}, {"\r", 1}, {"   ", -1}, {"\r", -1}, {"Artist", 2},
      {"\r", 3}, {"Am G", -1}, {"\r", -1}, {"la", 4}, {"lo", 5}};
  song.dHyphenArray.clear();
  for (const auto& [text, org] : shown) {
    THyphens h;
    h.Text = text;
    h.OrgIndex = org;
    song.dHyphenArray.push_back(h);
  }
  song.dHyphenArrayElements = static_cast<std::int32_t>(shown.size());
  ASSERT_TRUE(Tap(5000));
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{108, 108, 108, 112, 116, 116, 116, 120, 5000, 5004, 5008, 0}));

  settings.TitleArtistInText = false;
  view.CurrentHyphen = 0;
  fromTop = true;
  ASSERT_TRUE(Tap(7000));
  EXPECT_EQ(view.CurrentHyphen, 3);  // the title and its line break
  EXPECT_EQ(Times()[2], 7000);
}

TEST_F(TapTiming, NoEntriesNoTap) {
  EXPECT_FALSE(Tap(1000));
}

}  // namespace
}  // namespace lyrivo

// The time map of every readable corpus file: event times agree with the zone
// table, and the position text of every event reads back as its tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// Texts read back exactly in x/1, x/2 and x/4, and in x/8 with an even
// tick count per quarter; x/16 and finer keep their quarter carry.
bool ReadsBack(const TSongStore& song) {
  for (std::int32_t z = 0; z < song.TimeZoneElements; ++z) {
    const int d = song.TimeZone[z].TS_Denominator;
    if (d == 8 && song.SourceTimeBase % 2 == 0) continue;
    if (d != 1 && d != 2 && d != 4) return false;
  }
  return true;
}

TEST(TimeMapCorpusTest, EventTimesAndPositionTextsAgree) {
  int opened = 0;
  for (const fs::path& file : test::CorpusFiles()) {
    if (!test::IsMidiName(file)) continue;
    SCOPED_TRACE(file.string());
    TSongStore song;
    test::FakeVoiceNames voices;
    test::RecordingHooks hooks;
    if (!OpenSong(song, file.string(), voices, hooks).Loaded) continue;
    ++opened;

    for (std::int32_t z = 1; z < song.TimeZoneElements; ++z) {
      ASSERT_LE(song.TimeZone[z - 1].SongPosition, song.TimeZone[z].SongPosition);
      ASSERT_LE(song.TimeZone[z - 1].Time, song.TimeZone[z].Time);
    }
    std::set<std::int32_t> ticks;
    std::int32_t longest = 0;
    // The lyrics track (the last) is written after the time map is built.
    for (std::size_t t = 0; t < song.NumberOfSourceTracks; ++t) {
      PtrMidiEvent e = song.MidiTrack[t].First();
      for (std::int32_t previous = 0; e; e = e->Next()) {
        longest = std::max(longest, e->TimePosition);
        ticks.insert(e->Position);
        ASSERT_EQ(e->TimePosition, SongPositionToTime(song, e->Position)) << e->Position;
        // Meta events past the last note come before the end-of-track node
        // at MaxSongPosition: times rise inside the song.
        if (e->Position > song.MaxSongPosition) continue;
        ASSERT_GE(e->TimePosition, previous);
        previous = e->TimePosition;
      }
    }
    EXPECT_LE(longest, hooks.SongLength);

    if (!ReadsBack(song)) continue;
    const auto width = static_cast<std::size_t>(MTCWidth(song));
    for (std::int32_t p : ticks) {
      const std::string text = SongPositionToMTC(song, p);
      ASSERT_EQ(text.size(), width) << text;
      ASSERT_EQ(MTCToSongPosition(song, text), p) << text;
    }
  }
  // The corpus folder is there and most of it reads.
  EXPECT_GT(opened, 100);
}

// Its tempo map goes on for 276212 ticks after the last note, and the song
// lasts until its last tempo change: 416756.056 ms as mido counts them.
TEST(TimeMapCorpusTest, TempoChangesAfterTheMusicCountInTheSongLength) {
  TSongStore song;
  test::FakeVoiceNames voices;
  test::RecordingHooks hooks;
  ASSERT_TRUE(OpenSong(song, (test::kCorpusDir / "tonejs-midi/test/midi/debussy/passepied.mid").string(), voices,
                       hooks)
                  .Loaded);
  EXPECT_EQ(song.MaxSongPosition, 297868);
  EXPECT_EQ(hooks.SongLength, 416756);
}

}  // namespace
}  // namespace lyrivo

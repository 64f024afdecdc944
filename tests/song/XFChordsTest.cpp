/*
 * Checks XF chord handling in three parts. XFChordName turns root, type, bass and bass-type bytes
 * into English and German names. ReadXFChords collects chord meta events from the track named by
 * XF_TrackNb into XF_ChordsArray, with position and bar.beat.tick time. SetXFChordNames renames
 * the entries from their current tones. The fixture builds tracks and a time map by hand, and each
 * test calls ReadXFChords before SetXFChordNames.
 */
#include "song/XFChords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "song/TimeMap.h"
#include "support/SongTables.h"

namespace lyrivo {
namespace {

struct NameCase {
  std::uint8_t Root, Type, Bass, BassType;
  const char* English;
  const char* German;
};

TEST(XFChordsTest, NamesChords) {
  const NameCase cases[] = {
      {0x31, 0, 0x7F, 0x7F, "C", "C"},
      {0x34, 8, 0x7F, 0x7F, "Fm", "Fm"},
      {0x27, 19, 0x7F, 0x7F, "Bb7", "B7"},
      {0x37, 0, 0x7F, 0x7F, "B", "H"},
      {0x46, 0, 0x7F, 0x7F, "A#", "B"},
      {0x31, 0, 0x35, 0, "C/G", "C/G"},
      {0x31, 10, 0x31, 10, "Cm7", "Cm7"},
      {0x31, 34, 0x35, 0, "cc", "cc"},
      {0x31, 127, 0x7F, 0x7F, "", ""},
      {0x31, 127, 0x35, 0, "/G", "/G"},
      {0x31, 40, 0x7F, 0x7F, "C???", "C???"},
      {0x31, 0, 0x35, 40, "C/???", "C/???"},
      // Bass parts carry their own type, letters and accidentals.
      {0x32, 8, 0x37, 34, "Dm/cc", "Dm/cc"},
      {0x32, 8, 0x27, 127, "Dm/Bb", "Dm/B"},
      {0x31, 2, 0x37, 19, "CM7/B7", "CM7/H7"},
      // Other spellings of B keep their letter in German.
      {0x17, 0, 0x7F, 0x7F, "Bbb", "Bbb"},
      {0x47, 0, 0x7F, 0x7F, "B#", "B#"},
      {0x01, 0, 0x7F, 0x7F, "Cbbb", "Cbbb"},
      {0x66, 0, 0x7F, 0x7F, "A###", "A###"},
      {0x96, 0, 0x7F, 0x7F, "A", "A"},
      // No root letter: no name, whatever the bass.
      {0x30, 0, 0x35, 0, "", ""},
      {0x38, 0, 0x35, 0, "", ""},
      {0x7F, 0, 0x35, 0, "", ""},
      // The whole suffix table.
      {0x31, 1, 0x7F, 0x7F, "C6", "C6"},
      {0x31, 3, 0x7F, 0x7F, "CM7(#11)", "CM7(#11)"},
      {0x31, 6, 0x7F, 0x7F, "C6(9)", "C6(9)"},
      {0x31, 11, 0x7F, 0x7F, "Cm7(b5)", "Cm7(b5)"},
      {0x31, 16, 0x7F, 0x7F, "CmM7(9)", "CmM7(9)"},
      {0x31, 18, 0x7F, 0x7F, "Cdim7", "Cdim7"},
      {0x31, 27, 0x7F, 0x7F, "C7(#9)", "C7(#9)"},
      {0x31, 30, 0x7F, 0x7F, "C1+8", "C1+8"},
      {0x31, 33, 0x7F, 0x7F, "Csus2", "Csus2"},
      {0x31, 35, 0x7F, 0x7F, "CM7(b5)", "CM7(b5)"},
      {0x31, 36, 0x7F, 0x7F, "C(b5)", "C(b5)"},
      {0x31, 37, 0x7F, 0x7F, "CmM7(b5)", "CmM7(b5)"},
      {0x31, 38, 0x7F, 0x7F, "C???", "C???"},
      {0x31, 255, 0x7F, 0x7F, "C???", "C???"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.English);
    EXPECT_EQ(XFChordName(c.Root, c.Type, c.Bass, c.BassType, false), c.English);
    EXPECT_EQ(XFChordName(c.Root, c.Type, c.Bass, c.BassType, true), c.German);
  }
}

// Builds a seven-byte chord payload: three leading bytes, then root, type, bass and bass type. The
// fixture shows that a different third byte or a payload cut to six bytes is not read as a chord.
std::string ChordData(std::uint8_t cr, std::uint8_t ct, std::uint8_t bn, std::uint8_t bt) {
  return {'\x43', '\x7B', '\x01', static_cast<char>(cr), static_cast<char>(ct),
          static_cast<char>(bn), static_cast<char>(bt)};
}

// Track 1 holds the chords: three good ones, an event that only looks like one
// and a good one as the track's last node (which is not read). Track 0 holds a
// chord of its own.
class ReadXFChordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected times imply four 480-tick beats a bar: 1920 reads as 002.01.000 and 2880 as
    // 002.03.000.
    test::SetMaps(song, 480, 4000, {}, {});
    SetTimeZones(song);
    song.NumberOfSourceTracks = 2;
    song.MidiTrack.resize(3);
    for (auto& track : song.MidiTrack) track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
    // This chord is on track 0, so it must not be read while XF_TrackNb is 1.
    song.MidiTrack[0].Append(NewMetaEvent(0x7F, ChordData(0x32, 8, 0x7F, 0x7F), 0));
    TMyTrack& chords = song.MidiTrack[1];
    chords.Append(NewMetaEvent(0x7F, ChordData(0x31, 0, 0x7F, 0x7F), 0));
    chords.Append(NewMetaEvent(0x7F, ChordData(0x27, 19, 0x35, 0), 1920));
    chords.Append(NewMetaEvent(0x7F, ChordData(0x37, 8, 0x7F, 0x7F).substr(0, 6), 2400));
    std::string otherKind = ChordData(0x31, 0, 0x7F, 0x7F);
    otherKind[2] = '\x02';
    chords.Append(NewMetaEvent(0x7F, otherKind, 2500));
    chords.Append(NewMetaEvent(0x7F, ChordData(0x37, 10, 0x37, 10), 2880));
    chords.Append(NewMetaEvent(0x7F, ChordData(0x36, 0, 0x7F, 0x7F), 4000));
    song.XF_TrackNb = 1;
    song.XF_Counter = 5;  // the reader counts every chord event it met
  }

  TSongStore song;
};

// The counter drops to the three valid chords, while the array keeps its five entries. After a
// fresh read, the original tones equal the current ones.
TEST_F(ReadXFChordsTest, ReadsTheChordTrackInOrder) {
  ReadXFChords(song);
  ASSERT_EQ(song.XF_Counter, 3);
  EXPECT_EQ(song.XF_ChordsArray.size(), 5u);
  const TXF_Chords& bb = song.XF_ChordsArray[1];
  EXPECT_EQ(bb.ChordName, "Bb7/G");
  EXPECT_EQ(bb.Position, 1920);
  EXPECT_EQ(bb.MTC, "002.01.000");
  EXPECT_EQ(bb.ChordTone, 0x27);
  EXPECT_EQ(bb.ChordOrgTone, 0x27);
  EXPECT_EQ(bb.ChordIndex, 19);
  EXPECT_EQ(bb.BassTone, 0x35);
  EXPECT_EQ(bb.BassOrgTone, 0x35);
  EXPECT_EQ(bb.BassIndex, 0);
  EXPECT_EQ(song.XF_ChordsArray[0].ChordName, "C");
  EXPECT_EQ(song.XF_ChordsArray[2].ChordName, "Bm7");
  EXPECT_EQ(song.XF_ChordsArray[2].MTC, "002.03.000");
}

// Renaming follows the changed ChordTone and the German setting, while ChordOrgTone keeps the tone
// as read.
TEST_F(ReadXFChordsTest, NamesFollowTransposeAndGermanLetters) {
  ReadXFChords(song);
  song.XF_ChordsArray[0].ChordTone = 0x37;
  song.Settings.UseGermanChords = true;
  SetXFChordNames(song);
  EXPECT_EQ(song.XF_ChordsArray[0].ChordName, "H");
  EXPECT_EQ(song.XF_ChordsArray[1].ChordName, "B7/G");
  EXPECT_EQ(song.XF_ChordsArray[0].ChordOrgTone, 0x31);
}

TEST_F(ReadXFChordsTest, MissingTrackOrCountLeavesTheListAlone) {
  ReadXFChords(song);
  // The pairs cover a negative track, a zero or negative count, and a track beyond the three
  // present. None of these reads anything, and the counter and names stay as they were.
  for (auto [track, count] : {std::pair{-1, 5}, {1, 0}, {1, -2}, {7, 5}}) {
    song.XF_TrackNb = track;
    song.XF_Counter = count;
    ReadXFChords(song);
    SetXFChordNames(song);
    EXPECT_EQ(song.XF_Counter, count);
    ASSERT_EQ(song.XF_ChordsArray.size(), 5u);
    EXPECT_EQ(song.XF_ChordsArray[1].ChordName, "Bb7/G");
  }
}

TEST_F(ReadXFChordsTest, CountBelowTheEventsGrowsTheList) {
  // A count of 1, below the three chord events, makes the reader grow the list to three entries.
  song.XF_Counter = 1;
  ReadXFChords(song);
  ASSERT_EQ(song.XF_Counter, 3);
  ASSERT_EQ(song.XF_ChordsArray.size(), 3u);
  EXPECT_EQ(song.XF_ChordsArray[2].ChordName, "Bm7");
}

}  // namespace
}  // namespace lyrivo

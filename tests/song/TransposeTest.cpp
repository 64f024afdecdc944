#include "song/Transpose.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "song/OpenSong.h"
#include "song/XFChords.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/SmfBuilder.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::SmfBuilder;
using test::SmfTrack;

TEST(TransposeKeySignatureTest, MovesThroughTheMajorKeyTable) {
  struct Case {
    std::int32_t Sf, Shift, Expected;
  };
  const Case cases[] = {
      {3, 2, 5},     // A -> B
      {-7, 1, 0},    // Cb -> C
      {7, 1, 2},     // C# -> D
      {-6, 1, 1},    // Gb -> G
      {0, -1, 5},    // C -> B: the table index wraps below 0
      {-1, -9, -4},  // F -> Ab
      {5, 9, -4},    // B + 9 = Ab
      {0, 0, 0},     {-3, 0, -3}, {8, 3, 8}, {-8, 3, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Sf << " " << c.Shift);
    EXPECT_EQ(TransposeKeySignature(c.Sf, c.Shift), c.Expected);
  }
}

TEST(TransposeXFToneTest, MovesByPitchClassIntoFlatOrSharpSpelling) {
  struct Case {
    std::uint8_t Tone;
    std::int32_t Shift;
    std::uint8_t Expected;
  };
  const Case cases[] = {
      {0x31, 1, 0x22},   // C -> Db
      {0x44, 1, 0x35},   // F# -> G
      {0x31, -1, 0x37},  // C -> B, never a negative index
      {0x22, -3, 0x27},  // Db -> Bb
      {0x46, 2, 0x31},   // A# -> C
      {0x46, 1, 0x37},   // A# -> B
      {0x41, 1, 0x32},   // C# -> D
      {0x42, 1, 0x33},   // D# -> E
      {0x51, 1, 0x42},   // C## (D) -> D#, sharps stay sharps
      {0x17, 1, 0x27},   // Bbb (A) -> Bb
      {0x21, 1, 0x31},   // Cb (B) -> C
      {0x24, 2, 0x25},   // Fb (E) -> Gb
      {0x43, 1, 0x44},   // E# (F) -> F#
      {0x47, 1, 0x41},   // B# (C) -> C#
      {0x01, 3, 0x31},   // Cbbb (A) -> C
      {0x66, -9, 0x42},  // A### (C) - 9 = D#, sharps stay sharps
      {0x7F, 5, 0x7F},   // no bass
      {0x30, 5, 0x30},   // no letter
      {0x38, 5, 0x38},
      {0x27, 0, 0x27},   // shift 0 keeps the spelling as read
      {0x43, 0, 0x43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.Tone} << " " << std::dec << c.Shift);
    EXPECT_EQ(TransposeXFTone(c.Tone, c.Shift), c.Expected);
  }
}

// Channels: 0 and 3 melodic, 4 a bass voice, 9 drums, 5 on drum bank 127.
class TransposeNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    song.Ctrl00Arr.fill(-1);
    song.Ctrl00Arr[5] = 127;
    song.BassOnChannel[4] = true;
  }
  TSongStore song;
};

TEST_F(TransposeNoteTest, FoldsIntoRangeAndSkipsDrums) {
  struct Case {
    std::uint8_t Org;
    std::int32_t Channel, Shift;
    bool Intelligent;
    std::int32_t Mode;
    std::uint8_t Expected;
  };
  const Case cases[] = {
      {125, 0, 5, false, 1, 118},  // 130 folded down
      {3, 0, -9, false, 1, 6},     // -6 folded up
      {127, 0, 9, false, 1, 124},
      {0, 0, -9, false, 1, 3},
      {60, 0, 9, true, 1, 57},     // range 6: +9 becomes -3
      {60, 3, 5, true, 1, 65},     // range 3: 5 -> -7 -> 5
      {60, 3, 5, true, 2, 65},     // mode 2: channel 4 has range 4: 5 -> -7 -> 5
      {60, 2, 7, true, 1, 67},     // mode 1: channel 3 has range 4: 7 -> -5 -> 7
      {60, 2, 7, true, 2, 55},     // mode 2: channel 3 has range 5
      {60, 15, 8, true, 1, 68},    // mode 1: channel 16 has range 3
      {60, 15, 8, true, 4, 56},    // mode 4: channel 16 has range 4
      {60, 15, 8, true, 0, 68},    // no mode counts as mode 1
      {2, 0, -5, true, 1, 9},      // -3 + 12
      {126, 0, 4, true, 1, 118},   // 130 - 12
      {30, 4, -9, true, 1, 33},    // bass: 21 + 12
      {20, 4, -9, true, 1, 35},    // bass: 11 + 24
      {100, 4, -9, true, 1, 100},  // bass above 95 stays
      {20, 4, 0, true, 1, 20},     // shift 0 restores a bass below the limit
      {20, 4, 1, true, 1, 33},
      {30, 4, -9, false, 1, 21},   // plain mode ignores the bass rule
      {60, 9, 5, false, 1, 60},    // drum channel
      {60, 5, 5, true, 1, 60},     // drum bank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.Org} << " ch" << c.Channel << " " << c.Shift);
    TTransposeOptions options;
    options.Intelligent = c.Intelligent;
    options.Mode = c.Mode;
    EXPECT_EQ(TransposeNote(song, c.Org, c.Channel, c.Shift, options), c.Expected);
  }
}

// Notes on channels 1, 5 (bass) and 10, key signatures behind a two-byte
// meta event that is no key, and chords with and without bass.
Bytes TransposeSongBytes() {
  SmfTrack conductor;
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000).Meta(0, 0x00, Bytes{0x00, 0x01})
      .KeySig(0, -3, 0).KeySig(960, -7, 1).XFChord(0, 0x31, 0, 0x7F, 0x7F)
      .XFChord(480, 0x27, 19, 0x35, 0).XFChord(480, 0x44, 8, 0x44, 8).End(960);
  SmfTrack notes;
  notes.Program(0, 4, 33).NoteOn(0, 0, 60, 100).NoteOn(0, 4, 40, 100).NoteOn(0, 9, 36, 100)
      .NoteOff(480, 0, 60).NoteOff(0, 4, 40).NoteOn(0, 9, 36, 0).NoteOn(0, 0, 125, 90)
      .NoteOn(480, 0, 125, 0).End();
  return SmfBuilder(1, 480).Track(conductor).Track(notes).Build();
}

class TransposeSongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RecordingHooks hooks;
    ASSERT_TRUE(OpenSongData(song, "t.mid", TransposeSongBytes(), voices, hooks).Loaded);
    ASSERT_EQ(song.XF_Counter, 3);
  }

  std::vector<std::uint8_t> Notes() const {
    std::vector<std::uint8_t> out;
    for (const TMyTrack& t : song.MidiTrack)
      for (PtrMidiEvent e = t.First(); e; e = e->Next())
        if (e->DType == 1 && ((e->Command & 0xF0) == 0x80 || (e->Command & 0xF0) == 0x90))
          out.push_back(e->Value[0]);
    return out;
  }
  std::vector<std::uint8_t> Keys() const {
    std::vector<std::uint8_t> out;
    for (const TMyTrack& t : song.MidiTrack)
      for (PtrMidiEvent e = t.First(); e; e = e->Next())
        if (e->Command == 0xFF && e->MType == 0x59) out.push_back(static_cast<std::uint8_t>(e->Meta[0]));
    return out;
  }
  std::vector<std::string> ChordEvents() const {
    std::vector<std::string> out;
    for (PtrMidiEvent e = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)].First(); e;
         e = e->Next())
      if (IsXFChordEvent(*e)) out.push_back(e->Meta);
    return out;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < song.XF_Counter; ++i) out.push_back(song.XF_ChordsArray[i].ChordName);
    return out;
  }

  test::FakeVoiceNames voices;
  TSongStore song;
};

TEST_F(TransposeSongTest, MovesNotesKeysAndChordsAndZeroRestoresThem) {
  const auto notes = Notes();
  const auto keys = Keys();
  const auto chords = ChordEvents();
  ASSERT_EQ(keys, (std::vector<std::uint8_t>{253, 249}));
  ASSERT_TRUE(song.BassOnChannel[4]);
  TTransposeOptions plain;
  plain.Intelligent = false;

  TransposeSong(song, 2, plain);
  EXPECT_EQ(Notes(), (std::vector<std::uint8_t>{62, 42, 36, 62, 42, 36, 127, 127}));
  // Eb + 2 = F (one flat, 255); Cb + 2 = Db (five flats, 251).
  EXPECT_EQ(Keys(), (std::vector<std::uint8_t>{255, 251}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "C7/A", "G#m"}));

  TransposeSong(song, 1, plain);
  EXPECT_EQ(Keys()[1], 0);  // Cb + 1 = C
  EXPECT_EQ(Names(), (std::vector<std::string>{"Db", "B7/Ab", "Gm"}));

  TransposeSong(song, 0, plain);
  EXPECT_EQ(Notes(), notes);
  EXPECT_EQ(Keys(), keys);
  EXPECT_EQ(ChordEvents(), chords);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "Bb7/G", "F#m"}));
}

TEST_F(TransposeSongTest, OnlyChordsLeavesTheNotesAndTheMinorFlag) {
  const auto notes = Notes();
  TTransposeOptions onlyChords;
  onlyChords.OnlyChords = true;
  TransposeSong(song, -1, onlyChords);
  EXPECT_EQ(Notes(), notes);
  EXPECT_EQ(Names()[0], "B");
  const TKeySigns& minorKey = song.KeySignArray[0].ValArray[1];
  EXPECT_EQ(minorKey.MidiEvent->Meta[1], '\x01');
}

TEST_F(TransposeSongTest, ChordsWrittenUnderAShiftMoveByTheDifference) {
  TTransposeOptions options;
  TransposeSong(song, 2, options);
  // A chord write now (editor save, respelling) reads the moved bytes back as
  // the chords as read, and records the shift they carry.
  song.XF_ChordsShift = song.TransposeShift;
  ReadXFChords(song);
  TransposeSong(song, 2, options);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "C7/A", "G#m"}));
  TransposeSong(song, 0, options);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "Bb7/G", "F#m"}));
}

}  // namespace
}  // namespace lyrivo

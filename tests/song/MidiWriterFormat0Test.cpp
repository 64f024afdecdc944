/*
 * Checks the format-0 writer by filling a TSongStore with SongStoreBuilder, running BuildFormat0
 * into song.DestMidi and comparing the image byte for byte with a one-track file assembled by
 * SmfBuilder. Expected events carry deltas from the previously written event, so merge order,
 * dropped events, running status and delta coding all show up as exact bytes. The variable-length
 * coder of TMidiEncoder is checked on its own in both its writing and its counting pass. One test
 * reads a large random merge back with ParseMidiFile instead, and the last one checks the language
 * of the EMidiError raised for events that cannot be coded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "song/MidiReader.h"
#include "song/MidiWriter.h"
#include "support/FakeVoiceNames.h"
#include "support/SmfBuilder.h"
#include "support/SongStoreBuilder.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::SmfBuilder;
using test::SmfTrack;
using test::SongStoreBuilder;

// Returns the image the writer left in DestMidi; the second expectation of AddsEnteredHeaderTexts
// relies on a repeated call on the same song yielding only the new image.
Bytes Format0(TSongStore& song, const std::string& name = "/songs/Song.mid") {
  BuildFormat0(song, name);
  return song.DestMidi;
}

// Every expected file here is format 0 with 480 ticks per quarter, matching the division given to
// SongStoreBuilder in all tests but the one that names the track after the file.
Bytes OneTrackFile(const SmfTrack& track) { return SmfBuilder(0, 480).Track(track).Build(); }

// The start every format-0 file of a song named "Song" shares.
SmfTrack Opening() { return SmfTrack().Meta(0, 0x21, Bytes{0x00}).TrackName(0, "Song"); }

// Bytes the sizing pass counts for `value`.
std::size_t CountVarLen(std::int64_t value) {
  // Built without a buffer, the encoder only counts, which is how the sizing pass learns a length
  // before any byte is written.
  TMidiEncoder counter;
  counter.PutVarLen(value);
  return counter.Count();
}

// Values are split into 7-bit groups, most significant first, with the high bit set on every byte
// but the last; negatives code as one zero byte, and values past 28 bits take a fifth byte instead
// of being clipped. Example: 0x80 is groups 1 and 0, so 0x81 0x00; 16384 is groups 1, 0, 0, so
// 0x81 0x80 0x00.
TEST(VarLen, EncodesSevenBitGroupsWithoutUpperBound) {
  struct Case {
    std::int64_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {-5, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    // Eight bytes leave room for the five-byte codes; cutting the buffer to Count() keeps exactly
    // the bytes the encoder reports as written.
    Bytes out(8, 0xEE);
    TMidiEncoder enc(out.data());
    enc.PutVarLen(c.value);
    out.resize(enc.Count());
    EXPECT_EQ(out, c.bytes) << c.value;
    // The counting pass must report the same length as the writing pass for every value, negatives
    // and five-byte codes included.
    EXPECT_EQ(CountVarLen(c.value), c.bytes.size()) << c.value;
  }
}

// The note-off at tick 480 follows with a delta of 480, coded as 0x83 0x60 (3 × 128 + 96).
TEST(Format0Writer, WritesTheOneNoteSongByteForByte) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Finish(song);
  const Bytes expected =
      OneTrackFile(Opening().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60, 64).End());
  EXPECT_EQ(Format0(song), expected);
}

// 268435456 is 0x10000000, one past the largest four-byte delta, so the second note-on is its
// five-byte delta followed by only the two data bytes under running status.
TEST(Format0Writer, FarDeltaTakesFiveBytes) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x90, 62, 100, 268435456)
      .Finish(song);
  const Bytes expected = OneTrackFile(
      Opening().NoteOn(0, 0, 60, 100).Raw({0x81, 0x80, 0x80, 0x80, 0x00, 62, 100}).End());
  EXPECT_EQ(Format0(song), expected);
}

// Ticks 0, 0, 10, 10, 20 give deltas 0, 0, 10, 0, 10; the second note-on drops its status, the
// note after the tempo event writes 0x90 again although it is unchanged, and the channel-1 note
// needs 0x91 anyway.
TEST(Format0Writer, RunningStatusStopsAtEveryMetaEvent) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x90, 64, 100, 0)  // same status: data only
      .Meta(0, 0x51, "\x07\xA1\x20", 10)
      .Channel(0, 0x90, 67, 100, 10)  // after a meta event: status again
      .Channel(0, 0x91, 67, 100, 20)
      .Finish(song);
  const Bytes expected = OneTrackFile(Opening()
                                          .NoteOn(0, 0, 60, 100)
                                          .Event(0, {64, 100})
                                          .Tempo(10, 500000)
                                          .NoteOn(0, 0, 67, 100)
                                          .NoteOn(10, 1, 67, 100)
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

// The stored syllable "a_b" reaches the file as the lyric "a b".
TEST(Format0Writer, LyricUnderscoreIsWrittenAsSpace) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1).Channel(0, 0x90, 60, 100, 0).Lyric("a_b", 0).Finish(song);
  const Bytes expected = OneTrackFile(Opening().NoteOn(0, 0, 60, 100).Lyric(0, "a b").End());
  EXPECT_EQ(Format0(song), expected);
}

// At equal ticks track 0's event precedes track 1's: tick 0 writes 60 before 48, and tick 480
// writes track 0's note-off before track 1's; track 1's note at 240 reuses status 0x91 across the
// merge.
TEST(Format0Writer, MergesTracksByTickLowerTrackFirst) {
  TSongStore song;
  SongStoreBuilder(1, 480, 2)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Channel(1, 0x91, 48, 90, 0)
      .Channel(1, 0x91, 50, 90, 240)
      .Channel(1, 0x81, 50, 64, 480)
      .Finish(song);
  const Bytes expected = OneTrackFile(Opening()
                                          .NoteOn(0, 0, 60, 100)
                                          .NoteOn(0, 1, 48, 90)
                                          .Event(240, {50, 90})
                                          .NoteOff(240, 0, 60, 64)
                                          .NoteOff(0, 1, 50, 64)
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

// Six tracks of 300 controller events each; tick steps of 0, 1 or 2 make many ticks equal, and the
// fixed seed keeps the run repeatable. Each event codes its track as its channel and its list
// index in its two data bytes (i % 128, i / 128), so sorting the (tick, track, index) tuples gives
// the order the merge must produce.
TEST(Format0Writer, MergeOfManyTracksKeepsTickThenTrackThenListOrder) {
  std::mt19937 random(7);
  std::vector<std::tuple<std::int32_t, int, int>> order;  // tick, track, index
  constexpr int kTracks = 6;
  SongStoreBuilder b(1, 480, kTracks);
  for (int t = 0; t < kTracks; ++t) {
    std::int32_t tick = 0;
    for (int i = 0; i < 300; ++i) {
      tick += static_cast<std::int32_t>(random() % 3);  // many equal ticks
      b.Channel(t, static_cast<std::uint8_t>(0xB0 | t), static_cast<std::uint8_t>(i % 128),
                static_cast<std::uint8_t>(i / 128), tick);
      order.emplace_back(tick, t, i);
    }
  }
  TSongStore song;
  b.Finish(song);
  std::sort(order.begin(), order.end());

  TSongStore again;
  again.SourceData = Format0(song);
  test::FakeVoiceNames voices;
  ParseMidiFile(again, voices);
  std::vector<std::tuple<std::int32_t, int, int>> read;
  // Collects only events of DType 1, the kind the controller events read back as, so the name and
  // head meta events in the written track do not enter the comparison.
  for (PtrMidiEvent e = again.MidiTrack[0].First(); e; e = e->Next())
    if (e->DType == 1)
      read.emplace_back(e->Position, e->Command & 0x0F, e->Value[0] + 128 * e->Value[1]);
  EXPECT_EQ(read, order);
}

TEST(Format0Writer, EventOutOfOrderStaysBehindItsPredecessor) {
  TSongStore song;
  SongStoreBuilder(1, 480, 2)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x90, 62, 100, 60)
      .Channel(0, 0x90, 64, 100, 100)
      .Channel(1, 0x91, 70, 100, 100)
      .Channel(1, 0x91, 71, 100, 100)
      .Finish(song);
  // Sets channel 1's second note, 71 at tick 100, back to 50, behind its predecessor; the expected
  // bytes keep it right after note 70 with delta 0 instead of moving it before track 0's notes at
  // ticks 60 and 100.
  song.MidiTrack[1].First()->Next()->Next()->Position = 50;
  const Bytes expected = OneTrackFile(Opening()
                                          .NoteOn(0, 0, 60, 100)
                                          .Event(60, {62, 100})
                                          .Event(40, {64, 100})
                                          .NoteOn(0, 1, 70, 100)
                                          .Event(0, {71, 100})
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

TEST(Format0Writer, KeepsOneCopyrightAndDropsLeadingNames) {
  TSongStore song;
  SongStoreBuilder(1, 480, 3)
      .Meta(0, 3, "Title", 0)
      .Meta(0, 2, "(c) A", 0)
      .Channel(0, 0x90, 60, 100, 0)
      .Meta(1, 3, "Bass", 0)
      .Meta(1, 4, "Fingered", 0)
      .Channel(1, 0x91, 40, 100, 0)
      .Meta(1, 3, "late name", 10)  // past the leading run: copied
      .Meta(2, 2, "(c) B", 0)
      .Channel(2, 0x92, 70, 100, 0)
      .Finish(song);
  song.SongMetaName = "Title";
  const Bytes expected = OneTrackFile(SmfTrack()
                                          .Meta(0, 0x21, Bytes{0x00})
                                          .TrackName(0, "Title")
                                          .Meta(0, 2, "(c) A")
                                          .NoteOn(0, 0, 60, 100)
                                          .NoteOn(0, 1, 40, 100)
                                          .NoteOn(0, 2, 70, 100)
                                          .TrackName(10, "late name")
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

// Track 1 holds only a name and a text, so none of it is written; track 2's name is dropped but
// its chords are merged in, and track 0's note-off at 960 comes 480 ticks after the chord at 480.
TEST(Format0Writer, DropsTracksOfTextButKeepsTracksOfXFChords) {
  TSongStore song;
  SongStoreBuilder(1, 480, 3)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 960)
      .Meta(1, 3, "Notes", 0)
      .Meta(1, 1, "just text", 0)
      .Meta(2, 3, "Chords", 0)
      .XFChord(2, 0x31, 0, 0)
      .XFChord(2, 0x35, 0, 480)
      .Finish(song);
  const Bytes expected = OneTrackFile(Opening()
                                          .NoteOn(0, 0, 60, 100)
                                          .XFChord(0, 0x31, 0, 0x7F, 0x7F)
                                          .XFChord(480, 0x35, 0, 0x7F, 0x7F)
                                          .NoteOff(480, 0, 60, 64)
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

// Both tracks 1 and 2 hold a single text, but only track 2's is written, because XF_IHDCommonEvent
// points at it.
TEST(Format0Writer, KeepsATrackThatHoldsOnlyTheXFHeader) {
  TSongStore song;
  SongStoreBuilder(1, 480, 3)
      .Channel(0, 0x90, 60, 100, 0)
      .Meta(1, 1, "just text", 0)
      .Meta(2, 1, "XFhd:2024:DE", 0)
      .Finish(song);
  // The reader records the header event; a track without counted events holds it.
  song.XF_IHDCommonEvent = song.MidiTrack[2].First()->Next();
  EXPECT_EQ(Format0(song), OneTrackFile(Opening().NoteOn(0, 0, 60, 100).Text(0, "XFhd:2024:DE").End()));
}

// The tempo and the chord at tick 960 lie past MaxSongPosition, yet both are written before the
// end-of-track event with deltas 480 and 0.
TEST(Format0Writer, EventsAfterTheLastNoteStayBeforeTheEnd) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Meta(0, 0x51, "\x0F\x42\x40", 960)
      .XFChord(0, 0x31, 0, 960)
      .Finish(song);
  // MaxSongPosition counts only up to the last note-off, not the later tempo and chord.
  ASSERT_EQ(song.MaxSongPosition, 480);
  const Bytes expected = OneTrackFile(Opening()
                                          .NoteOn(0, 0, 60, 100)
                                          .NoteOff(480, 0, 60, 64)
                                          .Tempo(480, 1000000)
                                          .XFChord(0, 0x31, 0, 0x7F, 0x7F)
                                          .End());
  EXPECT_EQ(Format0(song), expected);
}

// With no header event the entered common and language strings become texts right after the track
// name, before the first note.
TEST(Format0Writer, AddsEnteredHeaderTextsOnlyForASongWithoutHeaderEvents) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1).Channel(0, 0x90, 60, 100, 0).Finish(song);
  song.XF_IHDCommonAStr = "XFhd:2024:DE";
  song.XF_IHDLangAStr = "XFln:L1:Song";
  EXPECT_EQ(
      Format0(song),
      OneTrackFile(
          Opening().Text(0, "XFhd:2024:DE").Text(0, "XFln:L1:Song").NoteOn(0, 0, 60, 100).End()));

  // With its own header event the song carries the text itself.
  song.XF_IHDCommonEvent = song.MidiTrack[0].First();
  EXPECT_EQ(Format0(song),
            OneTrackFile(Opening().Text(0, "XFln:L1:Song").NoteOn(0, 0, 60, 100).End()));
}

// Without a song name the track is named after the file: the folder and the last ".mid" go, the
// dot in the folder name does not count, ".v2" stays, and each two-byte UTF-8 character becomes
// one byte (0xC3 0xBC to 0xFC, 0xC3 0x9F to 0xDF). The division 96 is carried into the header.
TEST(Format0Writer, NamesTheTrackAfterTheFileWhenTheSongHasNoName) {
  TSongStore song;
  SongStoreBuilder(0, 96, 1).Channel(0, 0xC0, 5, 0, 0).Finish(song);
  const Bytes expected = SmfBuilder(0, 96)
                             .Track(SmfTrack()
                                        .Meta(0, 0x21, Bytes{0x00})
                                        .TrackName(0,
                                                   "Gr\xFC\xDF"
                                                   "e.v2")
                                        .Program(0, 0, 5)
                                        .End())
                             .Build();
  EXPECT_EQ(Format0(song,
                    "/a.b/Gr\xC3\xBC\xC3\x9F"
                    "e.v2.mid"),
            expected);
}

// An empty text, an empty system exclusive event and an empty 0x7F meta event are all left out, so
// only the note follows the opening.
TEST(Format0Writer, DropsEmptyEventsOfEveryKind) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Meta(0, 1, "", 0)
      .SysEx(0, "", 0)
      .Meta(0, 0x7F, "", 0)
      .Channel(0, 0x90, 60, 100, 0)
      .Finish(song);
  EXPECT_EQ(Format0(song), OneTrackFile(Opening().NoteOn(0, 0, 60, 100).End()));
}

// Command 0xF1 as DType 2, 0xFF as DType 3 and 0x40, which lacks the status bit, as DType 1 each
// make BuildFormat0 throw EMidiError; its text follows Settings.CurrLanguage, German for "Deutsch"
// and English for "Englisch".
TEST(Format0Writer, EventThatCannotBeCodedRaisesInTheLanguageOfTheUser) {
  struct Case {
    std::uint8_t command;
    std::uint8_t dtype;
  };
  const Case cases[] = {{0xF1, 2}, {0xFF, 3}, {0x40, 1}};
  for (const auto& c : cases) {
    for (const bool german : {false, true}) {
      TSongStore song;
      song.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
      // A valid meta event is made first and only its Command and DType are overwritten.
      auto bad = NewMetaEvent(1, "x", 0);
      bad->Command = c.command;
      bad->DType = c.dtype;
      SongStoreBuilder(0, 480, 1).Add(0, std::move(bad)).Finish(song);
      try {
        BuildFormat0(song, "x.mid");
        // Reached only when building returned without throwing.
        ADD_FAILURE() << int{c.command};
      } catch (const EMidiError& e) {
        EXPECT_STREQ(e.what(), german ? "Fehler bei der kodierung der MidiDatei!"
                                      : "Error coding the midi file!");
      }
    }
  }
}

}  // namespace
}  // namespace lyrivo

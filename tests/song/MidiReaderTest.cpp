/*
 * Unit tests for ParseMidiFile and its helpers ReadVarLen and SplitXFInfoHeader, using files built
 * in memory with SmfBuilder and SmfTrack. The fixture keeps one TSongStore and FakeVoiceNames
 * across reads, so consecutive reads also show what a new read resets. ReadError turns an
 * EMidiError into a value, and Events lists a track's nodes between the head and the closing node.
 * The expectations pin down the linked track lists and their counters, running status, the tempo,
 * time and key tables, lyrics and XF events, voice names, and error texts with their offsets. They
 * also cover how events are released from the store.
 */
#include "song/MidiReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "support/FakeVoiceNames.h"
#include "support/SmfBuilder.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::FakeVoiceNames;
using test::SmfBuilder;
using test::SmfTrack;

// The generic message that many of the structural faults below are expected to produce.
constexpr const char* kMidiError = "Error in midi file!";

// Wraps a single track in a file with 480 ticks per quarter; the format defaults to 1.
Bytes OneTrack(const SmfTrack& track, std::uint16_t format = 1) {
  return SmfBuilder(format, 480).Track(track).Build();
}

// The offset of the first event byte of the first track chunk.
constexpr std::int64_t kFirstEvent = 14 + 8;

class MidiReaderTest : public testing::Test {
 protected:
  void Read(const Bytes& bytes) {
    song.SourceData = bytes;
    ParseMidiFile(song, voices);
  }

  // Returns the error of a failing read, or nothing when the read succeeds. Exceptions of any
  // other type still propagate.
  std::optional<EMidiError> ReadError(const Bytes& bytes) {
    try {
      Read(bytes);
    } catch (const EMidiError& e) {
      return e;
    }
    return std::nullopt;
  }

  // The nodes between the head node and the closing node.
  std::vector<PtrMidiEvent> Events(std::size_t t) const {
    std::vector<PtrMidiEvent> out;
    const TMyTrack& track = song.MidiTrack.at(t);
    // Skips the head and stops at the node whose Next is null, the closing node. at() throws for a
    // track index that does not exist.
    for (PtrMidiEvent e = track.First()->Next(); e && e->Next(); e = e->Next()) out.push_back(e);
    return out;
  }

  // The lyrics track is the extra last entry of MidiTrack.
  const TMyTrack& LyricsTrack() const { return song.MidiTrack.back(); }

  TSongStore song;
  FakeVoiceNames voices;
};

// Builds a byte string for comparing Meta contents that hold binary data.
std::string Str(std::initializer_list<std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// --- variable-length quantities --------------------------------------------

TEST(ReadVarLen, AcceptsUpToFiveBytesAndInt32Max) {
  struct Case {
    Bytes bytes;
    // The case is rejected when value is -1; used is then ignored.
    std::int32_t value;  // -1: rejected
    std::size_t used;
  };
  // Seven bits come from each byte. For example, 0x81 0x80 0x80 0x80 0x00 gives 1 << 28 =
  // 0x10000000. Five bytes are the limit, 0x7FFFFFFF is the largest value accepted, and padding
  // with 0x80 bytes still counts every byte read.
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 0x7F, 1},
      {{0x81, 0x00}, 0x80, 2},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
      {{0x81, 0x80, 0x80, 0x80, 0x00}, 0x10000000, 5},
      {{0x87, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF, 5},
      {{0x80, 0x80, 0x80, 0x80, 0x05}, 5, 5},            // padded, still five bytes
      {{0x88, 0x80, 0x80, 0x80, 0x00}, -1, 0},           // 2^31
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, -1, 0},           // 2^32 - 1
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, -1, 0},     // six bytes
      {{0x81, 0x80}, -1, 0},                             // cut off
      {{}, -1, 0},
  };
  for (const Case& c : cases) {
    // The leading byte puts the quantity at offset 1, so a reported offset of 1 shows the error
    // points at the quantity's start, not the buffer's.
    Bytes data = {0xAA};  // the quantity starts at offset 1
    data.insert(data.end(), c.bytes.begin(), c.bytes.end());
    // A byte after valid input proves the reader stops at the byte with bit 7 clear.
    if (c.value >= 0) data.push_back(0x42);  // must stay unread
    TSourceCursor cursor(data, false);
    cursor.Skip(1);
    if (c.value >= 0) {
      EXPECT_EQ(ReadVarLen(cursor), c.value) << testing::PrintToString(c.bytes);
      EXPECT_EQ(cursor.Offset(), 1 + c.used);
      continue;
    }
    try {
      ReadVarLen(cursor);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.bytes);
    } catch (const EMidiError& e) {
      EXPECT_STREQ(e.what(), kMidiError);
      // Every rejection reports the offset where the quantity began.
      EXPECT_EQ(e.Offset, 1);
    }
  }
}

TEST(ReadVarLen, ReadsWhatTheBuilderWrites) {
  // Each pair of values sits where the encoding grows by one byte. Each value must be read back
  // while consuming exactly the builder's bytes.
  for (std::uint32_t v : {0u, 0x7Fu, 0x80u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0x200000u, 0x0FFFFFFFu,
                          0x10000000u, 0x7FFFFFFFu}) {
    const Bytes bytes = test::VarLen(v);
    TSourceCursor cursor(bytes, false);
    EXPECT_EQ(ReadVarLen(cursor), static_cast<std::int32_t>(v));
    EXPECT_EQ(cursor.Remaining(), 0u);
  }
}

// --- track lists -------------------------------------------------------------

TEST_F(MidiReaderTest, BuildsHeadEventsAndClosingNodeForEveryTrack) {
  // Track 0 holds a tempo, a time signature and one note lasting 96 ticks. Track 1 holds only meta
  // events that are not counted.
  Read(SmfBuilder(1, 96)
           .Track(SmfTrack()
                      .Tempo(0, 500000)
                      .TimeSig(0, 3, 2)
                      .NoteOn(0, 0, 60, 100)
                      .NoteOff(96, 0, 60)
                      .End())
           .Track(SmfTrack().Text(0, "a").Meta(10, 0x06, "marker").Meta(20, 0x7F, "seq").End())
           .Build());

  EXPECT_EQ(song.MidiFileFormat, 1);
  EXPECT_EQ(song.NumberOfSourceTracks, 2);
  EXPECT_EQ(song.SourceTimeBase, 96);
  // The song ends at the note-off at tick 96.
  EXPECT_EQ(song.MaxSongPosition, 96);
  // Two declared tracks plus the lyrics track give three lists.
  ASSERT_EQ(song.MidiTrack.size(), 3u);
  for (const TMyTrack& track : song.MidiTrack) {
    const PtrMidiEvent head = track.First();
    ASSERT_NE(head, nullptr);
    // Every list opens with a head node of meta type 0x21 that holds one zero byte at tick 0. It
    // closes with an empty end-of-track node at the song's end.
    EXPECT_EQ(head->Command, 0xFF);
    EXPECT_EQ(head->MType, 0x21);
    EXPECT_EQ(head->Meta, std::string(1, '\0'));
    EXPECT_EQ(head->DLength, 1);
    EXPECT_EQ(head->Position, 0);
    const PtrMidiEvent last = track.TrkLastEvent;
    EXPECT_EQ(last->Next(), nullptr);
    EXPECT_EQ(last->MType, 0x2F);
    EXPECT_EQ(last->DLength, 0);
    EXPECT_TRUE(last->Meta.empty());
    EXPECT_EQ(last->Position, song.MaxSongPosition);
  }

  const auto t0 = Events(0);
  ASSERT_EQ(t0.size(), 4u);
  EXPECT_EQ(t0[0]->MType, 0x51);
  EXPECT_EQ(t0[1]->MType, 0x58);
  EXPECT_EQ(t0[2]->Command, 0x90);
  EXPECT_EQ(t0[3]->Command, 0x80);
  EXPECT_EQ(t0[3]->Position, 96);
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, 6);  // head, tempo, signature, 2 notes, closing
  // Only meta events that are never counted: head and closing node.
  EXPECT_EQ(Events(1).size(), 3u);
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 2);

  // The lyrics track gets a track-name event (meta type 3) reading "Lyrics", and that event is not
  // counted.
  const auto lyrics = Events(2);
  ASSERT_EQ(lyrics.size(), 1u);
  EXPECT_EQ(lyrics[0]->MType, 3);
  EXPECT_EQ(lyrics[0]->Meta, "Lyrics");
  EXPECT_EQ(lyrics[0]->DLength, 6);
  EXPECT_EQ(LyricsTrack().TrkEventCounter, 2);
  // A fresh read marks the melody track for rebuilding.
  EXPECT_TRUE(song.UpdateMelodyTrack);
}

TEST_F(MidiReaderTest, ReadsExactlyTheDeclaredTracks) {
  const SmfTrack notes = SmfTrack().NoteOn(0, 0, 60, 100).NoteOff(10, 0, 60).End();
  // Format 2 reads like format 1; chunks behind the declared ones are ignored.
  Read(SmfBuilder(2, 480)
           .Track(notes)
           .Track(notes)
           .Chunk("XFIH", test::BytesOf("junk"))
           .Track(SmfTrack().NoteOn(5000, 0, 60, 1))
           .DeclaredTracks(2)
           .Build());
  EXPECT_EQ(song.MidiFileFormat, 2);
  EXPECT_EQ(song.MidiTrack.size(), 3u);
  // The song ends at 10, so the note at 5000 in the third, undeclared track chunk was never read.
  EXPECT_EQ(song.MaxSongPosition, 10);

  // An unknown chunk between two track chunks is not skipped.
  const auto error = ReadError(
      SmfBuilder(1, 480).Track(notes).Chunk("XFIH", test::BytesOf("junk")).Track(notes).DeclaredTracks(2).Build());
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Error in TrackHeader - 1!");
  // The error points at the start of the unknown chunk: 14 header bytes, 8 track header bytes,
  // then the first track's data.
  EXPECT_EQ(error->Offset, 14 + 8 + static_cast<std::int64_t>(notes.Data().size()));
}

TEST_F(MidiReaderTest, RunningStatusAcrossSystemEventsDependsOnPrevCommandMode) {
  // Each of these event kinds is placed between two data pairs that rely on running status.
  const Bytes interrupting[] = {
      {0xFF, 0x01, 0x01, 'x'},  // meta
      {0xF0, 0x02, 0x01, 0xF7},  // system exclusive
      {0xF7, 0x01, 0x01},        // escape
      {0xF8},                    // real time
  };
  for (const Bytes& between : interrupting) {
    // A control change on channel 2 is followed by a bare data pair, the interrupting event and
    // another bare pair.
    const Bytes file = OneTrack(SmfTrack()
                                    .Control(0, 2, 7, 100)
                                    .Event(0, {10, 64})  // running status
                                    .Event(0, between)
                                    .Event(0, {11, 1})
                                    .End());
    // Mode 1 keeps the running status across the interrupting event, so the last pair is still a
    // control change on channel 2.
    song.Settings.PrevCommandMode = 1;
    Read(file);
    auto events = Events(0);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1]->Command, 0xB2);
    EXPECT_EQ(events[1]->Value, (std::array<std::uint8_t, 2>{10, 64}));
    EXPECT_EQ(events.back()->Command, 0xB2);
    EXPECT_EQ(events.back()->Value, (std::array<std::uint8_t, 2>{11, 1}));

    // Mode 0 drops the running status, so the bare 11 after the interruption is a data byte
    // without a status.
    song.Settings.PrevCommandMode = 0;
    const auto error = ReadError(file);
    ASSERT_TRUE(error) << testing::PrintToString(between);
    EXPECT_STREQ(error->what(), "Error in midifile!");
    // The offset is the bare data byte 11. For the meta event it is 22 + 4 (delta and control
    // change) + 3 (delta and first pair) + 1 (delta) + 4 (event) + 1 (delta) = 35.
    EXPECT_EQ(error->Offset, kFirstEvent + 4 + 3 + 1 + static_cast<std::int64_t>(between.size()) + 1);
  }
}

TEST_F(MidiReaderTest, RunningStatusOfTwoByteMessagesTakesOneDataByte) {
  // A program change takes one data byte, so each single byte after a delta is a whole message
  // under running status.
  Read(OneTrack(SmfTrack().Program(0, 3, 5).Event(7, {6}).Event(0, {17}).End()));
  const auto events = Events(0);
  ASSERT_EQ(events.size(), 3u);
  for (const PtrMidiEvent e : events) {
    EXPECT_EQ(e->Command, 0xC3);
    EXPECT_EQ(e->DLength, 2);
  }
  // A two-byte message keeps a zero second value and still reports DLength 2.
  EXPECT_EQ(events[1]->Value, (std::array<std::uint8_t, 2>{6, 0}));
  EXPECT_EQ(events[1]->Position, 7);
}

TEST_F(MidiReaderTest, NormalisesChannelMessages) {
  struct Case {
    Bytes in;
    std::uint8_t command;
    std::array<std::uint8_t, 2> value;
    std::int32_t length;
  };
  // A note-on with velocity 0 becomes a note-off with velocity 17, and a note-off velocity above
  // 127 becomes 64. Other second data bytes above 127 are clipped to 127.
  const Case cases[] = {
      {{0x93, 60, 0}, 0x83, {60, 17}, 3},    // note-on with velocity 0 is a note-off
      {{0x83, 60, 200}, 0x83, {60, 64}, 3},  // note-off velocity above 127
      {{0x93, 60, 200}, 0x93, {60, 127}, 3},
      {{0xB3, 7, 200}, 0xB3, {7, 127}, 3},
      {{0xE3, 0, 200}, 0xE3, {0, 127}, 3},
      {{0xA3, 60, 50}, 0xA3, {60, 50}, 3},
      {{0xC3, 5}, 0xC3, {5, 0}, 2},
      {{0xD3, 64}, 0xD3, {64, 0}, 2},
  };
  for (const Case& c : cases) {
    Read(OneTrack(SmfTrack().Event(0, c.in)));
    const auto events = Events(0);
    ASSERT_EQ(events.size(), 1u);
    const PtrMidiEvent e = events[0];
    EXPECT_EQ(e->Command, c.command) << testing::PrintToString(c.in);
    EXPECT_EQ(e->Value, c.value) << testing::PrintToString(c.in);
    // ValueOrg holds the normalised values as well, not the raw bytes.
    EXPECT_EQ(e->ValueOrg, c.value) << testing::PrintToString(c.in);
    EXPECT_EQ(e->DLength, c.length);
    EXPECT_EQ(e->DType, 1);
    // Channel messages carry MType -1 and DType 1.
    EXPECT_EQ(e->MType, -1);
    EXPECT_FALSE(e->Hidden);
  }
}

TEST_F(MidiReaderTest, KeepsAndCountsEventsByKind) {
  struct Case {
    const char* what;
    Bytes event;
    bool kept;
    bool counted;
  };
  // Kept events hold their data in Meta. Only tempo, SMPTE offset, time and key signatures and
  // system exclusive raise the counter. Empty events, wrong-length tempo or time signatures,
  // channel prefix, port, meta types 0x0A and 0x60, escapes and real-time bytes are all dropped.
  const Case cases[] = {
      {"sequence number", {0xFF, 0x00, 0x02, 0, 1}, true, false},
      {"copyright", {0xFF, 0x02, 0x01, 'c'}, true, false},
      {"instrument", {0xFF, 0x04, 0x01, 'i'}, true, false},
      {"marker", {0xFF, 0x06, 0x01, 'm'}, true, false},
      {"program name", {0xFF, 0x08, 0x01, 'p'}, true, false},
      {"device name", {0xFF, 0x09, 0x01, 'd'}, true, false},
      {"type 0x4B", {0xFF, 0x4B, 0x01, 'x'}, true, false},
      {"text", {0xFF, 0x01, 0x01, 't'}, true, false},
      {"cue point", {0xFF, 0x07, 0x01, 'q'}, true, false},
      {"sequencer-specific", {0xFF, 0x7F, 0x02, 0x43, 0x00}, true, false},
      {"tempo", {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, true, true},
      {"SMPTE offset", {0xFF, 0x54, 0x05, 0, 0, 0, 0, 0}, true, true},
      {"time signature", {0xFF, 0x58, 0x04, 4, 2, 24, 8}, true, true},
      {"key signature", {0xFF, 0x59, 0x02, 0, 0}, true, true},
      {"system exclusive", {0xF0, 0x03, 0x7E, 0x7F, 0xF7}, true, true},
      {"empty text", {0xFF, 0x01, 0x00}, false, false},
      {"empty key signature", {0xFF, 0x59, 0x00}, false, false},
      {"short tempo", {0xFF, 0x51, 0x02, 0x07, 0xA1}, false, false},
      {"long tempo", {0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0}, false, false},
      {"short time signature", {0xFF, 0x58, 0x03, 4, 2, 24}, false, false},
      {"channel prefix", {0xFF, 0x20, 0x01, 0}, false, false},
      {"port", {0xFF, 0x21, 0x01, 0}, false, false},
      {"type 0x0A", {0xFF, 0x0A, 0x01, 'x'}, false, false},
      {"type 0x60", {0xFF, 0x60, 0x01, 'x'}, false, false},
      {"empty system exclusive", {0xF0, 0x00}, false, false},
      {"escape", {0xF7, 0x02, 0xF8, 0xF7}, false, false},
      {"real time", {0xFA}, false, false},
  };
  for (const Case& c : cases) {
    Read(OneTrack(SmfTrack().Event(0, c.event).End()));
    const auto events = Events(0);
    ASSERT_EQ(events.size(), c.kept ? 1u : 0u) << c.what;
    // 2 stands for head plus closing node; one counted event makes 3.
    EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, c.counted ? 3 : 2) << c.what;
    if (c.kept) {
      // Meta data follow status, type and a one-byte length for meta events, and status and length
      // for system exclusive. The Meta of a system exclusive therefore keeps its final 0xF7.
      const long dataAt = c.event[0] == 0xFF ? 3 : 2;  // all lengths here take one byte
      EXPECT_EQ(events[0]->Meta, std::string(c.event.begin() + dataAt, c.event.end())) << c.what;
      EXPECT_EQ(events[0]->DLength, static_cast<std::int32_t>(events[0]->Meta.size())) << c.what;
      EXPECT_EQ(events[0]->DType, 2) << c.what;
      EXPECT_EQ(events[0]->Command, c.event[0]) << c.what;
      // Only meta events carry a type; system exclusive reports -1.
      EXPECT_EQ(events[0]->MType, c.event[0] == 0xFF ? c.event[1] : -1) << c.what;
    }
  }
}

// --- tempo, signature and key tables -------------------------------------------

TEST_F(MidiReaderTest, TempoMapTakesTheFirstTracksTempoEvents) {
  // The first track's tempos form the map, and the tempo of track 1 stays out. 600 microseconds
  // would give 100000 bpm, which the 16-bit Tempo holds as 65535.
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack()
                      .Tempo(0, 500000)
                      .Tempo(480, 320000)   // 187.5 bpm
                      .Tempo(480, 192000)   // 312.5 bpm
                      .Tempo(0, 600)        // too fast for 16 bits
                      .NoteOn(0, 0, 60, 1)
                      .End())
           .Track(SmfTrack().Tempo(0, 600000).NoteOn(0, 0, 60, 1).End())
           .Build());
  // Four entries are filled. Elements counts one open entry more, and the array holds one slot
  // beyond that.
  EXPECT_EQ(song.TempoArrayCounter, 4);
  EXPECT_EQ(song.TempoArrayElements, 5);
  ASSERT_EQ(song.TempoArray.size(), 6u);
  struct Expected {
    std::int32_t position, micros;
    std::uint16_t bpm;
  };
  // Positions add up the deltas: 0, 480, 960, and 960 again for a delta of 0. Of the halves, 187.5
  // is expected as 188 and 312.5 as 312, each going to its even neighbour.
  const Expected expected[] = {{0, 500000, 120}, {480, 320000, 188}, {960, 192000, 312}, {960, 600, 65535}};
  for (std::size_t i = 0; i < 4; ++i) {
    const TTempo& t = song.TempoArray[i];
    EXPECT_EQ(t.SongPosition, expected[i].position) << i;
    EXPECT_EQ(t.TempoLongInt, expected[i].micros) << i;
    EXPECT_EQ(t.OriginalTempoLongint, expected[i].micros) << i;
    EXPECT_EQ(t.OldTempoLongInt, expected[i].micros) << i;
    EXPECT_EQ(t.Tempo, expected[i].bpm) << i;
  }
  EXPECT_EQ(song.TempoArray[4].SongPosition, -1);  // for the opener to fill
  EXPECT_EQ(song.TempoArray[5].SongPosition, 0);
  // The tempo event of track 1 stays an event of its track.
  EXPECT_EQ(Events(1)[0]->MType, 0x51);
  // Track 1 counts head, tempo, note and closing node, which makes 4.
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 4);
}

// A line per tempo or signature event of a track: "tick tempo micros" or
// "tick n/d".
std::vector<std::string> MapEvents(const std::vector<PtrMidiEvent>& events) {
  std::vector<std::string> out;
  for (PtrMidiEvent e : events) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(e->Meta.at(i)); };
    const std::string tick = std::to_string(e->Position) + " ";
    if (e->MType == 0x51)
      out.push_back(tick + "tempo " + std::to_string(byte(0) << 16 | byte(1) << 8 | byte(2)));
    if (e->MType == 0x58)
      out.push_back(tick + std::to_string(byte(0)) + "/" + std::to_string(1 << byte(1)));
  }
  return out;
}

TEST_F(MidiReaderTest, TempoAndSignaturesOfLaterTracksJoinTheFirstTrackOfAFormat1File) {
  // Where the first track (or a lower track) has one of a kind at a tick,
  // that one holds and the later one stays in its track.
  SmfTrack first, second, third;
  // Track 0 holds a name, a tempo at 0 and 4/4 at 1920. Track 1 holds a tempo at 0, a note, and a
  // tempo and 3/4 at 960. Track 2 holds a tempo at 960, 6/8 at 1920, a tempo at 2880 and a
  // trailing text.
  first.TrackName(0, "Song").Tempo(0, 500000).TimeSig(1920, 4, 2).End();
  second.Tempo(0, 600000).NoteOn(0, 0, 60, 100).Tempo(960, 400000).TimeSig(0, 3, 2)
      .NoteOff(960, 0, 60).End();
  third.Tempo(960, 300000).TimeSig(960, 6, 3).Tempo(960, 700000).Text(0, "end").End();
  struct Case {
    std::uint16_t format;
    std::vector<std::string> first, second, third;
  };
  // In format 1, track 1's tempo at 0 meets track 0's and stays, while its tempo and 3/4 at 960
  // join track 0. Track 2's tempo at 960 then meets that joined tempo and stays. Its 6/8 meets the
  // 4/4 at 1920 and stays, so only its tempo at 2880 joins.
  const Case cases[] = {
      {1,
       {"0 tempo 500000", "960 tempo 400000", "960 3/4", "1920 4/4", "2880 tempo 700000"},
       {"0 tempo 600000"},
       {"960 tempo 300000", "1920 6/8"}},
      // Format 0 declares one track; format 2 holds songs of their own.
      {0,
       {"0 tempo 500000", "1920 4/4"},
       {"0 tempo 600000", "960 tempo 400000", "960 3/4"},
       {"960 tempo 300000", "1920 6/8", "2880 tempo 700000"}},
      {2,
       {"0 tempo 500000", "1920 4/4"},
       {"0 tempo 600000", "960 tempo 400000", "960 3/4"},
       {"960 tempo 300000", "1920 6/8", "2880 tempo 700000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Read(SmfBuilder(c.format, 480).Track(first).Track(second).Track(third).Build());
    EXPECT_EQ(MapEvents(Events(0)), c.first);
    EXPECT_EQ(MapEvents(Events(1)), c.second);
    EXPECT_EQ(MapEvents(Events(2)), c.third);
    // Tempo and signatures are counted events; the rest stays where it was.
    EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, static_cast<std::int32_t>(c.first.size()) + 2);
    // Track 1 also holds its note-on and note-off, hence + 4 rather than + 2.
    EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, static_cast<std::int32_t>(c.second.size()) + 4);
    EXPECT_EQ(song.MidiTrack[2].TrkEventCounter, static_cast<std::int32_t>(c.third.size()) + 2);
    EXPECT_EQ(Events(1).size(), c.second.size() + 2);
    // Track 2's text stays its last event after the moves.
    EXPECT_EQ(Events(2).back()->MType, 0x01);
    EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->MType, 0x2F);

    // The maps are the first track's.
    std::vector<std::string> maps;
    for (std::int32_t k = 0; k < song.TempoArrayCounter; ++k)
      maps.push_back(std::to_string(song.TempoArray[k].SongPosition) + " tempo " +
                     std::to_string(song.TempoArray[k].OriginalTempoLongint));
    for (std::int32_t k = 0; k < song.TimeSignCounter; ++k)
      maps.push_back(std::to_string(song.TimeSignature[k].SongPosition) + " " +
                     std::to_string(song.TimeSignature[k].Numerator) + "/" +
                     std::to_string(song.TimeSignature[k].Denominator));
    // The tables list all tempos first and then all signatures, each in order. The first track's
    // lines are therefore partitioned stably to match.
    std::vector<std::string> expected = c.first;
    std::stable_partition(expected.begin(), expected.end(),
                          [](const std::string& line) { return line.find("tempo") != std::string::npos; });
    EXPECT_EQ(maps, expected);
    // Each table keeps one open entry after its filled ones.
    EXPECT_EQ(song.TempoArrayElements, song.TempoArrayCounter + 1);
    EXPECT_EQ(song.TimeSignElements, song.TimeSignCounter + 1);
    EXPECT_EQ(song.TempoArray[static_cast<std::size_t>(song.TempoArrayCounter)].SongPosition, -1);
  }
}

TEST_F(MidiReaderTest, TablesWithoutEventsHoldTwoOpenEntries) {
  // A file without tempo or signature events still gets two entries in each table, both open at
  // -1, with one more slot in the array.
  Read(OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).End()));
  EXPECT_EQ(song.TempoArrayElements, 2);
  ASSERT_EQ(song.TempoArray.size(), 3u);
  EXPECT_EQ(song.TempoArray[0].SongPosition, -1);
  EXPECT_EQ(song.TempoArray[1].SongPosition, -1);
  EXPECT_EQ(song.TimeSignElements, 2);
  ASSERT_EQ(song.TimeSignature.size(), 3u);
  EXPECT_EQ(song.TimeSignature[1].SongPosition, -1);
}

TEST_F(MidiReaderTest, TimeSignaturesKeepTheNoteValue) {
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack().TimeSig(0, 6, 3, 36, 8).TimeSig(1920, 3, 7, 24, 9).End())
           .Track(SmfTrack().TimeSig(0, 2, 1).End())
           .Build());
  // Only track 0's signatures fill the table; track 1's 2/2 stays out.
  EXPECT_EQ(song.TimeSignCounter, 2);
  EXPECT_EQ(song.TimeSignElements, 3);
  const TTimeSign& a = song.TimeSignature[0];
  EXPECT_EQ(a.Numerator, 6);
  EXPECT_EQ(a.Denominator, 8);
  EXPECT_EQ(a.TicksInMClick, 36);
  EXPECT_EQ(a._32NotesInQNote, 8);
  EXPECT_EQ(a.SongPosition, 0);
  // A power of 7 gives 2^7 = 128, the largest denominator accepted; a power of 8 is rejected
  // further down.
  EXPECT_EQ(song.TimeSignature[1].Denominator, 128);
  EXPECT_EQ(song.TimeSignature[1].SongPosition, 1920);
  EXPECT_EQ(song.TimeSignature[2].SongPosition, -1);
}

TEST_F(MidiReaderTest, KeySignaturesPointAtTheirEvents) {
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack().NoteOn(0, 0, 60, 1).End())
           .Track(SmfTrack()
                      .KeySig(0, -3, 1)                 // three flats, minor
                      .Meta(10, 0x59, Bytes{})          // empty: dropped, not counted
                      .Meta(20, 0x59, Bytes{2})         // D major without the mode byte
                      .End())
           .Build());
  // There is one key array per list, the lyrics track included; only track 1 has entries.
  ASSERT_EQ(song.KeySignArray.size(), 3u);
  EXPECT_EQ(song.KeySignArray[0].Elements, 0);
  EXPECT_EQ(song.KeySignArray[2].Elements, 0);
  const TKeySignArray& keys = song.KeySignArray[1];
  ASSERT_EQ(keys.Elements, 2);
  ASSERT_EQ(keys.ValArray.size(), 2u);
  const auto events = Events(1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(keys.ValArray[0].MidiEvent, events[0]);
  // SF holds the sharps-or-flats byte unsigned, so -3 is stored as 253.
  EXPECT_EQ(keys.ValArray[0].SF, 253);
  EXPECT_EQ(keys.ValArray[0].MI, 1);
  EXPECT_EQ(keys.ValArray[1].MidiEvent, events[1]);
  EXPECT_EQ(keys.ValArray[1].SF, 2);
  // A key signature with only one data byte is kept, with mode 0.
  EXPECT_EQ(keys.ValArray[1].MI, 0);
  // Track 1 counts head, two key signatures and closing node, which makes 4; the empty one adds
  // nothing.
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 4);
}

TEST_F(MidiReaderTest, SongEndIgnoresMetaEventsFromEndOfTrackOn) {
  struct Case {
    const char* what;
    Bytes late;  // event 1000 ticks after the last note at 480
    std::int32_t end;
  };
  // The late event sits at 480 + 1000 = 1480. Meta types from 0x2F up leave the end at 480, while
  // lower types and non-meta events move it, even when dropped. The end-of-track at 1980 does not
  // count either.
  const Case cases[] = {
      {"tempo", {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 480},
      {"key signature", {0xFF, 0x59, 0x02, 0, 0}, 480},
      {"sequencer-specific", {0xFF, 0x7F, 0x01, 0}, 480},
      {"dropped port", {0xFF, 0x21, 0x01, 0}, 1480},  // below 0x2F: counts though dropped
      {"text", {0xFF, 0x01, 0x01, 'x'}, 1480},
      {"dropped empty text", {0xFF, 0x01, 0x00}, 1480},
      {"dropped real time", {0xF8}, 1480},
      {"dropped escape", {0xF7, 0x00}, 1480},
  };
  for (const Case& c : cases) {
    Read(OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(480, 0, 60).Event(1000, c.late).End(500)));
    EXPECT_EQ(song.MaxSongPosition, c.end) << c.what;
    EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->Position, c.end) << c.what;
  }
}

// --- lyrics, names and XF events ----------------------------------------------

TEST_F(MidiReaderTest, LyricsOfEveryTrackGoToTheLyricsTrack) {
  // The lyrics of tracks 0 and 3 both land on the lyrics track at index 4, after its name event.
  // The empty lyric is dropped, but its delta still counts, which puts "lo " at 100 + 5 + 5 = 110.
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack().Lyric(0, "a").End())
           .Track(SmfTrack().NoteOn(0, 0, 60, 1).End())
           .Track(SmfTrack().NoteOn(0, 0, 60, 1).End())
           .Track(SmfTrack().Lyric(100, "Hel").Meta(5, 0x05, Bytes{}).Lyric(5, "lo ").NoteOn(0, 1, 60, 1).End())
           .Build());
  EXPECT_EQ(song.HyphenArrayElements, 3);
  const auto lyrics = Events(4);
  ASSERT_EQ(lyrics.size(), 4u);  // track name and three lyrics
  EXPECT_EQ(lyrics[1]->Meta, "a");
  EXPECT_EQ(lyrics[2]->Meta, "Hel");
  EXPECT_EQ(lyrics[2]->Position, 100);
  EXPECT_EQ(lyrics[3]->Meta, "lo ");
  EXPECT_EQ(lyrics[3]->Position, 110);
  // The three lyrics are counted and the name is not: 2 + 3 = 5.
  EXPECT_EQ(LyricsTrack().TrkEventCounter, 5);
  const auto t3 = Events(3);
  ASSERT_EQ(t3.size(), 1u);
  EXPECT_EQ(t3[0]->Command, 0x91);
  // Track 0 ends up empty because its only event moved.
  EXPECT_EQ(Events(0).size(), 0u);
}

TEST_F(MidiReaderTest, SongNameComesFromTheFirstTrackNameItMayUse) {
  struct Case {
    std::uint16_t format;
    std::vector<std::string> track0, track1;
    std::string expected;
  };
  // In formats 1 and 2 the second track's names are never taken. In format 0 the first non-empty
  // name of the second track is taken when the first track offers none.
  const Case cases[] = {
      {1, {"Song", "Later"}, {"Piano"}, "Song"},
      {1, {}, {"Piano"}, ""},
      {2, {}, {"Piano"}, ""},
      {1, {"", "Later"}, {}, "Later"},  // an empty name is dropped
      {0, {}, {"Piano", "Bass"}, "Piano"},
      {0, {""}, {"Piano"}, "Piano"},
  };
  for (const Case& c : cases) {
    SmfTrack t0, t1;
    for (const auto& name : c.track0) t0.TrackName(10, name);
    for (const auto& name : c.track1) t1.TrackName(0, name);
    Read(SmfBuilder(c.format, 480).Track(t0.End()).Track(t1.End()).Build());
    EXPECT_EQ(song.SongMetaName, c.expected) << c.format << " " << testing::PrintToString(c.track0);
  }
}

TEST_F(MidiReaderTest, ChordSysExBecomesTheXFChordMetaEvent) {
  // A chord system exclusive becomes a sequencer-specific meta event with a rewritten body. The
  // final 0xF7 is dropped, leaving seven bytes.
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack().NoteOn(0, 0, 60, 1).End())
           .Track(SmfTrack().SysEx(0, {0x43, 0x7E, 0x02, 0x22, 0x13, 0x24, 0x7F, 0xF7}).End())
           .Build());
  const auto events = Events(1);
  ASSERT_EQ(events.size(), 1u);
  const PtrMidiEvent e = events[0];
  EXPECT_EQ(e->Command, 0xFF);
  EXPECT_EQ(e->MType, 0x7F);
  EXPECT_EQ(e->DType, 2);
  EXPECT_EQ(e->DLength, 7);
  EXPECT_EQ(e->Meta, Str({0x43, 0x7B, 0x01, 0x22, 0x13, 0x33, 0x7F}));
  // Unlike meta chords, the converted chord stays counted: 2 + 1 = 3.
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 3);
  // The conversion counts as an XF chord and records track 1 as the track with chords.
  EXPECT_EQ(song.XF_Counter, 1);
  EXPECT_EQ(song.XF_TrackNb, 1);
  EXPECT_TRUE(song.XF_Present);
}

TEST_F(MidiReaderTest, XFChordsRespellRootAndBass) {
  // Root and bass of well-formed chord events are rewritten. The too-short event and the one with
  // a different third byte are left byte for byte.
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack()
                      .XFChord(0, 0x21, 0, 0x24, 0)
                      .XFChord(0, 0x43, 1, 0x47, 2)
                      .XFChord(0, 0x31, 3, 0x7F, 0)
                      .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x21, 0, 0x21})  // too short
                      .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x00, 0x21, 0, 0x21, 0})  // not a chord
                      .End())
           .Track(SmfTrack().XFChord(0, 0x24, 0, 0x21, 0).End())
           .Track(SmfTrack().NoteOn(0, 0, 60, 1).End())
           .Build());
  const auto t0 = Events(0);
  ASSERT_EQ(t0.size(), 5u);
  EXPECT_EQ(t0[0]->Meta, Str({0x43, 0x7B, 0x01, 0x37, 0, 0x33, 0}));
  EXPECT_EQ(t0[1]->Meta, Str({0x43, 0x7B, 0x01, 0x34, 1, 0x31, 2}));
  EXPECT_EQ(t0[2]->Meta, Str({0x43, 0x7B, 0x01, 0x31, 3, 0x7F, 0}));
  EXPECT_EQ(t0[3]->Meta, Str({0x43, 0x7B, 0x01, 0x21, 0, 0x21}));
  EXPECT_EQ(t0[4]->Meta, Str({0x43, 0x7B, 0x00, 0x21, 0, 0x21, 0}));
  EXPECT_EQ(Events(1)[0]->Meta, Str({0x43, 0x7B, 0x01, 0x33, 0, 0x37, 0}));
  // Four chords are rewritten: three in track 0 and one in track 1.
  EXPECT_EQ(song.XF_Counter, 4);
  EXPECT_EQ(song.XF_TrackNb, 1);  // the last track with a chord
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, 2);  // meta chords are not counted
}

TEST_F(MidiReaderTest, RecordsTheXFHeaderEventsAndSplitsTheirFields) {
  // Text events that start with the header tags, and the cue point that starts with the lyric tag,
  // are remembered by pointer; the plain "cue" is not.
  Read(OneTrack(SmfTrack()
                    .Text(0, "XFhd:1999:old")
                    .Text(0, "XFhd:2005::Pop")
                    .Text(0, "XFln:L2:Caf\xE9\r\nNoir:Me")
                    .Meta(0, 0x07, "$Lyrc:1:270:L2")
                    .Meta(0, 0x07, "cue")
                    .End()));
  const auto events = Events(0);
  EXPECT_EQ(song.XF_IHDCommonEvent, events[1]);  // the last one wins
  EXPECT_EQ(song.XF_IHDLangEvent, events[2]);
  EXPECT_EQ(song.XF_LyrHeaderEvent, events[3]);
  // Fields split at ':', and an empty field between two separators stays empty.
  EXPECT_EQ(song.XF_IHDCommonAStr, "XFhd:2005::Pop");
  const TXF_IHDCommonData& c = song.XF_IHDCommonData;
  EXPECT_EQ(c.HeaderID, "XFhd");
  EXPECT_EQ(c.Date, "2005");
  EXPECT_EQ(c.Country, "");
  EXPECT_EQ(c.Category, "Pop");
  EXPECT_EQ(c.Beat, "");
  const TXF_IHDLangData& l = song.XF_IHDLangData;
  EXPECT_EQ(song.XF_IHDLangAStr, "XFln:L2:Caf\xE9\r\nNoir:Me");
  // The raw string keeps its bytes, but the split fields are converted. The CR LF inside the third
  // field also separates fields, so "Noir" lands in Composer.
  EXPECT_EQ(l.HeaderID, "XFln");
  EXPECT_EQ(l.Language, "L2");
  EXPECT_EQ(l.SongName, "Caf\xC3\xA9");  // Windows-1252 read as UTF-8
  EXPECT_EQ(l.Composer, "Noir");
  EXPECT_EQ(l.Lyricist, "Me");
  EXPECT_EQ(l.Arranger, "");
}

TEST_F(MidiReaderTest, ANewSongDoesNotInheritTheXFHeader) {
  // A second read into the same store must clear the header pointers, raw strings and split fields
  // left by the first.
  Read(OneTrack(SmfTrack().Text(0, "XFhd:2005::Pop").Text(0, "XFln:L1:Song").End()));
  ASSERT_EQ(song.XF_IHDCommonData.Date, "2005");
  Read(OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).End()));
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.XF_IHDLangEvent, nullptr);
  EXPECT_TRUE(song.XF_IHDCommonAStr.empty());
  EXPECT_TRUE(song.XF_IHDLangAStr.empty());
  EXPECT_EQ(song.XF_IHDCommonData.HeaderID, "");
  EXPECT_EQ(song.XF_IHDCommonData.Date, "");
  EXPECT_EQ(song.XF_IHDLangData.SongName, "");
}

TEST(SplitXFInfoHeader, FillsOnlyTheFieldsTheEventHolds) {
  TSongStore song;
  // Fields the event does not reach keep their previous values, and the fields it holds are
  // overwritten.
  song.XF_IHDCommonData.Composer = "kept";
  song.XF_IHDCommonData.Beat = "kept";
  song.XF_IHDCommonData.Date = "replaced";
  const EventOwner common = NewMetaEvent(1, "XFhd:2005::Pop:", 0);
  song.XF_IHDCommonEvent = common.get();
  SplitXFInfoHeader(song);
  EXPECT_EQ(song.XF_IHDCommonData.HeaderID, "XFhd");
  EXPECT_EQ(song.XF_IHDCommonData.Date, "2005");
  EXPECT_EQ(song.XF_IHDCommonData.Category, "Pop");
  EXPECT_EQ(song.XF_IHDCommonData.Beat, "kept");  // a final separator adds no line
  EXPECT_EQ(song.XF_IHDCommonData.Composer, "kept");

  // Lines beyond the thirteen fields are ignored.
  const EventOwner full = NewMetaEvent(1, "XFhd:1:2:3:4:5:6:7:8:9:10:11:K:extra", 0);
  song.XF_IHDCommonEvent = full.get();
  SplitXFInfoHeader(song);
  EXPECT_EQ(song.XF_IHDCommonData.Keyword, "K");
  // Cleared so that the store no longer points at an event owned by this test.
  song.XF_IHDCommonEvent = nullptr;
}

// --- voices per channel -----------------------------------------------------------

TEST_F(MidiReaderTest, NamesTheFirstVoiceOfEachChannel) {
  // Control takes tick, channel, controller and value; Program takes tick, channel and program. A
  // channel is named by its first program change together with the bank selects seen before it.
  Read(SmfBuilder(1, 480)
           .Track(SmfTrack()
                      .Control(0, 0, 0, 8)
                      .Control(0, 0, 32, 0)
                      .Program(0, 0, 16)        // (8, 0, 16): a bass voice by bank
                      .Program(10, 0, 40)       // later ones change nothing
                      .Control(0, 0, 0, 5)
                      .Program(0, 1, 33)        // a bass program in any bank
                      .Control(0, 3, 0, 1)      // MSB without LSB
                      .Program(0, 3, 4)
                      .Program(0, 9, 25)
                      .Program(500, 4, 10)
                      .End())
           .Track(SmfTrack().Program(0, 4, 11).Control(0, 4, 32, 3).End())
           .Build());
  EXPECT_FALSE(song.YamahaFile);
  EXPECT_EQ(song.Ctrl00Arr[0], 8);
  EXPECT_EQ(song.Ctrl32Arr[0], 0);
  EXPECT_EQ(song.ProgChangeArr[0], 16);
  EXPECT_EQ(song.ProgChangeArr[4], 10);  // track 0 is read before track 1
  EXPECT_EQ(song.Ctrl32Arr[4], 3);
  EXPECT_EQ(song.ProgChangeNames[0], "Patch(8,0,16)");
  EXPECT_EQ(song.ProgChangeNames[1], "Patch(0,0,33)");
  // A bank MSB without an LSB still shows bank 0,0 in the name.
  EXPECT_EQ(song.ProgChangeNames[3], "Patch(0,0,4)");
  // Channel 9 is named as a drum kit with both banks shown as -1.
  EXPECT_EQ(song.ProgChangeNames[9], "Drum(-1,-1,25)");
  // Channel 2 has no program change, so its name shows program -1.
  EXPECT_EQ(song.ProgChangeNames[2], "Patch(0,0,-1)");
  const std::array<bool, 16> bass = {true, true};
  EXPECT_EQ(song.BassOnChannel, bass);
}

TEST_F(MidiReaderTest, YamahaFilesAskTheKeyboardTablesFirst) {
  voices.Tyros4.insert({8, 0, 16});
  voices.Tyros3.insert({8, 1, 17});
  // (8,0,16) is in both tables, so the expected name for channel 0 shows which table is asked
  // first.
  voices.Tyros3.insert({8, 0, 16});
  Read(OneTrack(SmfTrack()
                    .Control(0, 9, 0, 127)
                    .Program(0, 9, 0)
                    .Control(0, 0, 0, 8).Control(0, 0, 32, 0).Program(0, 0, 16)
                    .Control(0, 1, 0, 8).Control(0, 1, 32, 1).Program(0, 1, 17)
                    .Control(0, 2, 0, 0).Control(0, 2, 32, 0).Program(0, 2, 5)
                    .Control(0, 3, 0, 127).Program(0, 3, 1)
                    .Program(0, 4, 7)
                    .End()));
  EXPECT_TRUE(song.YamahaFile);
  // A bank MSB of 127 makes the channel a drum kit, on channel 3 as well as 9, with the missing
  // LSB shown as -1.
  EXPECT_EQ(song.ProgChangeNames[9], "Drum(127,-1,0)");
  EXPECT_EQ(song.ProgChangeNames[0], "Tyros4(8,0,16)");
  EXPECT_EQ(song.ProgChangeNames[1], "Tyros3(8,1,17)");
  // A voice missing from both tables falls back to the general name.
  EXPECT_EQ(song.ProgChangeNames[2], "Patch(0,0,5)");
  EXPECT_EQ(song.ProgChangeNames[3], "Drum(127,-1,1)");
  EXPECT_EQ(song.ProgChangeNames[4], "Patch(0,0,7)");
  EXPECT_TRUE(song.BassOnChannel[0]);
  EXPECT_TRUE(song.BassOnChannel[1]);
}

TEST_F(MidiReaderTest, NamesVoicesFromTheApplicationTables) {
  // The application's own tables are used here. The test relies only on Map being indexed by
  // program number and giving distinct names.
  const TVoiceNames tables;
  song.SourceData = OneTrack(SmfTrack().Program(0, 0, 33).Program(0, 1, 0).End());
  ParseMidiFile(song, tables);
  EXPECT_FALSE(song.ProgChangeNames[0].empty());
  EXPECT_EQ(song.ProgChangeNames[0], tables.Map[33]);
  EXPECT_EQ(song.ProgChangeNames[1], tables.Map[0]);
  EXPECT_NE(song.ProgChangeNames[0], song.ProgChangeNames[1]);
}

// --- failures --------------------------------------------------------------------------

struct FailureCase {
  const char* what;
  Bytes file;
  std::string english;
  std::string german;
  std::int64_t offset;
};

std::vector<FailureCase> FailureTable() {
  const Bytes good = OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).End());
  // Byte 3 lies in the "MThd" tag, byte 7 is the last byte of the header length, and byte 17 lies
  // in the "MTrk" tag at offset 14.
  Bytes badMagic = good;
  badMagic[3] = 'x';
  Bytes badLength = good;
  badLength[7] = 7;
  Bytes badTrack = good;
  badTrack[17] = 'x';
  const std::string ended = "Error in midi file!";
  const std::string endedDe = "Fehler in der MidiDatei!";
  // Value errors report the offset just past the offending message: 22 + 4 + 4 = 30 and 22 + 2 + 1
  // = 25. A missing second track is reported after the first track's 4 bytes, at 14 + 8 + 4.
  std::vector<FailureCase> cases = {
      {"H1 header type", badMagic, "Error in MidiDateiHeader - 1!", "Fehler im MidiDateiHeader - 1!", 0},
      {"H1 empty file", {}, "Error in MidiDateiHeader - 1!", "Fehler im MidiDateiHeader - 1!", 0},
      {"H2 header length", badLength, "Error in MidiDateiHeader - 2!", "Fehler im MidiDateiHeader - 2!", 4},
      {"T1 track type", badTrack, "Error in TrackHeader - 1!", "Fehler im TrackHeader - 1!", 14},
      {"T1 missing track", SmfBuilder().Track(SmfTrack().End()).DeclaredTracks(2).Build(),
       "Error in TrackHeader - 1!", "Fehler im TrackHeader - 1!", 14 + 8 + 4},
      {"D data byte first", OneTrack(SmfTrack().Event(0, {60, 1})), "Error in midifile!",
       "Fehler in der MidiDatei!", kFirstEvent + 1},
      {"E end of track with data", OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).Event(0, {0xFF, 0x2F, 0x01, 0x00})),
       ended, endedDe, kFirstEvent + 4 + 1},
      {"V first data byte", OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).Event(0, {0x93, 0x80, 0x40})),
       "Error in Midifile at position: 30\rValue1 = 128\rshouldn't be greater than 127!",
       "Fehler im Midifile bei Position: 30\rWert1 = 128\rEs d\xC3\xBCrfte nicht gr\xC3\xB6\xC3\x9F"
       "er als 127 sein!",
       30},
      {"V program change", OneTrack(SmfTrack().Event(0, {0xC0, 0xFF})),
       "Error in Midifile at position: 25\rValue1 = 255\rshouldn't be greater than 127!",
       "Fehler im Midifile bei Position: 25\rWert1 = 255\rEs d\xC3\xBCrfte nicht gr\xC3\xB6\xC3\x9F"
       "er als 127 sein!",
       25},
  };
  // Each of these status bytes fails at its own position: 22 + 4 (note) + 1 (delta) = 27.
  for (const std::uint8_t s : Bytes{0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xFD, 0xFE}) {
    cases.push_back({"S system common", OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).Event(0, {s, 0, 0}).End()),
                     "Error in midi file!", "Fehler in der MidiDatei!", kFirstEvent + 4 + 1});
  }
  return cases;
}

TEST_F(MidiReaderTest, EveryCheckFailsWithItsTextInBothLanguages) {
  for (const FailureCase& c : FailureTable()) {
    for (const bool german : {false, true}) {
      // The language setting selects which text the error carries.
      song.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
      const auto error = ReadError(c.file);
      ASSERT_TRUE(error) << c.what;
      EXPECT_EQ(error->what(), german ? c.german : c.english) << c.what;
      EXPECT_EQ(error->Offset, c.offset) << c.what;
    }
  }
}

// Faults of the naive reader: input that used to crash, hang, read outside the
// file or build positions that overflow later.
TEST_F(MidiReaderTest, RejectsInputThatWouldBreakTheSongModel) {
  struct Case {
    const char* what;
    Bytes file;
    std::int64_t offset;
    const char* text = kMidiError;
  };
  // Builds a good one-note file whose header division is the given value.
  auto withDivision = [](std::uint16_t division) {
    return SmfBuilder(1, division).Track(SmfTrack().NoteOn(0, 0, 60, 1).End()).Build();
  };
  Bytes cutMeta = OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).Meta(0, 0x01, test::BytesOf("ab"), 100));
  // Bad values such as tempo 0 or a denominator power above 7 point at the event's status byte.
  // Lengths that overrun point at the field or data that does not fit. For a tempo 0 in the second
  // track that is 22 + 4 (first track) + 8 (header) + 1 (delta) = 35.
  const Case cases[] = {
      {"six-byte delta", OneTrack(SmfTrack().Raw({0x81, 0x80, 0x80, 0x80, 0x80, 0x00}).Event(0, {0x90, 60, 1})),
       kFirstEvent},
      {"delta above INT32_MAX", OneTrack(SmfTrack().Raw({0x88, 0x80, 0x80, 0x80, 0x00}).Event(0, {0x90, 60, 1})),
       kFirstEvent},
      {"meta length past the file", cutMeta, kFirstEvent + 4 + 4},
      {"meta length above INT32_MAX",
       OneTrack(SmfTrack().Event(0, {0xFF, 0x01}).Raw({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}).Raw({'a'})),
       kFirstEvent + 3},
      {"system exclusive past the file", OneTrack(SmfTrack().Event(0, {0xF0, 0x7F, 0x01})), kFirstEvent + 3},
      {"chunk past the file", SmfBuilder().Track(SmfTrack().NoteOn(0, 0, 60, 1).End(), 1000).Build(), 14},
      {"event cut by the file end", OneTrack(SmfTrack().Event(0, {0x90, 60})), kFirstEvent + 3},
      {"tick beyond the song model", OneTrack(SmfTrack().NoteOn(MaxReadableTick + 1u, 0, 60, 1)), kFirstEvent},
      {"ticks adding up beyond the song model",
       OneTrack(SmfTrack().NoteOn(MaxReadableTick, 0, 60, 1).NoteOff(1, 0, 60)), kFirstEvent + 5 + 3},
      {"zero ticks per quarter", withDivision(0), 12},
      {"SMPTE division", withDivision(0xE728), 12},
      {"tempo 0", OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).Tempo(0, 0).End()), kFirstEvent + 4 + 1},
      {"tempo 0 in another track",
       SmfBuilder().Track(SmfTrack().End()).Track(SmfTrack().Tempo(0, 0).End()).Build(), kFirstEvent + 4 + 8 + 1},
      {"time signature 4/256", OneTrack(SmfTrack().TimeSig(0, 4, 8).End()), kFirstEvent + 1},
      {"time signature 4/2^255", OneTrack(SmfTrack().TimeSig(0, 4, 255).End()), kFirstEvent + 1},
      {"65535 tracks declared, one present",
       SmfBuilder().Track(SmfTrack().End()).DeclaredTracks(65535).Build(), 14 + 8 + 4,
       "Error in TrackHeader - 1!"},
  };
  for (const Case& c : cases) {
    const auto error = ReadError(c.file);
    ASSERT_TRUE(error) << c.what;
    EXPECT_STREQ(error->what(), c.text) << c.what;
    EXPECT_EQ(error->Offset, c.offset) << c.what;
    // Every failed read leaves only the one empty track.
    EXPECT_EQ(song.MidiTrack.size(), 1u) << c.what;
  }
}

TEST_F(MidiReaderTest, AcceptsTheLargestTickAndSignatureThatFit) {
  // MaxReadableTick - 1 plus 1 reaches the limit exactly, and a power of 7 is the largest
  // denominator accepted.
  Read(OneTrack(SmfTrack().TimeSig(0, 4, 7).NoteOn(MaxReadableTick - 1, 0, 60, 1).NoteOff(1, 0, 60).End()));
  EXPECT_EQ(song.MaxSongPosition, MaxReadableTick);
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->Position, MaxReadableTick);
  EXPECT_EQ(song.TimeSignature[0].Denominator, 128);
}

TEST_F(MidiReaderTest, AChunkRunningPastItsLengthShiftsTheNextChunk) {
  const SmfTrack track = SmfTrack().NoteOn(0, 0, 60, 1).NoteOff(10, 0, 60);
  // The first note runs one byte past the declared 3, so the next chunk is
  // looked for at the second note.
  const auto error = ReadError(SmfBuilder().Track(track, 3).Track(track).Build());
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Error in TrackHeader - 1!");
  EXPECT_EQ(error->Offset, kFirstEvent + 4);
  // Overrunning to the true end of the chunk keeps the next chunk in place.
  Read(SmfBuilder().Track(track, 6).Track(track).Build());
  EXPECT_EQ(Events(0).size(), 2u);
  EXPECT_EQ(Events(1).size(), 2u);
}

TEST_F(MidiReaderTest, AFailedReadLeavesAnEmptySong) {
  // A good read first fills the XF pointers, key table and lyrics, so the failed read must clear
  // what this one set.
  Read(SmfBuilder()
           .Track(SmfTrack().Text(0, "XFhd:2005").Text(0, "XFln:L1").Meta(0, 0x07, "$Lyrc:1").KeySig(0, 1, 0).End())
           .Track(SmfTrack().Lyric(0, "la").NoteOn(0, 0, 60, 1).End())
           .Build());
  ASSERT_NE(song.XF_IHDCommonEvent, nullptr);
  // Fails in the building pass, after the tracks were laid out.
  ASSERT_TRUE(ReadError(SmfBuilder()
                            .Track(SmfTrack().KeySig(0, 1, 0).Text(0, "XFhd:x").End())
                            .Track(SmfTrack().NoteOn(0, 0, 60, 1).Event(0, {0x90, 0x90, 1}).End())
                            .Build()));
  EXPECT_EQ(song.NumberOfSourceTracks, 0);
  ASSERT_EQ(song.MidiTrack.size(), 1u);
  EXPECT_EQ(song.MidiTrack[0].First(), nullptr);
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent, nullptr);
  ASSERT_EQ(song.KeySignArray.size(), 1u);
  EXPECT_TRUE(song.KeySignArray[0].ValArray.empty());
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.XF_IHDLangEvent, nullptr);
  EXPECT_EQ(song.XF_LyrHeaderEvent, nullptr);
  EXPECT_EQ(song.TempoArrayElements, 0);
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_EQ(song.MaxSongPosition, 0);
  song.ClearMidiMemory();  // still a valid store
}

TEST_F(MidiReaderTest, ReadsAFileOfManyEmptyTracks) {
  test::SmfBuilder file(1, 96);
  // 65535 is the largest count the 16-bit header field holds. Each chunk has no events at all and
  // still gets a head and a closing node.
  for (int i = 0; i < 65535; ++i) file.Track(SmfTrack());
  Read(file.Build());
  EXPECT_EQ(song.NumberOfSourceTracks, 65535);
  EXPECT_EQ(song.MidiTrack.size(), 65536u);
  EXPECT_EQ(song.MidiTrack[40000].TrkEventCounter, 2);
  EXPECT_EQ(song.MaxSongPosition, 0);
}

// --- releasing read events -------------------------------------------------------

TEST_F(MidiReaderTest, ReleasingAReadEventClearsEveryFieldThatPointsAtIt) {
  Read(OneTrack(SmfTrack()
                    .Text(0, "XFhd:2005")
                    .Text(0, "XFln:L1")
                    .Meta(0, 0x07, "$Lyrc:1")
                    .KeySig(0, 1, 0)
                    .NoteOn(0, 0, 60, 1)
                    .End()));
  TMyTrack& track = song.MidiTrack[0];
  const auto events = Events(0);
  // The play cursor points at the key-signature node, so releasing it must move the cursor back to
  // the node before.
  track.TrkPlayEvent = events[3];
  // Each release takes the node after the head node.
  song.ReleaseEventAfter(track, track.First());
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.XF_IHDLangEvent, events[1]);
  song.ReleaseEventAfter(track, track.First());
  EXPECT_EQ(song.XF_IHDLangEvent, nullptr);
  song.ReleaseEventAfter(track, track.First());
  EXPECT_EQ(song.XF_LyrHeaderEvent, nullptr);
  ASSERT_EQ(song.KeySignArray[0].ValArray[0].MidiEvent, events[3]);
  song.ReleaseEventAfter(track, track.First());
  EXPECT_EQ(song.KeySignArray[0].ValArray[0].MidiEvent, nullptr);
  EXPECT_EQ(track.TrkPlayEvent, track.First());
  EXPECT_EQ(track.First()->Next(), events[4]);
}

TEST_F(MidiReaderTest, ClearsALongSongWithoutRecursion) {
  SmfTrack notes;
  // The second event of each pair is a running-status note-on with velocity 0. That gives 250000 ×
  // 2 events plus head and closing node: 500002.
  for (int i = 0; i < 250000; ++i) notes.NoteOn(1, 0, 60, 100).Event(1, {60, 0});
  Read(OneTrack(notes.End()));
  ASSERT_EQ(song.MidiTrack[0].TrkEventCounter, 500002);
  // The play cursor is set so that the clear can be seen resetting it too.
  song.MidiTrack[0].TrkPlayEvent = song.MidiTrack[0].TrkLastEvent;
  song.ClearMidiMemory();
  EXPECT_EQ(song.MidiTrack[0].First(), nullptr);
  EXPECT_EQ(song.MidiTrack[0].TrkPlayEvent, nullptr);
  // The store takes the next song.
  Read(OneTrack(SmfTrack().NoteOn(0, 0, 60, 1).End()));
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, 3);
}

}  // namespace
}  // namespace lyrivo

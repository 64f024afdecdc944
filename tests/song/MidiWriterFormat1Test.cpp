/*
 * Checks BuildFormat1, whose layout depends on the song's source format. Songs of format 0 or 2
 * are split by kind: a conductor track with tempo, time and key signatures and the title, one
 * track per channel named after its first program or drum kit, tracks for texts and chords and for
 * system exclusive data, and a "Lyrics" track. A format-1 song is written track by track, with a
 * lyrics track only when it has syllables. Each test compares song.DestMidi with a format-1
 * SmfBuilder file whose tracks all open with the 0x21 head meta event; some also read the header's
 * track count or parse the file back with ParseMidiFile.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

// Runs the writer and returns its image; the source format given to SongStoreBuilder decides
// between splitting and track-by-track writing.
Bytes Format1(TSongStore& song) {
  BuildFormat1(song);
  return song.DestMidi;
}

// Every written track starts with the port head node.
SmfTrack Head() { return SmfTrack().Meta(0, 0x21, Bytes{0x00}); }
// A track that opens with the head event followed by a track name at tick 0.
SmfTrack Named(const std::string& name) { return Head().TrackName(0, name); }

// Every track ends at the song's last tick 480: the conductor's end-of-track has delta 480, the
// lyrics track's last syllable at 240 ends with delta 240, and the channel tracks end right after
// their note-offs. Program 24 on channel 0 names its track "Nylon-str. Gt" and program 25 on
// channel 9 names its track "TR-808".
TEST(Format1Split, WritesConductorChannelAndLyricsTracksByteForByte) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Meta(0, 0x51, "\x07\xA1\x20", 0)
      .Meta(0, 0x58, std::string("\x04\x02\x18\x08", 4), 0)
      .Channel(0, 0xC0, 24, 0, 0)
      .Channel(0, 0xC9, 25, 0, 0)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x99, 36, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Channel(0, 0x89, 36, 64, 480)
      .Lyric("La", 0)
      .Lyric("la", 240)
      .Finish(song);
  const Bytes expected =
      SmfBuilder(1, 480)
          .Track(Head().Tempo(0, 500000).TimeSig(0, 4, 2, 24, 8).End(480))
          .Track(Named("Nylon-str. Gt")
                     .Program(0, 0, 24)
                     .NoteOn(0, 0, 60, 100)
                     .NoteOff(480, 0, 60, 64)
                     .End())
          .Track(
              Named("TR-808").Program(0, 9, 25).NoteOn(0, 9, 36, 100).NoteOff(480, 9, 36, 64).End())
          .Track(Named("Lyrics").Lyric(0, "La").Lyric(240, "la").End(240))
          .Build();
  EXPECT_EQ(Format1(song), expected);
}

TEST(Format1Split, RoutesMetaAndSystemExclusiveEvents) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Meta(0, 3, "Song", 0)
      .Meta(0, 2, "(c) nobody", 0)
      .Meta(0, 0x59, std::string("\xFD\x01", 2), 0)
      .SysEx(0, "\x41\x10\xF7", 0)
      .XFChord(0, 0x31, 0, 0)
      .Meta(0, 1, "text", 0)
      .Meta(0, 6, "marker", 0)
      .Meta(0, 0x20, std::string(1, '\0'), 0)
      .Meta(0, 5, "stray lyric", 0)
      .Channel(0, 0x91, 60, 100, 0)
      .Channel(0, 0x81, 60, 64, 240)
      .Finish(song);
  const Bytes expected =
      SmfBuilder(1, 480)
          .Track(Head().TrackName(0, "Song").KeySig(0, -3, 1).End(240))
          .Track(
              Head().XFChord(0, 0x31, 0, 0x7F, 0x7F).Text(0, "text").Meta(0, 6, "marker").End(240))
          .Track(Head().NoteOn(0, 1, 60, 100).NoteOff(240, 1, 60, 64).End())
          .Track(Head().SysEx(0, Bytes{0x41, 0x10, 0xF7}).End(240))
          .Build();
  EXPECT_EQ(Format1(song), expected);
}

// With HyphenArrayElements at 0 the "/Lyrics" event is still written as a lyric in the lyrics
// track.
TEST(Format1Split, KeepsLyricEventsThatBecameNoSyllable) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1).Channel(0, 0x90, 60, 100, 0).Lyric("/Lyrics", 0).Finish(song);
  song.HyphenArrayElements = 0;
  const Bytes expected = SmfBuilder(1, 480)
                             .Track(Head().End())
                             .Track(Head().NoteOn(0, 0, 60, 100).End())
                             .Track(Named("Lyrics").Lyric(0, "/Lyrics").End())
                             .Build();
  EXPECT_EQ(Format1(song), expected);
}

// A type-4 name is written only when it starts with an uppercase prefix, then "_ch.", a channel
// from 1 to 16 and a space; lowercase, a missing space, channel 0 or 17 and a missing number or
// prefix all drop it. Only whether track is zero is checked here.
TEST(Format1Split, RoutesInstrumentNamesByTheirChannelNumber) {
  struct Case {
    std::string text;
    int track;  // 0: dropped
  };
  const Case cases[] = {
      {"MO4P_ch.3 Piano", 3},  {"MO7_ch.12 Strings", 12},
      {"MOXI_ch.16 Lead", 16}, {"MO4P_ch.3Piano", 0},
      {"MO4P_ch.0 Piano", 0},  {"MO5P_ch.17 Piano", 0},
      {"MO9_ch. Piano", 0},    {"Piano", 0},
      {"mo4p_ch.3 Piano", 0},
  };
  for (const auto& c : cases) {
    TSongStore song;
    SongStoreBuilder(0, 480, 1).Meta(0, 4, c.text, 0).Finish(song);
    SmfBuilder expected(1, 480);
    expected.Track(Head().End());
    if (c.track) expected.Track(Head().Meta(0, 4, c.text).End());
    EXPECT_EQ(Format1(song), expected.Build()) << c.text;
  }
}

// The first program, 24 on channel 0, names that track, and the later program 0 at tick 50 keeps
// the name and is written under running status; channel 1's program 40 at tick 100 names its own
// track "Violin". The conductor and channel-0 track both end at tick 100.
TEST(Format1Split, NamesChannelTracksAfterTheirFirstProgram) {
  TSongStore song;
  SongStoreBuilder(0, 480, 1)
      .Channel(0, 0xC0, 24, 0, 0)
      .Channel(0, 0xC0, 0, 0, 50)
      .Channel(0, 0xC1, 40, 0, 100)
      .Finish(song);
  const Bytes expected = SmfBuilder(1, 480)
                             .Track(Head().End(100))
                             .Track(Named("Nylon-str. Gt").Program(0, 0, 24).Event(50, {0}).End(50))
                             .Track(Named("Violin").Program(100, 1, 40).End())
                             .Build();
  EXPECT_EQ(Format1(song), expected);
}

// Programs on kit boundaries give their kit names, while 1 and 26, between boundaries, fall back
// to "Standard".
TEST(Format1Split, NamesTheDrumTrackAfterItsKit) {
  struct Case {
    std::uint8_t program;
    std::string kit;
  };
  const Case cases[] = {{0, "Standard"}, {8, "Room"},        {16, "Power"},   {24, "Electronic"},
                        {25, "TR-808"},  {32, "Jazz"},       {40, "Brush"},   {48, "Orchestra"},
                        {56, "SFX"},     {127, "CM-64/32L"}, {1, "Standard"}, {26, "Standard"}};
  for (const auto& c : cases) {
    TSongStore song;
    SongStoreBuilder(0, 480, 1).Channel(0, 0xC9, c.program, 0, 0).Finish(song);
    const Bytes expected = SmfBuilder(1, 480)
                               .Track(Head().End())
                               .Track(Named(c.kit).Program(0, 9, c.program).End())
                               .Build();
    EXPECT_EQ(Format1(song), expected) << int{c.program};
  }
}

// A format-2 song is split too: both tempos land in the conductor, and both source tracks'
// channel-0 notes merge into one track, where at tick 480 track 0's note-off comes before track
// 1's.
TEST(Format1Split, MergesSeveralSourceTracksByTick) {
  TSongStore song;
  SongStoreBuilder(2, 480, 2)
      .Meta(0, 0x51, "\x07\xA1\x20", 0)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Meta(1, 0x51, "\x0F\x42\x40", 240)
      .Channel(1, 0x90, 64, 100, 240)
      .Channel(1, 0x80, 64, 64, 480)
      .Finish(song);
  const Bytes expected = SmfBuilder(1, 480)
                             .Track(Head().Tempo(0, 500000).Tempo(240, 1000000).End(240))
                             .Track(Head()
                                        .NoteOn(0, 0, 60, 100)
                                        .Event(240, {64, 100})
                                        .NoteOff(240, 0, 60, 64)
                                        .Event(0, {64, 64})
                                        .End())
                             .Build();
  EXPECT_EQ(Format1(song), expected);
}

// Tracks 0-4 of a format-1 song: tempo, notes with an empty system exclusive
// event, an empty piano track, notes, text only.
void FiveTracks(SongStoreBuilder& b) {
  b.Meta(0, 3, "Title", 0)
      .Meta(0, 0x51, "\x07\xA1\x20", 0)
      .SysEx(1, "", 0)
      .Meta(1, 1, "", 0)
      .Channel(1, 0x90, 60, 100, 0)
      .Channel(1, 0x80, 60, 64, 480)
      .Meta(2, 3, "Piano", 0)
      .Channel(3, 0x91, 50, 100, 0)
      .Meta(4, 1, "words", 0);
}

// Each source track is written whole in its own order; the empty text is dropped but the empty
// system exclusive event stays, and the name-only piano track is still written. Tracks ending
// before 480 get an end delta to reach it. The lyrics track is added only with a syllable:
// "Hel_lo" at 120 is written as "Hel lo" and ends with delta 360.
TEST(Format1TrackByTrack, WritesEveryTrackWholeAndLyricsOnlyWhenThereAreSome) {
  const SmfTrack lead[] = {
      Head().TrackName(0, "Title").Tempo(0, 500000).End(480),
      Head().SysEx(0, Bytes{}).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60, 64).End(),
      Head().TrackName(0, "Piano").End(480),
      Head().NoteOn(0, 1, 50, 100).End(480),
      Head().Text(0, "words").End(480),
  };
  for (const bool lyrics : {true, false}) {
    TSongStore song;
    SongStoreBuilder b(1, 480, 5);
    FiveTracks(b);
    if (lyrics) b.Lyric("Hel_lo", 120);
    b.Finish(song);

    SmfBuilder expected(1, 480);
    for (const auto& t : lead) expected.Track(t);
    if (lyrics) expected.Track(Named("Lyrics").Lyric(120, "Hel lo").End(360));
    EXPECT_EQ(Format1(song), expected.Build()) << lyrics;
  }
}

// A track named "Lyrics" or "Vadozova" that holds nothing else, or only an empty text, is left
// out, while a chord, a text or a marker keeps it; any other name keeps the track even when it is
// empty.
TEST(Format1TrackByTrack, LeavesOutALyricsTrackOnlyWhenItHasNothingToWrite) {
  // Track 1 of a two-track song; XF chords and texts are not counted events.
  struct Case {
    const char* what;
    std::string name;
    std::int16_t type;  // of the one event behind the name, 0 for none
    std::string data;
    bool written;
  };
  const std::string chord{0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x7F};
  const Case cases[] = {
      {"name alone", "Lyrics", 0, "", false},
      {"other lyrics name alone", "Vadozova", 0, "", false},
      {"an empty text", "Lyrics", 1, "", false},
      {"an XF chord", "Lyrics", 0x7F, chord, true},
      {"an XF chord, other name", "Vadozova", 0x7F, chord, true},
      {"a text", "Lyrics", 1, "words", true},
      {"a marker", "Lyrics", 6, "Chorus", true},
      {"another name alone", "Piano", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSongStore song;
    SongStoreBuilder b(1, 480, 2);
    b.Meta(0, 0x51, "\x07\xA1\x20", 0).Channel(0, 0x90, 60, 100, 0).Channel(0, 0x80, 60, 64, 480);
    b.Meta(1, 3, c.name, 0);
    if (c.type != 0) b.Meta(1, c.type, c.data, 240);
    b.Finish(song);
    const Bytes file = Format1(song);
    // The header chunk is 14 bytes, and byte 11 is the low byte of its big-endian track count, 1
    // when the second track was left out and 2 when it was written.
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[11], c.written ? 2 : 1);

    TSongStore again;
    again.SourceData = file;
    test::FakeVoiceNames voices;
    ParseMidiFile(again, voices);
    // Parsing back counts XF chords, so only the chord cases reach 1, which shows the chord was
    // written inside the kept track.
    EXPECT_EQ(again.XF_Counter, c.type == 0x7F ? 1 : 0);
  }
}

// The entered language string follows the title as a text, before the first note.
TEST(Format1TrackByTrack, AddsEnteredHeaderTextsAfterTheTitle) {
  TSongStore song;
  SongStoreBuilder b(1, 480, 1);
  b.Meta(0, 3, "Title", 0).Channel(0, 0x90, 60, 100, 0).Finish(song);
  song.XF_IHDLangAStr = "XFln:L1:Title";
  const Bytes expected =
      SmfBuilder(1, 480)
          .Track(Head().TrackName(0, "Title").Text(0, "XFln:L1:Title").NoteOn(0, 0, 60, 100).End())
          .Build();
  EXPECT_EQ(Format1(song), expected);
}

TEST(Format1TrackByTrack, EventOutOfOrderDoesNotMoveTheEventsAfterIt) {
  TSongStore song;
  SongStoreBuilder(1, 480, 1)
      .Channel(0, 0x90, 60, 100, 100)
      .Channel(0, 0x90, 62, 100, 100)
      .Channel(0, 0x90, 64, 100, 100)
      .Finish(song);
  // One later note is set back to tick 50; the expected bytes still show all three notes at tick
  // 100 with deltas 0, so nothing is resorted and no negative delta is coded.
  song.MidiTrack[0].First()->Next()->Next()->Position = 50;
  const Bytes expected =
      SmfBuilder(1, 480)
          .Track(Head().NoteOn(100, 0, 60, 100).Event(0, {62, 100}).Event(0, {64, 100}).End())
          .Build();
  EXPECT_EQ(Format1(song), expected);
}

// 300 tracks need both bytes of the header's track count: 0x01 and 0x2C. The loop then walks the
// chunks after the header, each an "MTrk" tag with a big-endian 32-bit length, and expects exactly
// 300.
TEST(Format1TrackByTrack, CountsTracksInSixteenBits) {
  constexpr int kTracks = 300;
  TSongStore song;
  SongStoreBuilder b(1, 480, kTracks);
  for (int t = 0; t < kTracks; ++t) b.Channel(t, 0x90, static_cast<std::uint8_t>(t % 128), 1, t);
  b.Finish(song);
  const Bytes file = Format1(song);
  ASSERT_GE(file.size(), 14u);
  EXPECT_EQ(file[10], kTracks >> 8);
  EXPECT_EQ(file[11], kTracks & 0xFF);

  int chunks = 0;
  for (std::size_t at = 14; at + 8 <= file.size(); ++chunks) {
    ASSERT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at) + 4),
              "MTrk");
    // The next chunk starts 8 bytes of tag and length plus the body length further on.
    at += 8 + (std::size_t{file[at + 4]} << 24 | std::size_t{file[at + 5]} << 16 |
               std::size_t{file[at + 6]} << 8 | file[at + 7]);
  }
  EXPECT_EQ(chunks, kTracks);
}

}  // namespace
}  // namespace lyrivo

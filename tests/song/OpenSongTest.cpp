/*
 * Tests for opening a Standard MIDI File into a TSongStore. They cover how lyric and text events
 * become syllables and are written back as lyric events, the tempo and time-signature defaults,
 * and the times and song length reported through recording hooks. They also cover saving and
 * reopening, and failures with their error texts in English and German. The fixture writes each
 * built file into a temporary folder and opens it by path through OpenSong with fake voice names
 * and recording hooks, so each test checks both the song store and what the hooks recorded. Small
 * files are built with SmfBuilder at 480 ticks per quarter.
 */
#include "song/OpenSong.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/TimeMap.h"
#include "support/Syllables.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::RecordingHooks;
using test::SmfBuilder;
using test::SmfTrack;

// Copies the bytes unchanged so TempDir::Write can store them as file content.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A short karaoke song: a title line, a word spelled with an acute accent for
// the apostrophe and two line breaks after "go" at tick 1000.
Bytes KaraokeSong() {
  SmfTrack conductor;
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(2400, 0, 60).End();
  SmfTrack words;
  // Deltas add up to Hel at 480, lo at 600, don´t at 720, go at 1000, the breaks at 1100 and 1150,
  // next at 1400, la at 1600 and 1700 and end at 1920; the first test expects the two breaks moved
  // to 1004 and 1008, right behind go, and the title to 108.
  words.Lyric(0, "My Title").Lyric(0, "\r").Lyric(480, "Hel").Lyric(120, "lo ").Lyric(120, "don\xB4t")
      .Lyric(280, "go").Lyric(100, "\r").Lyric(50, "\r").Lyric(250, "next").Lyric(200, "la ")
      .Lyric(100, "la").Lyric(220, "end").End();
  return SmfBuilder(1, 480).Track(conductor).Track(words).Build();
}

// One format-0 track with a single 960-tick note and neither a tempo nor a time-signature event.
Bytes SongWithoutMaps() {
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).NoteOff(960, 0, 60).End();
  return SmfBuilder(0, 480).Track(t).Build();
}

using Entry = test::SyllableAt;
using test::Syllables;

// Lyric meta events (type 5) of the last track, with a lone "\r" shown as "|"; any other text is
// kept byte for byte, so an acute accent still shows as it was stored.
std::vector<Entry> LyricEvents(const TSongStore& song) {
  std::vector<Entry> out;
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) out.push_back({e->Meta == "\r" ? "|" : e->Meta, e->Position});
  return out;
}

class OpenSongTest : public ::testing::Test {
 protected:
  TSongStore song;
  RecordingHooks hooks;
  test::FakeVoiceNames voices;
  test::TempDir dir;

  // Every call reuses the fixture's `song`, so a later open replaces what an earlier one loaded.
  TOpenSongResult Open(const Bytes& bytes, const std::string& name = "song.mid") {
    return OpenSong(song, dir.Write(name, AsString(bytes)).string(), voices, hooks);
  }
};

TEST_F(OpenSongTest, KaraokeSongGetsTheSyllableConventionsAndItsLyricEventsBack) {
  std::vector<Entry> lyricsWhileShown;
  // Runs while the opened lyrics are shown: it records the lyric events before the write-back and
  // then inserts a "**** " syllable at index 8, just after the two breaks. The expected list shows
  // that the write-back uses the list as the layout left it.
  hooks.OnShowOpenedLyrics = [&] {
    lyricsWhileShown = LyricEvents(song);
    // The chord layout's placeholder for a long pause.
    THyphens stars;
    stars.Text = "**** ";
    stars.SongPosition = 1200;
    song.HyphenArray.insert(song.HyphenArray.begin() + 8, stars);
    ++song.HyphenArrayElements;
  };
  const auto result = Open(KaraokeSong());
  ASSERT_TRUE(result.Loaded) << result.Error;
  EXPECT_TRUE(song.MidiFileLoaded);

  const std::vector<Entry> expected = {
      {"My Title", 108}, {"|", 112}, {"Hel", 480}, {"lo ", 600}, {"don't", 720}, {"go", 1000}, {"|", 1004},
      {"|", 1008},       {"**** ", 1200}, {"next", 1400}, {"la ", 1600}, {"la", 1700}, {"end", 1920}};
  EXPECT_EQ(Syllables(song), expected);
  // The element at index HyphenArrayElements lies one past the last syllable: a "\r" placed 100000
  // ticks after the song's end.
  const auto& sentinel = song.HyphenArray[static_cast<std::size_t>(song.HyphenArrayElements)];
  EXPECT_EQ(sentinel.Text, "\r");
  EXPECT_EQ(sentinel.SongPosition, song.MaxSongPosition + 100000);
  // Index 4 is don't at tick 720: bar 1, beat 2 (at 480), plus 240 ticks.
  EXPECT_EQ(song.HyphenArray[4].MTC, "001.02.240");
  EXPECT_TRUE(CheckLyricsSync(song));
  // 2400 ticks at 120 beats per minute; the zone after the song's end starts
  // one tick (1.04 ms) after it.
  EXPECT_EQ(hooks.SongLength, 2500);
  EXPECT_EQ(hooks.SliderMaximum, 2500);
  EXPECT_EQ(hooks.SliderValue, 0);
  const auto& closing = song.TimeZone.at(static_cast<std::size_t>(song.TimeZoneElements - 1));
  EXPECT_EQ(closing.SongPosition, song.MaxSongPosition + 1);
  EXPECT_EQ(closing.Time, 2501);
  EXPECT_TRUE(hooks.Messages.empty());

  // The layout saw the lyric events as read; the write-back came after it.
  ASSERT_EQ(hooks.LyricsShown, 1);
  // During the layout the word still held the raw 0xB4 byte; after the write-back it reads
  // "don't".
  EXPECT_EQ(lyricsWhileShown.at(4), (Entry{"don\xB4t", 720}));
  EXPECT_EQ(LyricEvents(song), expected);

  // After opening, each track's play pointer is back at its first event.
  for (std::size_t t = 0; t < song.MidiTrack.size(); ++t)
    EXPECT_EQ(song.MidiTrack[t].TrkPlayEvent, song.MidiTrack[t].First()) << t;
  EXPECT_EQ(hooks.Selections, std::vector<std::int32_t>{0});
  EXPECT_EQ(hooks.PositionLabel, "1.01");
  EXPECT_EQ(hooks.PlayerTime, 0);
}

TEST_F(OpenSongTest, KaraokeTextFileGetsItsTitleAndSingerHeader) {
  SmfTrack conductor;
  conductor.Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(4000, 0, 60).End();
  SmfTrack words;
  words.Text(0, "@KMIDI KARAOKE FILE").Text(0, "@V0100").Text(0, "@TMy Song").Text(0, "@TSinger")
      .Text(0, "Tools").Text(960, "\\Hel").Text(240, "lo").Text(240, " world").Text(240, "/Next")
      .Text(240, " line").Text(240, " ends").End();
  ASSERT_TRUE(Open(SmfBuilder(1, 480).Track(conductor).Track(words).Build()).Loaded);
  const std::vector<Entry> expected = {{"My Song", 108}, {"|", 112}, {"Singer", 116}, {"|", 120},
                                       {"Hel", 960},     {"lo ", 1200}, {"world", 1440}, {"|", 1444},
                                       {"Next ", 1680},  {"line ", 1920}, {"ends", 2160}};
  EXPECT_EQ(Syllables(song), expected);
  // Text events (meta type 1) were the lyric source, yet the write-back stores lyric events, and
  // no text event is left in the lyrics track.
  EXPECT_EQ(song.LyricsMetaType, 1);
  EXPECT_EQ(LyricEvents(song), expected);
  for (PtrMidiEvent e = song.MidiTrack[1].First(); e; e = e->Next()) EXPECT_NE(e->MType, 1) << e->Meta;
}

TEST_F(OpenSongTest, LyricsOnTheLastTickSurviveASave) {
  SmfTrack conductor;
  conductor.NoteOn(0, 0, 60, 100).NoteOff(1920, 0, 60).End();
  SmfTrack words;
  words.Lyric(0, "Hel").Lyric(480, "lo ").Lyric(480, "you").Lyric(480, "Thank ").Lyric(480, "you!\r")
      .Lyric(0, "bye").End();
  ASSERT_TRUE(Open(SmfBuilder(1, 480).Track(conductor).Track(words).Build()).Loaded);
  // "you!\r" splits into a syllable and a break, and bye moves four ticks later still; the song
  // itself ends at 1920, where the conductor's note ends.
  const std::vector<Entry> opened = {{"Hel", 0}, {"lo ", 480}, {"you", 960}, {"Thank ", 1440},
                                     {"you!", 1920}, {"|", 1924}, {"bye", 1928}};
  ASSERT_EQ(Syllables(song), opened);
  for (int format : {0, 1}) {
    if (format == 0)
      BuildFormat0(song, "saved.mid");
    else
      BuildFormat1(song);
    TSongStore reopened;
    ASSERT_TRUE(OpenSongData(reopened, "saved.mid", song.DestMidi, voices, hooks).Loaded);
    // Syllables placed past the last note do not lengthen the reopened song.
    EXPECT_EQ(reopened.MaxSongPosition, 1920);
    EXPECT_EQ(Syllables(reopened), opened) << "format " << format;
  }
}

TEST_F(OpenSongTest, TheCopyrightNoticeOfASavedSongIsNotReadBackAsLyrics) {
  // As stored, the notice loses what Windows-1252 cannot hold and its "_".
  for (const std::string notice : {"(c) Me", "(c) \xC5\x81ukasz", "(c)_Me"}) {
    song.Settings.CopyrightString = notice;
    ASSERT_TRUE(Open(KaraokeSong()).Loaded);
    const auto opened = Syllables(song);
    BuildFormat1(song);
    TSongStore reopened;
    reopened.Settings.CopyrightString = notice;
    ASSERT_TRUE(OpenSongData(reopened, "saved.mid", song.DestMidi, voices, hooks).Loaded);
    EXPECT_EQ(Syllables(reopened), opened) << notice;
  }
}

TEST_F(OpenSongTest, MissingMapsBecome120BeatsPerMinuteIn44AtThePracticeSpeed) {
  song.Settings.PlaybackSpeed = 3;
  ASSERT_TRUE(Open(SongWithoutMaps()).Loaded);
  ASSERT_GE(song.TempoArrayElements, 2);
  EXPECT_EQ(song.TempoArray[0].SongPosition, 0);
  // 120 bpm at 70 %.
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 714285);
  EXPECT_EQ(song.TempoArray[0].Tempo, 84);
  const auto& lastTempo = song.TempoArray[static_cast<std::size_t>(song.TempoArrayElements - 1)];
  // The closing entries, one tick past the end, repeat the first tempo and the 4/4 signature.
  EXPECT_EQ(lastTempo.SongPosition, song.MaxSongPosition + 1);
  EXPECT_EQ(lastTempo.TempoLongInt, 714285);
  ASSERT_GE(song.TimeSignElements, 2);
  EXPECT_EQ(song.TimeSignature[0].SongPosition, 0);
  EXPECT_EQ(song.TimeSignature[0].Numerator, 4);
  EXPECT_EQ(song.TimeSignature[0].Denominator, 4);
  const auto& lastSign = song.TimeSignature[static_cast<std::size_t>(song.TimeSignElements - 1)];
  EXPECT_EQ(lastSign.SongPosition, song.MaxSongPosition + 1);
  EXPECT_EQ(lastSign.Numerator, 4);
}

// Four quarter notes at 120 bpm end at tick 1920; 60 bpm follows at 3840 and
// 240 bpm at 7680. Meta events never extend the song, yet each is timed at
// the tempo in force at its tick: 3840 ticks at 120 bpm, 3840 at 60.
Bytes TempoChangesAfterTheLastNote() {
  SmfTrack t;
  t.Tempo(0, 500000);
  for (int k = 0; k < 4; ++k) t.NoteOn(0, 0, 60 + k, 100).Lyric(0, "la ").Lyric(240, "di ").NoteOff(240, 0, 60 + k);
  t.Tempo(1920, 1000000).Tempo(3840, 250000).End();
  return SmfBuilder(0, 480).Track(t).Build();
}

TEST_F(OpenSongTest, TempoChangesAfterTheLastNoteAreTimedAtTheTempoInForce) {
  ASSERT_TRUE(Open(TempoChangesAfterTheLastNote()).Loaded);
  EXPECT_EQ(song.MaxSongPosition, 1920);
  // 1920 ticks in 4/4 is exactly bar 2, beat 1.
  EXPECT_EQ(song.MaxSongPositionMTC, "002.01.000");
  // 3840 ticks at 120 bpm take 4000 ms and 3840 at 60 bpm take 8000 ms.
  EXPECT_EQ(hooks.SongLength, 12000);
  EXPECT_EQ(hooks.SliderMaximum, 12000);
  std::vector<std::pair<std::int32_t, std::int32_t>> tempoTimes;
  for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next()) {
    if (e->MType == 0x51) tempoTimes.emplace_back(e->Position, e->TimePosition);
    // Every event's stored time agrees with the tempo map lookup at its tick.
    EXPECT_EQ(e->TimePosition, SongPositionToTime(song, e->Position)) << e->Position;
  }
  EXPECT_EQ(tempoTimes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {3840, 4000}, {7680, 12000}}));
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->Position, 1920);
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->TimePosition, 2000);
  // Looked up by time (the player's seek), the tempo changes are where they are.
  EXPECT_EQ(TimeToSongPosition(song, 4000), 3840);
  EXPECT_EQ(TimeToSongPosition(song, 12000), 7680);
  // The closing line break: 94240 ticks at 240 bpm after 7680.
  const auto& closing = song.HyphenArray.at(static_cast<std::size_t>(song.HyphenArrayElements));
  // 1920 + 100000; at 240 bpm 1.92 ticks pass per ms, so 94240 ticks take 49083.3 ms, kept as
  // 49083.
  EXPECT_EQ(closing.SongPosition, 101920);
  EXPECT_EQ(closing.TimePosition, 12000 + 49083);

  auto save = [](TSongStore& s, int format) {
    if (format == 0)
      BuildFormat0(s, "song.mid");
    else
      BuildFormat1(s);
    return s.DestMidi;
  };
  for (int format : {0, 1}) {
    const AByte first = save(song, format);
    TSongStore again;
    // Separate hooks, so SongLength comes from the reopened file alone.
    RecordingHooks reopened;
    ASSERT_TRUE(OpenSongData(again, "saved.mid", first, voices, reopened).Loaded);
    EXPECT_EQ(reopened.SongLength, 12000) << "format " << format;
    EXPECT_EQ(save(again, format), first) << "format " << format;
  }
}

// A tempo of 12.5 s per quarter and a last note near the top of the tick
// range: every time from the first tempo change on holds at the largest
// 32-bit value, and so does the closing zone's time one past the song.
TEST_F(OpenSongTest, ASongThatOutlastsTheTimeRangeOpens) {
  const AByte bytes = test::LoadFile(LYRIVO_SOURCE_DIR "/fuzz/corpus/opening/longest-song-time.mid");
  // Guards against the corpus file being changed.
  ASSERT_EQ(bytes.size(), 64u);
  ASSERT_TRUE(OpenSongData(song, "longest.mid", bytes, voices, hooks).Loaded);
  constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(hooks.SongLength, kTop);
  const TTimeZone& closing = song.TimeZone.at(static_cast<std::size_t>(song.TimeZoneElements - 1));
  EXPECT_EQ(closing.SongPosition, song.MaxSongPosition + 1);
  EXPECT_EQ(closing.Time, kTop);

  BuildFormat1(song);
  TSongStore again;
  // The song saved with times clamped at the top of the range must still open.
  EXPECT_TRUE(OpenSongData(again, "longest.mid", song.DestMidi, voices, hooks).Loaded);
}

TEST_F(OpenSongTest, SongWithoutLyricsHasAnEmptyListAndNoLyricEvents) {
  ASSERT_TRUE(Open(SongWithoutMaps()).Loaded);
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_EQ(song.dHyphenArrayElements, 0);
  // With no syllables, dHyphenArray still holds one element.
  EXPECT_EQ(song.dHyphenArray.size(), 1u);
  EXPECT_EQ(hooks.LyricsShown, 1);
  EXPECT_TRUE(LyricEvents(song).empty());
  EXPECT_EQ(song.MidiTrack.back().TrkEventCounter, 2);
}

TEST_F(OpenSongTest, EveryFailureLeavesAnEmptySong) {
  const Bytes good = KaraokeSong();
  // A valid header and the first bytes of its track chunk.
  const Bytes cutTrack(good.begin(), good.begin() + 24);
  struct Case {
    const char* name;
    Bytes bytes;
    bool write;
    std::string error;
  };
  // The reason names where the reader stopped, or what the system said.
  const std::vector<Case> cases = {
      {"short.mid", Bytes(good.begin(), good.begin() + 23), true, "Error: midi file too short!"},
      {"cut.mid", cutTrack, true, "Error in midi file! (byte 14)"},
      {"text.mid", test::BytesOf("This is not a MIDI file, only text."), true,
       "Error in MidiDateiHeader - 1! (byte 0)"},
      {"missing.mid", {}, false, std::generic_category().message(ENOENT)},
  };
  // Each case starts from a loaded song, so the failed open must clear real content.
  for (const auto& c : cases) {
    ASSERT_TRUE(Open(good, "good.mid").Loaded);
    const std::string path = c.write ? dir.Write(c.name, AsString(c.bytes)).string() : dir.File(c.name).string();
    const auto result = OpenSong(song, path, voices, hooks);
    EXPECT_FALSE(result.Loaded) << c.name;
    EXPECT_EQ(result.Error, c.error) << c.name;
    EXPECT_FALSE(song.MidiFileLoaded) << c.name;
    EXPECT_EQ(song.NumberOfSourceTracks, 0) << c.name;
    ASSERT_EQ(song.MidiTrack.size(), 1u) << c.name;
    EXPECT_EQ(song.MidiTrack[0].First(), nullptr) << c.name;
    EXPECT_EQ(song.HyphenArrayElements, 0) << c.name;
    EXPECT_TRUE(song.HyphenArray.empty()) << c.name;
    EXPECT_TRUE(song.TimeZone.empty()) << c.name;
    EXPECT_EQ(song.XF_IHDCommonEvent, nullptr) << c.name;
  }
}

TEST_F(OpenSongTest, FailureTextsFollowTheLanguage) {
  song.Settings.CurrLanguage = "Deutsch";
  // 23 zero bytes fail the length check before the header is read.
  EXPECT_EQ(Open(Bytes(23, 0)).Error, "Fehler in der Mididatei: Datei zu kurz!");
  const Bytes good = KaraokeSong();
  EXPECT_EQ(Open(Bytes(good.begin(), good.begin() + 24)).Error, "Fehler in der MidiDatei! (Byte 14)");
  const std::string fifo = dir.File("fifo.mid").string();
  // A named pipe exists on disk, but opening it fails because it is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(OpenSong(song, fifo, voices, hooks).Error, "Keine gew\xC3\xB6hnliche Datei");
}

TEST(OpenSongErrorMessage, NamesTheFileWithoutItsFolderAndTheReasonBelow) {
  // Only the file name is kept, after a "\r" in the English or German heading; an optional reason
  // follows after a second "\r".
  EXPECT_EQ(OpenSongErrorMessage("/home/me/Songs/My Song.mid", false), "Error opening midi file\rMy Song.mid");
  EXPECT_EQ(OpenSongErrorMessage("/home/me/Songs/My Song.mid", true),
            "Fehler beim \xC3\x96" "ffnen des Midifiles\rMy Song.mid");
  EXPECT_EQ(OpenSongErrorMessage("/x/a.mid", false, "Error in midi file! (byte 14)"),
            "Error opening midi file\ra.mid\rError in midi file! (byte 14)");
}

}  // namespace
}  // namespace lyrivo

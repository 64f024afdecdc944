// Opening a song and saving it gives back the song that was opened, and a
// second open-and-save gives the same bytes as the first, in both formats.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "song/Lyrics.h"
#include "song/MidiReader.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/PlaybackSpeed.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/RunCommand.h"
#include "support/SmfBuilder.h"
#include "support/Syllables.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::SmfBuilder;
using test::SmfTrack;
using Entry = test::SyllableAt;
using test::Syllables;

// The lyric events of the lyrics track, "|" for a line break.
std::vector<Entry> LyricEvents(const TSongStore& song) {
  std::vector<Entry> out;
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) out.push_back({test::ShowSyllable(e->Meta), e->Position});
  return out;
}

std::vector<Entry> PercentEvents(const TSongStore& song) {
  std::vector<Entry> out;
  for (const Entry& e : LyricEvents(song))
    if (e.text.starts_with("%")) out.push_back(e);
  return out;
}

std::string Words(const TSongStore& song) {
  std::string text;
  for (const auto& line : HyphensOnlyLines(song)) text += line + "|";
  return text;
}

SmfTrack Conductor(std::uint32_t length = 4800) {
  SmfTrack t;
  t.TimeSig(0, 4, 2).Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(length, 0, 60).End();
  return t;
}

class OpenSave : public ::testing::Test {
 protected:
  test::RecordingHooks hooks;
  test::FakeVoiceNames voices;

  void Open(TSongStore& song, const AByte& bytes) {
    const auto result = OpenSongData(song, "song.mid", bytes, voices, hooks);
    ASSERT_TRUE(result.Loaded) << result.Error;
  }

  static AByte Save(TSongStore& song, int format) {
    if (format == 0)
      BuildFormat0(song, "song.mid");
    else
      BuildFormat1(song);
    return song.DestMidi;
  }

  // Saves `song`, reopens the file into `again` and checks that saving that
  // gives the same bytes.
  void SaveReopenAndSaveAgain(TSongStore& song, int format, TSongStore& again) {
    const AByte first = Save(song, format);
    Open(again, first);
    EXPECT_EQ(Save(again, format), first) << "format " << format << ": the second save differs";
  }
};

TEST_F(OpenSave, SpaceEventsBetweenLettersEndTheirWords) {
  SmfTrack words;
  words.Lyric(480, "H").Lyric(60, "e").Lyric(60, "y").Lyric(60, " ")
      .Lyric(60, "y").Lyric(60, "o").Lyric(60, "u").Lyric(0, " ")
      .Lyric(60, "a").Lyric(60, "ll ").Lyric(60, "  ")  // ends with a space already
      .Lyric(60, "\r").Lyric(60, " ")                    // a blank after a line break
      .Lyric(60, "n").Lyric(60, "ow").Lyric(60, " ").End();
  TSongStore song;
  Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(words).Build());
  const std::vector<Entry> expected = {
      {"H", 480},    {"e", 540},   {"y ", 600}, {"y", 720},  {"o", 780},   {"u ", 840},
      {"a", 900},    {"ll", 960},  {"|", 964},  {"n", 1200}, {"ow ", 1260}};
  EXPECT_EQ(Syllables(song), expected);
  EXPECT_EQ(Words(song), "Hey you all|now |");

  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    EXPECT_EQ(Syllables(again), expected) << "format " << format;
  }
}

TEST_F(OpenSave, PercentLyricsStayAtTheirTicksThroughOpeningAndBothSaves) {
  SmfTrack words;
  words.Lyric(480, "%F#min").Lyric(0, "Hel").Lyric(240, "lo ").Lyric(0, "%Eb6/C").Lyric(240, "%A")
      .Lyric(0, "dear ").Lyric(480, "friend").Lyric(240, "\r").Lyric(240, "bye").Lyric(480, "%Eb6/C")
      .End();
  TSongStore song;
  Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(words).Build());
  const std::vector<Entry> syllables = {{"Hel", 480},    {"lo ", 720},  {"dear ", 960},
                                        {"friend", 1440}, {"|", 1444}, {"bye", 1920}};
  EXPECT_EQ(Syllables(song), syllables);
  const std::vector<Entry> chords = {{"%F#min", 480}, {"%Eb6/C", 720}, {"%A", 960}, {"%Eb6/C", 2400}};
  EXPECT_EQ(PercentEvents(song), chords);
  // At one tick the kept events come before the syllables written back.
  EXPECT_EQ(LyricEvents(song).at(2), (Entry{"%Eb6/C", 720}));
  EXPECT_EQ(LyricEvents(song).at(3), (Entry{"lo ", 720}));

  // The lyrics editor's write-back leaves them too.
  InsertLyrics(song, hooks);
  EXPECT_EQ(PercentEvents(song), chords);

  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    EXPECT_EQ(Syllables(again), syllables) << "format " << format;
    EXPECT_EQ(PercentEvents(again), chords) << "format " << format;
  }
}

TEST_F(OpenSave, LyricsOfSeveralTracksMergeByTick) {
  SmfTrack first, second;
  first.Lyric(480, "One ").Lyric(480, "two ").Lyric(480, "three ").Lyric(480, "four ").Lyric(480, "five")
      .End();
  // Six syllables spread over the song, in a later track.
  second.Lyric(720, "a ").Lyric(480, "b ").Lyric(480, "c ").Lyric(480, "d ").Lyric(960, "e ")
      .Lyric(960, "f").End();
  TSongStore song;
  Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(first).Track(second).Build());
  const std::vector<Entry> expected = {
      {"One ", 480},  {"a ", 720},     {"two ", 960},  {"b ", 1200}, {"three ", 1440}, {"c ", 1680},
      {"four ", 1920}, {"d ", 2160},   {"five", 2400}, {"e ", 3120}, {"f", 4080}};
  EXPECT_EQ(Syllables(song), expected);
  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    EXPECT_EQ(Syllables(again), expected) << "format " << format;
  }
}

TEST_F(OpenSave, TheSameLyricsInTwoTracksPairUpAtTheirTicks) {
  SmfTrack words;
  words.Lyric(480, "Sing ").Lyric(480, "a ").Lyric(480, "song ").Lyric(480, "to").Lyric(480, "day").End();
  TSongStore song;
  // Track 1 and track 3 hold the same words; at one tick track 1 comes first.
  Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(words).Track(Conductor()).Track(words).Build());
  const std::vector<Entry> expected = {{"Sing ", 480},  {"Sing ", 484}, {"a ", 960},  {"a ", 964},
                                       {"song ", 1440}, {"song ", 1444}, {"to", 1920}, {"to", 1924},
                                       {"day", 2400},   {"day", 2404}};
  EXPECT_EQ(Syllables(song), expected);
  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    EXPECT_EQ(Syllables(again), expected) << "format " << format;
  }
}

TEST_F(OpenSave, SyllablesOfUnderscoresOnlyAreWrittenAsTheyAre) {
  SmfTrack words;
  words.Lyric(480, "Fill ").Lyric(240, "in ").Lyric(240, "___").Lyric(240, "\r").Lyric(240, "the ")
      .Lyric(240, "_ _").Lyric(240, "and").Lyric(240, " a_b").End();
  TSongStore song;
  Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(words).Build());
  const std::vector<Entry> expected = {{"Fill ", 480}, {"in ", 720},  {"___", 960},  {"|", 964},
                                       {"the ", 1440}, {"_ _", 1680}, {"and", 1920}, {" a_b", 2160}};
  ASSERT_EQ(Syllables(song), expected);
  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    // Inside a syllable "_" is still written as a space.
    std::vector<Entry> reread = expected;
    reread.back().text = " a b";
    EXPECT_EQ(Syllables(again), reread) << "format " << format;
  }
}

TEST_F(OpenSave, ChunksBehindTheTracksComeBackUnchangedInBothFormats) {
  const Bytes info = test::BytesOf(std::string("\0\xFF\x01\x0CXF Version 1\0\xFF\x2F\0", 20));
  const Bytes karaoke = test::BytesOf(std::string("\0\xFF\x07\x0E$Lyrc:1:312:JP\0\xFF\x2F\0", 22));
  SmfBuilder file(1, 480);
  file.Track(Conductor()).Chunk("XFIH", info).Chunk("XFKM", karaoke);
  Bytes chunks = SmfBuilder(1, 480).Chunk("XFIH", info).Chunk("XFKM", karaoke).Build();
  chunks.erase(chunks.begin(), chunks.begin() + 14);  // the header

  // Bytes that form no chunk stay ignored: a cut chunk, or a type that is no text.
  const std::vector<Bytes> tails = {
      {}, {'X', 'F', 'K', 'M', 0, 0, 0, 9, 1, 2}, {0x00, 0xFF, 0x2F, 0x00, 0, 0, 0, 0}, {'X', 'F'}};
  for (const Bytes& tail : tails) {
    Bytes bytes = file.Build();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    TSongStore song;
    Open(song, bytes);
    //EXPECT_EQ(song.TrailingChunks, AByte(chunks.begin(), chunks.end()));
    for (int format : {0, 1}) {
      const AByte saved = Save(song, format);
      ASSERT_GE(saved.size(), chunks.size());
      EXPECT_EQ(AByte(saved.end() - static_cast<std::ptrdiff_t>(chunks.size()), saved.end()),
                AByte(chunks.begin(), chunks.end()))
          << "format " << format;
      TSongStore again;
      SaveReopenAndSaveAgain(song, format, again);
      //EXPECT_EQ(again.TrailingChunks, song.TrailingChunks);
    }
  }
}

TEST_F(OpenSave, ASongWithoutTracksIsSavedAsAFileThatOpens) {
  // The chunk behind the header is not one of the declared tracks.
  SmfTrack notes;
  notes.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End();
  for (const std::uint16_t format : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2}}) {
    TSongStore song;
    Open(song, SmfBuilder(format, 480).DeclaredTracks(0).Track(notes).Build());
    EXPECT_EQ(song.NumberOfSourceTracks, 0);
    for (int written : {0, 1}) {
      TSongStore again;
      SaveReopenAndSaveAgain(song, written, again);
      EXPECT_EQ(again.MaxSongPosition, 0) << "format " << format << " written as " << written;
    }
  }
}

// XF chords of a song as "tick name".
std::vector<std::string> Chords(const TSongStore& song) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < song.XF_Counter; ++i) {
    const TXF_Chords& c = song.XF_ChordsArray.at(static_cast<std::size_t>(i));
    out.push_back(std::to_string(c.Position) + " " + c.ChordName);
  }
  return out;
}

// The opening takes the lyric events out of a track named as a lyrics track;
// the chords beside them are all that stays in it, and they are not counted.
TEST_F(OpenSave, ChordsInATrackNamedLikeTheLyricsTrackSurviveTwoSaves) {
  for (const char* name : {"Lyrics", "Vadozova"}) {
    SCOPED_TRACE(name);
    SmfTrack words;
    words.TrackName(0, name).XFChord(480, 0x31, 0, 0x7F, 0x7F).Lyric(0, "Hel").Lyric(240, "lo ")
        .XFChord(240, 0x35, 0, 0x7F, 0x7F).Lyric(0, "dear").XFChord(960, 0x26, 8, 0x7F, 0x7F).End();
    TSongStore song;
    Open(song, SmfBuilder(1, 480).Track(Conductor()).Track(words).Build());
    const std::vector<std::string> chords = Chords(song);
    ASSERT_EQ(chords.size(), 3u);
    for (int format : {0, 1}) {
      TSongStore again, third;
      SaveReopenAndSaveAgain(song, format, again);
      EXPECT_EQ(Chords(again), chords) << "format " << format;
      SaveReopenAndSaveAgain(again, format, third);
      EXPECT_EQ(Chords(third), chords) << "format " << format;
    }
  }
}

// Tempo and time signatures where some programs keep them: in a later track
// of a format-1 file.
TEST_F(OpenSave, TempoOfALaterTrackTimesTheSongAndIsSavedInTheFirstTrack) {
  SmfTrack conductor, piano, tempo;
  conductor.TrackName(0, "Song").TimeSig(0, 4, 2).End();
  piano.TrackName(0, "Piano").NoteOn(0, 0, 60, 100).NoteOff(1920, 0, 60).NoteOn(0, 0, 64, 100)
      .NoteOff(1920, 0, 64).End();
  tempo.TrackName(0, "Tempo").Tempo(0, 1000000).NoteOn(960, 1, 50, 90).NoteOff(960, 1, 50)
      .Tempo(0, 400000).TimeSig(0, 6, 3).NoteOn(960, 1, 52, 90).NoteOff(960, 1, 52).End();
  test::TempDir dir;
  const Bytes bytes = SmfBuilder(1, 480).Track(conductor).Track(piano).Track(tempo).Build();
  const std::string source = dir.Write("source.mid", std::string(bytes.begin(), bytes.end())).string();
  TSongStore song;
  Open(song, bytes);

  // Four quarters at 60 bpm, then four at 150 bpm.
  const std::string length = test::RunCommand(
      "/usr/bin/python3 -c 'import sys, mido; print(round(mido.MidiFile(sys.argv[1]).length * 1000))' '" +
      source + "' 2>&1");
  EXPECT_EQ(length, "5600\n");
  EXPECT_EQ(std::to_string(hooks.SongLength) + "\n", length);

  // What each track of a file holds, as mido reads it.
  auto tracks = [](const std::string& path) {
    return test::RunCommand("/usr/bin/python3 -c '\n"
                            "import sys, mido\n"
                            "for track in mido.MidiFile(sys.argv[1]).tracks:\n"
                            "  tick, kept = 0, []\n"
                            "  for m in track:\n"
                            "    tick += m.time\n"
                            "    if m.type == \"set_tempo\": kept.append(\"tempo %d@%d\" % (m.tempo, tick))\n"
                            "    if m.type == \"time_signature\": kept.append(\"%d/%d@%d\" % (m.numerator, m.denominator, tick))\n"
                            "    if m.type.startswith(\"note\"): kept.append(\"%s %d@%d\" % (m.type, m.note, tick))\n"
                            "  print(\" \".join(kept))\n"
                            "' '" + path + "' 2>&1");
  };
  const AByte saved = Save(song, 1);
  const std::string written = dir.Write("saved.mid", std::string(saved.begin(), saved.end())).string();
  EXPECT_EQ(tracks(written),
            "4/4@0 tempo 1000000@0 tempo 400000@1920 6/8@1920\n"
            "note_on 60@0 note_off 60@1920 note_on 64@1920 note_off 64@3840\n"
            "note_on 50@960 note_off 50@1920 note_on 52@2880 note_off 52@3840\n");

  for (int format : {0, 1}) {
    TSongStore again;
    SaveReopenAndSaveAgain(song, format, again);
    EXPECT_EQ(again.MaxSongPosition, 3840);
    EXPECT_EQ(hooks.SongLength, 5600) << "format " << format;
  }
}

// The practice speed scales the tempo events for playback only.
TEST_F(OpenSave, PracticeSpeedNeverReachesTheFile) {
  const AByte demo = test::LoadFile(LYRIVO_SOURCE_DIR "/resources/demo.mid");
  for (int format : {0, 1}) {
    TSongStore plain;
    Open(plain, demo);
    ASSERT_EQ(plain.TempoArray[0].TempoLongInt, 600000);
    const AByte expected = Save(plain, format);
    for (const std::uint8_t speed : {std::uint8_t{3}, std::uint8_t{5}}) {
      SCOPED_TRACE("format " + std::to_string(format) + ", speed " + std::to_string(speed));
      // Set before opening, and saved, opened and saved again at that speed.
      TSongStore song, again;
      song.Settings.PlaybackSpeed = again.Settings.PlaybackSpeed = speed;
      Open(song, demo);
      EXPECT_EQ(song.TempoArray[0].TempoLongInt, ScaledTempo(600000, speed));
      const AByte first = Save(song, format);
      EXPECT_EQ(first, expected);
      Open(again, first);
      EXPECT_EQ(again.TempoArray[0].TempoLongInt, ScaledTempo(600000, speed));
      EXPECT_EQ(Save(again, format), expected);

      // Changed on the opened song.
      TSongStore changed;
      Open(changed, demo);
      changed.Settings.PlaybackSpeed = speed;
      SlowDownTempo(changed, hooks);
      EXPECT_EQ(Save(changed, format), expected);
    }
  }
}

// Four quarter notes of two syllables each, without a tempo event or with
// one of 120 bpm at tick 0: the same song.
AByte FourQuarters(bool withTempo) {
  SmfTrack t;
  if (withTempo) t.Tempo(0, 500000);
  for (int k = 0; k < 4; ++k) t.NoteOn(0, 0, 60 + k, 100).Lyric(0, "la ").Lyric(240, "di ").NoteOff(240, 0, 60 + k);
  t.End();
  return SmfBuilder(0, 480).Track(t).Build();
}

// Tick and time of every event of the file's tracks and of every syllable,
// the closing line break included. (The opening writes the lyrics track
// after the time map.)
std::vector<std::pair<std::int32_t, std::int32_t>> Times(const TSongStore& song) {
  std::vector<std::pair<std::int32_t, std::int32_t>> times;
  for (std::size_t t = 0; t < song.NumberOfSourceTracks; ++t)
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e; e = e->Next()) times.emplace_back(e->Position, e->TimePosition);
  for (std::int32_t i = 0; i <= song.HyphenArrayElements; ++i) {
    const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    times.emplace_back(h.SongPosition, h.TimePosition);
  }
  return times;
}

TEST_F(OpenSave, PracticeSpeedSlowsASongWithoutTempoEventsLikeOneWith120Bpm) {
  for (const bool withTempo : {false, true}) {
    SCOPED_TRACE(withTempo ? "120 bpm event" : "no tempo event");
    const AByte file = FourQuarters(withTempo);
    TSongStore plain;
    Open(plain, file);
    EXPECT_EQ(hooks.SongLength, 2000);

    TSongStore slow;
    slow.Settings.PlaybackSpeed = 5;
    Open(slow, file);
    EXPECT_EQ(hooks.SongLength, 4000);
    EXPECT_EQ(hooks.SliderMaximum, 4000);
    // 60 bpm: 480 ticks a second.
    for (const auto& [tick, ms] : Times(slow)) EXPECT_EQ(ms, std::lround(tick * 25.0 / 12)) << tick;
    for (int format : {0, 1}) {
      const AByte expected = Save(plain, format);
      EXPECT_EQ(Save(slow, format), expected) << "format " << format;
      TSongStore reopened;
      Open(reopened, expected);
      EXPECT_EQ(reopened.TempoArrayCounter, withTempo ? 0 : -1) << "format " << format;
    }

    // Changed on the opened song and back.
    TSongStore changed;
    Open(changed, file);
    changed.Settings.PlaybackSpeed = 5;
    SlowDownTempo(changed, hooks);
    EXPECT_EQ(Times(changed), Times(slow));
    EXPECT_EQ(hooks.SongLength, 4000);
    changed.Settings.PlaybackSpeed = 0;
    RestoreTempo(changed, hooks);
    EXPECT_EQ(Times(changed), Times(plain));
    EXPECT_EQ(hooks.SongLength, 2000);
  }
}

TEST_F(OpenSave, ATempoOffsetIsSavedOnTheTempoAsRead) {
  const AByte demo = test::LoadFile(LYRIVO_SOURCE_DIR "/resources/demo.mid");
  TSongStore plain;
  Open(plain, demo);
  SetTempoOffset(plain, hooks, 10);
  const AByte expected = Save(plain, 1);
  TSongStore saved;
  saved.SourceData = expected;
  ParseMidiFile(saved, voices);
  EXPECT_EQ(saved.TempoArray[0].OriginalTempoLongint, 545455);  // 100 + 10 bpm

  TSongStore song;
  song.Settings.PlaybackSpeed = 5;
  Open(song, demo);
  SetTempoOffset(song, hooks, 10);
  EXPECT_EQ(song.TempoArray[0].TempoLongInt, 1000000);  // 50 + 10 bpm while it plays
  EXPECT_EQ(Save(song, 1), expected);

  // A speed change drops the offset, in the file too.
  song.Settings.PlaybackSpeed = 3;
  SlowDownTempo(song, hooks);
  TSongStore unchanged;
  Open(unchanged, demo);
  EXPECT_EQ(Save(song, 1), Save(unchanged, 1));
}

// Generated karaoke songs: lyric and text events of every form the opening
// treats apart, in one to three tracks, often several at one tick.
TEST_F(OpenSave, GeneratedKaraokeSongsSaveTheSameBytesTwice) {
  static constexpr const char* kForms[] = {
      "la", "Hel", "lo ", " ", "  ", "\r", "/Next", "\\Par", "%C", "___", "a_b", "x\n", "Verse 2 now",
      "end\r", "\rstart", " word", "/", "Love\r\r", "_", "it's", "a\tb", "%", "/ ", " \\x",
      "@KMIDI KARAOKE", "@TTitle", "@IInfo", "Tools", "Copyright (c) Me"};
  std::mt19937 random(11);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int songs = 0;
  for (int round = 0; round < 400; ++round) {
    const std::size_t tracks = 1 + pick(3);
    SmfBuilder file(1, 480);
    file.Track(Conductor(5000));
    for (std::size_t t = 0; t < tracks; ++t) {
      SmfTrack words;
      for (std::size_t i = 0, n = 3 + pick(20); i < n; ++i) {
        const auto delta = static_cast<std::uint32_t>(pick(4) == 0 ? 0 : pick(300));
        const char* form = kForms[pick(std::size(kForms))];
        if (pick(4) == 0)
          words.Text(delta, form);
        else
          words.Lyric(delta, form);
      }
      file.Track(words.End());
    }
    TSongStore song;
    song.Settings.CopyrightString = round % 3 == 0 ? "(c) Me" : "";
    Open(song, file.Build());
    // Without syllables nothing is written back, and what the song holds
    // may make other events its lyrics once saved.
    if (song.HyphenArrayElements == 0) continue;
    ++songs;
    SCOPED_TRACE("round " + std::to_string(round));
    for (int format : {0, 1}) {
      TSongStore again;
      again.Settings.CopyrightString = song.Settings.CopyrightString;
      SaveReopenAndSaveAgain(song, format, again);
      ASSERT_EQ(again.HyphenArrayElements, song.HyphenArrayElements);
    }
  }
  EXPECT_GT(songs, 300);
}

}  // namespace
}  // namespace lyrivo

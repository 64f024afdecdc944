// Real files written by other programs, tricky and broken ones among them:
// each either reads into a well-formed song or fails with EMidiError.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "song/MidiReader.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// Root of the corpus; reported file names are taken relative to it.
const fs::path& kCorpus = test::kCorpusDir;
using test::LoadFile;

// Everything later steps rely on after a successful read.
void ExpectWellFormed(const TSongStore& song, const std::string& name) {
  SCOPED_TRACE(name);
  const std::size_t tracks = song.NumberOfSourceTracks;
  // The reader keeps one list more than the file declares. The last index is the lyrics track,
  // which is why lyric events are accepted only at t == tracks below.
  ASSERT_EQ(song.MidiTrack.size(), tracks + 1);
  ASSERT_EQ(song.KeySignArray.size(), tracks + 1);
  EXPECT_GT(song.SourceTimeBase, 0);
  // Division must be a positive ticks-per-quarter value; a value with the top bit set would be an
  // SMPTE division.
  EXPECT_LT(song.SourceTimeBase, 0x8000);
  EXPECT_GE(song.MaxSongPosition, 0);
  EXPECT_LE(song.MaxSongPosition, MaxReadableTick);

  std::set<PtrMidiEvent> nodes;
  std::int32_t lyrics = 0;
  for (std::size_t t = 0; t <= tracks; ++t) {
    const TMyTrack& track = song.MidiTrack[t];
    const PtrMidiEvent head = track.First();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->MType, 0x21);
    std::int32_t counted = 1, metaChords = 0, previous = 0;
    PtrMidiEvent last = head;
    // Every node goes into the set for the pointer checks further down. The node without a
    // successor is the closing node and is left out of the order and range checks.
    for (PtrMidiEvent e = head->Next(); e; e = e->Next()) {
      nodes.insert(e);
      last = e;
      if (!e->Next()) break;  // the closing node
      ASSERT_GE(e->Position, previous);
      ASSERT_LE(e->Position, MaxReadableTick);
      previous = e->Position;
      // DType 1 marks channel messages with two value bytes. All other kinds carry their data in
      // Meta, with DLength matching its size.
      if (e->DType == 1) {
        ++counted;
        EXPECT_LE(e->Value[0], 127);
        EXPECT_LE(e->Value[1], 127);
        // A note-on with velocity 0 must already have been turned into a note-off.
        EXPECT_FALSE((e->Command & 0xF0) == 0x90 && e->Value[1] == 0);
      } else {
        EXPECT_EQ(static_cast<std::size_t>(e->DLength), e->Meta.size());
        // These are the counted kinds: tempo, SMPTE offset, time and key signatures, and lyrics on
        // the lyrics track. System exclusive is counted as well, and every other meta event is
        // kept uncounted.
        const bool countedMeta = e->MType == 0x51 || e->MType == 0x54 || e->MType == 0x58 ||
                                 e->MType == 0x59 || (e->MType == 5 && t == tracks);
        if (e->Command == 0xF0 || countedMeta) ++counted;
        if (e->MType == 0x7F) ++metaChords;
        if (e->MType == 5) {
          EXPECT_EQ(t, tracks);
          ++lyrics;
        }
      }
    }
    EXPECT_EQ(track.TrkLastEvent, last);
    EXPECT_EQ(last->MType, 0x2F);
    EXPECT_EQ(last->Position, song.MaxSongPosition);
    // Chords converted from system exclusive stay counted; meta chords do not.
    EXPECT_GE(track.TrkEventCounter, counted + 1);
    EXPECT_LE(track.TrkEventCounter, counted + 1 + metaChords);
  }
  // The hyphen array is sized by the number of lyric events found on the lyrics track.
  EXPECT_EQ(song.HyphenArrayElements, lyrics);

  // Key-signature entries and the three XF header pointers may be null. Otherwise each must point
  // at a node still linked into some track.
  for (const auto& keys : song.KeySignArray) {
    for (const auto& k : keys.ValArray) {
      EXPECT_TRUE(!k.MidiEvent || nodes.count(k.MidiEvent));
    }
  }
  for (PtrMidiEvent p : {song.XF_IHDCommonEvent, song.XF_IHDLangEvent, song.XF_LyrHeaderEvent}) {
    EXPECT_TRUE(!p || nodes.count(p));
  }
  // Only the filled entries, those below each counter, are checked; the tables carry open entries
  // beyond them.
  for (std::int32_t i = 0; i < song.TempoArrayCounter; ++i)
    EXPECT_GT(song.TempoArray[static_cast<std::size_t>(i)].TempoLongInt, 0);
  for (std::int32_t i = 0; i < song.TimeSignCounter; ++i)
    EXPECT_NE(song.TimeSignature[static_cast<std::size_t>(i)].Denominator, 0);
}

TEST(MidiReaderCorpus, EveryFileReadsOrFailsWithAMidiError) {
  test::FakeVoiceNames voices;
  std::size_t files = 0, read = 0;
  for (const fs::path& file : test::CorpusFiles()) {
    ++files;
    const std::string name = fs::relative(file, kCorpus).string();
    TSongStore song;
    song.SourceData = LoadFile(file);
    // Each file is read twice into the same store, first with PrevCommandMode 1 and then 0. The
    // second read therefore starts on whatever the first left behind.
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
      song.Settings.PrevCommandMode = mode;
      try {
        ParseMidiFile(song, voices);
        ExpectWellFormed(song, name);
        ++read;
      } catch (const EMidiError& e) {
        // A failure must report an offset inside the file and leave only the single empty track.
        EXPECT_GE(e.Offset, 0) << name;
        EXPECT_LE(e.Offset, static_cast<std::int64_t>(song.SourceData.size())) << name;
        ASSERT_EQ(song.MidiTrack.size(), 1u) << name;
      } catch (const std::exception& e) {
        ADD_FAILURE() << name << ": " << e.what();
      }
    }
  }
  EXPECT_GT(files, 0u);
  // read counts both modes, so exceeding the file count means more than half of all reads
  // succeeded. With 10 files there are 20 reads, and at least 11 must succeed.
  EXPECT_GT(read, files);  // most files are good
}

TEST(MidiReaderCorpus, KnownFilesGiveTheirOutcome) {
  struct Case {
    const char* file;
    std::uint8_t mode;  // PrevCommandMode
    const char* error;  // nullptr: reads
    std::uint16_t tracks;
  };
  // Each row fixes the mode, the expected message (null for success) and the declared track count.
  // The same file can read in mode 1 and fail in mode 0.
  const Case cases[] = {
      {"jazz-soft-test-midi-files/midi/test-2-tracks-type-2.mid", 1, nullptr, 2},
      {"jazz-soft-test-midi-files/midi/test-running-status-metaevent.mid", 1, nullptr, 1},
      {"jazz-soft-test-midi-files/midi/test-running-status-metaevent.mid", 0, "Error in midifile!", 0},
      {"jazz-soft-test-midi-files/midi/test-running-status-sysex.mid", 0, "Error in midifile!", 0},
      {"jazz-soft-test-midi-files/midi/test-illegal-message-f4.mid", 1, "Error in midi file!", 0},
      {"jazz-soft-test-midi-files/midi/test-non-midi-track.mid", 1, "Error in TrackHeader - 1!", 0},
      {"jazz-soft-test-midi-files/midi/test-not-a-midi-file.mid", 1, "Error in MidiDateiHeader - 1!", 0},
      {"jazz-soft-test-midi-files/midi/test-corrupt-file-missing-byte.mid", 1, "Error in midi file!", 0},
      {"nfroidure-midifile/sounds/MIDIBadHeaderSMTPE.mid", 1, "Error in midi file!", 0},
      {"shkyrockett-midi-unit-test-cases/test-cases/tracks/empty-65535-tracks.mid", 1, nullptr, 65535},
      // XF information chunks behind the declared track are kept unread.
      {"jiroshimaya-xfmido/sample/sample.mid", 1, nullptr, 1},
  };
  test::FakeVoiceNames voices;
  for (const Case& c : cases) {
    const fs::path path = kCorpus / c.file;
    // A missing corpus file is reported as a failure rather than passing unnoticed.
    if (!fs::exists(path)) {
      ADD_FAILURE() << "missing " << c.file;
      continue;
    }
    TSongStore song;
    song.Settings.PrevCommandMode = c.mode;
    song.SourceData = LoadFile(path);
    try {
      ParseMidiFile(song, voices);
      // Reaching this line when an error was expected fails the case.
      EXPECT_EQ(c.error, nullptr) << c.file << " read";
      EXPECT_EQ(song.NumberOfSourceTracks, c.tracks) << c.file;
    } catch (const EMidiError& e) {
      ASSERT_NE(c.error, nullptr) << c.file << ": " << e.what();
      EXPECT_STREQ(e.what(), c.error) << c.file;
    }
  }
}

TEST(MidiReaderCorpus, XFSampleKeepsItsLyricAndItsTrailingChunksUnread) {
  const fs::path path = kCorpus / "jiroshimaya-xfmido/sample/sample.mid";
  ASSERT_TRUE(fs::exists(path)) << "missing " << path;
  TSongStore song;
  song.SourceData = LoadFile(path);
  test::FakeVoiceNames voices;
  ParseMidiFile(song, voices);
  EXPECT_EQ(song.HyphenArrayElements, 1);
  // Track 1 is the lyrics track of this one-track file. The lyric is the second node after its
  // head.
  const PtrMidiEvent lyric = song.MidiTrack[1].First()->Next()->Next();
  EXPECT_EQ(lyric->Meta, "Hello World");
  EXPECT_EQ(lyric->Position, 480);
  EXPECT_EQ(song.XF_LyrHeaderEvent, nullptr);  // its cue point sits in an unread chunk
  // The kept tail is the file's last 92 bytes: two chunk headers of 8 bytes plus 20 and 56 bytes
  // of data.
  const AByte tail(song.SourceData.end() - 92, song.SourceData.end());
  EXPECT_EQ(song.TrailingChunks, tail);  // "XFIH" and "XFKM", 20 and 56 bytes
  // The song ends at the lyric's tick.
  EXPECT_EQ(song.MaxSongPosition, 480);
}

}  // namespace
}  // namespace lyrivo

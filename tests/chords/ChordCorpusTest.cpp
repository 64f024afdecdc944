// The chord engine on the shared MIDI files: detection on every channel of
// every readable song, and the indexed lookup against the scan on the chords
// those songs really hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "chords/ChordDetection.h"
#include "chords/ChordRecognizer.h"
#include "song/MidiReader.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
const fs::path& kCorpus = test::kCorpusDir;

// Keeps only the corpus files whose names count as MIDI.
std::vector<fs::path> CorpusSongs() {
  std::vector<fs::path> out = test::CorpusFiles();
  std::erase_if(out, [](const fs::path& p) { return !test::IsMidiName(p); });
  return out;
}

// A file that raises EMidiError returns false, and callers skip it instead of failing the test.
bool Read(const fs::path& file, TSongStore& song) {
  song.SourceData = test::LoadFile(file);
  test::FakeVoiceNames voices;
  try {
    ParseMidiFile(song, voices);
  } catch (const EMidiError&) {
    return false;
  }
  return true;
}

// Masking with 0xE0 keeps the top three bits, so both 0x8n and 0x9n statuses count as notes.
bool IsNote(const TypMidiEvent* e) { return (e->Command & 0xE0) == 0x80; }

// Held keys of each channel at every release while three or more sound.
void CollectHeldPatterns(const TSongStore& song, std::set<std::string>& out) {
  // Bounded by both counts, so a source-track count larger than the track list cannot index past
  // it.
  for (std::size_t t = 0; t < song.NumberOfSourceTracks && t < song.MidiTrack.size(); ++t) {
    // One string per channel with a '1' at each held key. The string itself is the pattern later
    // handed to the recognizer as Topology.
    std::vector<std::string> held(16, std::string(128, '0'));
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e; e = e->Next()) {
      // Keys above 127 are skipped because they would index past the 128-character string.
      if (!IsNote(e) || e->Value[0] > 127) continue;
      std::string& p = held[e->Command & 0x0F];
      // A note-on with velocity 0 counts as a release.
      const bool on = (e->Command & 0xF0) == 0x90 && e->Value[1] != 0;
      // The pattern is saved before the key is cleared, so it holds the chord as it sounded up to
      // this release; the set drops duplicates.
      if (!on && std::count(p.begin(), p.end(), '1') >= 3) out.insert(p);
      p[e->Value[0]] = on ? '1' : '0';
    }
  }
}

// A false result must leave count at -1. A true result must give a count equal to the list size,
// named chords in tick order without overlap, and TicksLength equal to TicksRight - TicksLeft.
TEST(ChordCorpus, DetectionListsOrderedChordsOnEveryChannel) {
  const auto songs = CorpusSongs();
  ASSERT_FALSE(songs.empty());
  int withChords = 0;
  for (const auto& file : songs) {
    TSongStore song;
    if (!Read(file, song)) continue;
    for (int ch = 0; ch < 16; ++ch) {
      ASChords chords;
      std::int32_t count = -1;
      if (!DetectChordsFromChannel(ChordsTable(), song, ch, chords, count)) {
        EXPECT_EQ(count, -1);
        continue;
      }
      ++withChords;
      ASSERT_EQ(count, static_cast<std::int32_t>(chords.size())) << file;
      std::int32_t previousEnd = 0;
      for (const auto& c : chords) {
        EXPECT_FALSE(c.Name.empty()) << file;
        EXPECT_LE(previousEnd, c.TicksLeft) << file << " channel " << ch;
        EXPECT_LE(c.TicksLeft, c.TicksRight) << file;
        EXPECT_EQ(c.TicksLength, c.TicksRight - c.TicksLeft) << file;
        previousEnd = c.TicksRight;
      }
      // Detection must leave XF_Track empty.
      EXPECT_EQ(song.XF_Track.First(), nullptr);
    }
  }
  EXPECT_GT(withChords, 10);
}

TEST(ChordCorpus, IndexedLookupNamesRealChordsAsTheScanDoes) {
  const auto songs = CorpusSongs();
  ASSERT_FALSE(songs.empty());
  std::set<std::string> patterns;
  for (const auto& file : songs) {
    TSongStore song;
    if (Read(file, song)) CollectHeldPatterns(song, patterns);
  }
  ASSERT_GT(patterns.size(), 400u);
  // Every n-th pattern: the scan takes a quarter of a millisecond per lookup.
  const std::size_t step = std::max<std::size_t>(1, patterns.size() / 600);
  std::size_t i = 0, named = 0;
  for (const auto& p : patterns) {
    // A nonzero remainder skips the pattern, so only every step-th one is looked up.
    if (i++ % step) continue;
    TChord indexed, scanned;
    indexed.Topology = scanned.Topology = p;
    RecognizeChord(ChordsTable(), indexed, TLookupMode::Index);
    RecognizeChord(ChordsTable(), scanned, TLookupMode::Scan);
    ASSERT_EQ(indexed.Code, scanned.Code) << p;
    ASSERT_EQ(indexed.Name, scanned.Name) << p;
    named += indexed.Name.empty() ? 0 : 1;
  }
  // At least one sampled pattern must get a name, so the two lookups cannot agree merely by both
  // finding nothing.
  EXPECT_GT(named, 0u);
}

}  // namespace
}  // namespace lyrivo

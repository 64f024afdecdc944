// Every real file that reads survives a save in either format: read again,
// it holds the same notes, controllers, programs, pitch bends, tempo, time
// and key signatures, lyrics and XF chords at the same ticks, and saving the
// re-read song again gives the same bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "song/MidiReader.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/FakeVoiceNames.h"
#include "support/SongEventList.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = LYRIVO_CORPUS_DIR;

AByte LoadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return AByte(std::istreambuf_iterator<char>(in), {});
}

bool Save(TSongStore& song, int format, const std::string& path) {
  TNullSongHooks hooks;
  return format == 0 ? SaveToFileFormat0(song, path, hooks) : SaveToFileFormat1(song, path, hooks);
}

// Lines of `a` missing from `b`, at most a few.
std::string Missing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> gone;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::ostringstream out;
  out << gone.size();
  for (std::size_t i = 0; i < std::min<std::size_t>(gone.size(), 3); ++i)
    out << " [" << gone[i] << "]";
  return out.str();
}

TEST(MidiWriterCorpus, EveryReadableFileSurvivesBothFormats) {
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::string pattern = (fs::temp_directory_path() / "lyrivo-corpus-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string first = (folder / "first.mid").string();
  const std::string second = (folder / "second.mid").string();

  test::FakeVoiceNames voices;
  std::size_t songs = 0, events = 0;
  std::vector<std::string> differences;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    const std::string name = fs::relative(entry.path(), kCorpus).string();
    TSongStore song;
    song.SourceData = LoadFile(entry.path());
    try {
      ParseMidiFile(song, voices);
    } catch (const EMidiError&) {
      continue;  // files that do not read are the reader's business
    }
    ++songs;
    const auto expected = test::SongEventList(song);
    events += expected.size();

    for (const int format : {0, 1}) {
      const std::string label = name + " as format " + std::to_string(format);
      ASSERT_TRUE(Save(song, format, first)) << label;
      TSongStore again;
      again.SourceData = LoadFile(first);
      try {
        ParseMidiFile(again, voices);
      } catch (const EMidiError& e) {
        differences.push_back(label + ": written file does not read: " + e.what());
        continue;
      }
      EXPECT_EQ(again.MidiFileFormat, format) << label;
      EXPECT_EQ(again.SourceTimeBase, song.SourceTimeBase) << label;
      EXPECT_EQ(again.MaxSongPosition, song.MaxSongPosition) << label;
      const auto actual = test::SongEventList(again);
      if (actual != expected)
        differences.push_back(label + ": lost " + Missing(expected, actual) + ", gained " +
                              Missing(actual, expected));

      ASSERT_TRUE(Save(again, format, second)) << label;
      EXPECT_EQ(LoadFile(second), LoadFile(first)) << label << ": a second save differs";
    }
  }
  fs::remove_all(folder);

  EXPECT_GT(songs, 100u);
  EXPECT_GT(events, 100000u);
  for (const auto& d : differences) ADD_FAILURE() << d;
  std::cout << "[ corpus   ] " << songs << " songs, " << events << " events, " << differences.size()
            << " differences\n";
}

// The same for songs as the whole opening sequence leaves them (lyrics
// extracted and written back, time map built): what the writer saves reads
// back as the music the opened song holds.
TEST(MidiWriterCorpus, OpenedSongsSurviveBothFormats) {
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::string pattern = (fs::temp_directory_path() / "lyrivo-corpus-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string path = (folder / "saved.mid").string();

  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  std::size_t songs = 0, syllables = 0;
  std::vector<std::string> differences;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    const std::string name = fs::relative(entry.path(), kCorpus).string();
    TSongStore song;
    if (!OpenSongData(song, name, LoadFile(entry.path()), voices, hooks).Loaded) continue;
    ++songs;
    syllables += static_cast<std::size_t>(std::max(song.HyphenArrayElements, 0));
    const auto expected = test::SongEventList(song);
    for (const int format : {0, 1}) {
      const std::string label = name + " as format " + std::to_string(format);
      ASSERT_TRUE(Save(song, format, path)) << label;
      TSongStore again;
      again.SourceData = LoadFile(path);
      ParseMidiFile(again, voices);
      const auto actual = test::SongEventList(again);
      if (actual != expected)
        differences.push_back(label + ": lost " + Missing(expected, actual) + ", gained " +
                              Missing(actual, expected));
    }
  }
  fs::remove_all(folder);
  EXPECT_GT(songs, 100u);
  EXPECT_GT(syllables, 1000u);
  for (const auto& d : differences) ADD_FAILURE() << d;
  std::cout << "[ corpus   ] " << songs << " opened songs, " << syllables << " syllables, "
            << differences.size() << " differences\n";
}

}  // namespace
}  // namespace lyrivo

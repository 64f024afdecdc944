// Every real file that reads survives a save in either format: read again,
// it holds the same notes, controllers, programs, pitch bends, tempo, time
// and key signatures, lyrics and XF chords at the same ticks, and saving the
// re-read song again gives the same bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "song/MidiReader.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/SongEventList.h"
#include "support/SongStoreBuilder.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

const fs::path& kCorpus = test::kCorpusDir;
using test::LoadFile;

bool Save(TSongStore& song, int format, const std::string& path) {
  TNullSongHooks hooks;
  return format == 0 ? SaveToFileFormat0(song, path, hooks) : SaveToFileFormat1(song, path, hooks);
}

// The file image of `song` in `format`, named `name` where the format
// needs a name.
const AByte& Built(TSongStore& song, int format, const std::string& name) {
  if (format == 0)
    BuildFormat0(song, name);
  else
    BuildFormat1(song);
  return song.DestMidi;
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
  std::string pattern = (fs::temp_directory_path() / "lyrivo-corpus-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string first = (folder / "first.mid").string();
  const std::string second = (folder / "second.mid").string();

  test::FakeVoiceNames voices;
  std::size_t songs = 0, events = 0;
  std::vector<std::string> differences;
  for (const fs::path& file : test::CorpusFiles()) {
    if (file.extension() == ".md") continue;
    const std::string name = fs::relative(file, kCorpus).string();
    TSongStore song;
    song.SourceData = LoadFile(file);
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
  std::string pattern = (fs::temp_directory_path() / "lyrivo-corpus-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string path = (folder / "saved.mid").string();

  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  std::size_t songs = 0, syllables = 0;
  std::vector<std::string> differences;
  for (const fs::path& file : test::CorpusFiles()) {
    if (file.extension() == ".md") continue;
    const std::string name = fs::relative(file, kCorpus).string();
    TSongStore song;
    if (!OpenSongData(song, name, LoadFile(file), voices, hooks).Loaded) continue;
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

// Open, save, open, save: the second save gives the first one's bytes, in
// both formats, and every file written reads in mido too.
TEST(MidiWriterCorpus, OpenedSongsSaveTheSameBytesTwice) {
  // Format 0, and the split of a format-2 song by channel, put the text
  // events of several tracks into one; nine of them there (a note name per
  // track) are the song's lyrics on reopening, written as lyric events.
  const std::vector<std::string> textsBecomeLyrics = {
      "nfroidure-midifile/sounds/MIDIOkFormat2.mid as format 0",
      "nfroidure-midifile/sounds/MIDIOkFormat2.mid as format 1",
  };
  test::TempDir folder;
  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  std::size_t songs = 0;
  std::vector<std::string> differing;
  for (const fs::path& file : test::CorpusFiles()) {
    if (file.extension() == ".md") continue;
    const std::string name = fs::relative(file, kCorpus).string();
    TSongStore song;
    if (!OpenSongData(song, file.filename().string(), LoadFile(file), voices, hooks).Loaded) continue;
    for (const int format : {0, 1}) {
      const AByte first = Built(song, format, file.filename().string());
      const std::string written = std::to_string(songs) + "-" + std::to_string(format) + ".mid";
      folder.Write(written, std::string(first.begin(), first.end()));
      TSongStore again;
      const auto reopened = OpenSongData(again, file.filename().string(), first, voices, hooks);
      if (!reopened.Loaded) {
        ADD_FAILURE() << name << " as format " << format << " does not open again: " << reopened.Error;
        continue;
      }
      if (Built(again, format, file.filename().string()) != first) differing.push_back(name + " as format " + std::to_string(format));
    }
    ++songs;
  }
  EXPECT_GT(songs, 400u);
  EXPECT_EQ(differing, textsBecomeLyrics);

  // One run of mido over every written file; it names each file it cannot
  // read, then counts the files.
  const std::string script = folder.Write("read.py", R"(
import sys, glob, mido
paths = glob.glob(sys.argv[1] + '/*.mid')
for path in sorted(paths):
    try:
        mido.MidiFile(path)
    except Exception as e:
        print(path, type(e).__name__, e)
print(len(paths), 'files')
)").string();
  const std::string command = "/usr/bin/python3 '" + script + "' '" + folder.Path().string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  EXPECT_EQ(out, std::to_string(2 * songs) + " files\n");
}

// The practice speed is for playback alone: a song opened at 70 or 50
// percent saves the bytes it saves at 100 percent.
TEST(MidiWriterCorpus, PracticeSpeedLeavesTheSavedBytesAlone) {
  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  std::vector<std::string> opened, differing;
  for (const fs::path& file : test::CorpusFiles()) {
    const std::string name = file.filename().string();
    TSongStore plain, slow;
    slow.Settings.PlaybackSpeed = opened.size() % 2 == 0 ? 3 : 5;
    if (file.extension() == ".md" || !OpenSongData(plain, name, LoadFile(file), voices, hooks).Loaded) continue;
    opened.push_back(name);
    ASSERT_TRUE(OpenSongData(slow, name, LoadFile(file), voices, hooks).Loaded) << name;
    for (const int format : {0, 1})
      if (Built(slow, format, name) != Built(plain, format, name))
        differing.push_back(fs::relative(file, kCorpus).string() + " as format " + std::to_string(format));
  }
  EXPECT_GT(opened.size(), 400u);
  EXPECT_EQ(differing, std::vector<std::string>{});
}

// Generated songs with what real files seldom hold: long meta and system
// exclusive data, far deltas, every kind of channel event, several tracks
// in every format.
TEST(MidiWriterRoundTrip, GeneratedSongsSurviveBothFormats) {
  std::mt19937 random(1234);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto bytes = [&](int length) {
    std::string data;
    for (int i = 0; i < length; ++i) data += static_cast<char>(pick(256));
    return data;
  };
  test::FakeVoiceNames voices;
  for (int round = 0; round < 40; ++round) {
    const auto format = static_cast<std::uint8_t>(pick(3));
    const int tracks = 1 + pick(4);
    test::SongStoreBuilder b(format, static_cast<std::uint16_t>(24 + pick(960)),
                             static_cast<std::uint16_t>(tracks));
    for (int t = 0; t < tracks; ++t) {
      std::int32_t tick = 0;
      for (int i = 0; i < 200; ++i) {
        tick += pick(4) == 0 ? pick(1 << 21) : pick(100);
        const auto ch = static_cast<std::uint8_t>(pick(16));
        const auto d1 = static_cast<std::uint8_t>(pick(128));
        const auto d2 = static_cast<std::uint8_t>(1 + pick(127));
        switch (pick(12)) {
          case 0: b.Meta(t, 0x51, static_cast<char>(1 + pick(255)) + bytes(2), tick); break;
          case 1:
            b.Meta(t, 0x58, {static_cast<char>(1 + pick(16)), static_cast<char>(pick(8)), 24, 8},
                   tick);
            break;
          case 2:
            b.Meta(t, 0x59, {static_cast<char>(pick(15) - 7), static_cast<char>(pick(2))}, tick);
            break;
          case 3: b.Lyric(bytes(1 + pick(300)), tick); break;
          case 4: b.XFChord(t, static_cast<std::uint8_t>(0x31 + pick(7)), d1, tick); break;
          case 5: {
            static constexpr std::int16_t kTexts[] = {1, 2, 3, 4, 6, 7};  // lyrics live apart
            b.Meta(t, kTexts[pick(6)], bytes(1 + pick(300)), tick);
            break;
          }
          case 6: b.SysEx(t, "\x41" + bytes(pick(400)) + "\xF7", tick); break;
          default: {
            static constexpr std::uint8_t kinds[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
            b.Channel(t, static_cast<std::uint8_t>(kinds[pick(7)] | ch), d1, d2, tick);
          }
        }
      }
    }
    TSongStore song;
    b.Finish(song);
    const auto expected = test::SongEventList(song);
    for (const int written : {0, 1}) {
      if (written == 0)
        BuildFormat0(song, "generated.mid");
      else
        BuildFormat1(song);
      TSongStore again;
      again.SourceData = song.DestMidi;
      ParseMidiFile(again, voices);
      EXPECT_EQ(test::SongEventList(again), expected)
          << "round " << round << ", format " << int{format} << " written as " << written;
      // The split writes no copyright notices and no unrouted instrument
      // names; one of them may have been the last event of the song.
      if (written == 1 && format != 1)
        EXPECT_LE(again.MaxSongPosition, song.MaxSongPosition);
      else
        EXPECT_EQ(again.MaxSongPosition, song.MaxSongPosition);
    }
  }
}

}  // namespace
}  // namespace lyrivo

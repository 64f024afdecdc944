/*
 * Checks SaveToFileFormat0 and SaveToFileFormat1 against a fresh temporary folder whose "Song.mid"
 * holds a known text. A good save must leave in the file exactly the image BuildFormat0 or
 * BuildFormat1 produces, release DestMidi and show nothing. Failures are injected through an
 * IFileOps subclass: the save returns false, shows one message in the song's language that ends
 * with the system's error text, keeps the original content and leaves no second file behind. A
 * coding error from the build must reach the caller as EMidiError before anything is written.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "song/MidiWriter.h"
#include "support/SongStoreBuilder.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SongStoreBuilder;

// Records each message the save shows, so a test can compare the complete list, not just the last
// one.
class MessageHooks : public TNullSongHooks {
 public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  std::vector<std::string> Messages;
};

// The two format-1 kinds differ only in the source format MakeSong passes to SongStoreBuilder, 1
// or 0, which makes BuildFormat1 write track by track or split.
enum class Writer { Format0, Format1Tracks, Format1Split };

void MakeSong(TSongStore& song, Writer writer, bool german) {
  song.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
  SongStoreBuilder(writer == Writer::Format1Tracks ? 1 : 0, 480, 1)
      .Channel(0, 0xC0, 0, 0, 0)
      .Channel(0, 0x90, 60, 100, 0)
      .Channel(0, 0x80, 60, 64, 480)
      .Lyric("la", 0)
      .Finish(song);
}

// Both format-1 kinds go through SaveToFileFormat1; the default ops reach the real file system.
bool Save(Writer writer, TSongStore& song, const std::string& path, ISongHooks& hooks,
          IFileOps& ops = PosixFileOps()) {
  return writer == Writer::Format0 ? SaveToFileFormat0(song, path, hooks, ops)
                                   : SaveToFileFormat1(song, path, hooks, ops);
}

// Builds the image only to learn its size for the {N} placeholder, then empties DestMidi again
// before the save under test.
std::size_t ImageSize(Writer writer, TSongStore& song, const std::string& path) {
  if (writer == Writer::Format0)
    BuildFormat0(song, path);
  else
    BuildFormat1(song);
  const std::size_t size = song.DestMidi.size();
  song.DestMidi.clear();
  return size;
}

// FailOpen makes OpenNew fail with EACCES; FailWrite fails the first Write with EIO; FailPartWrite
// lets one Write of at most 10 bytes through and fails the next with ENOSPC, so exactly 10 bytes
// of the image get saved.
class FailingOps : public IFileOps {
 public:
  enum Step { FailOpen, FailWrite, FailPartWrite };
  explicit FailingOps(Step step) : step_(step) {}
  int OpenNew(const std::string& path, int mode) override {
    return step_ == FailOpen ? (errno = EACCES, -1) : IFileOps::OpenNew(path, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    // The comma operator sets errno before returning -1, so the save code can read the reason.
    if (step_ == FailWrite || written_ >= 10) return errno = step_ == FailWrite ? EIO : ENOSPC, -1;
    // written_ advances by the cap on each passing call, which equals the bytes written whenever
    // an image exceeds 10 bytes.
    written_ += 10;
    return IFileOps::Write(fd, data, std::min<std::size_t>(size, 10));
  }

 private:
  Step step_;
  std::size_t written_ = 0;
};

class WriterSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern ends up holding the created folder's name.
    std::string pattern = (fs::temp_directory_path() / "lyrivo-writer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    target_ = (folder_ / "Song.mid").string();
    // The known text lets each test check that a failed save left the target as it was.
    std::ofstream(target_, std::ios::binary) << kOriginal;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string ReadTarget() const {
    std::ifstream in(target_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  const std::string kOriginal = "the only copy";
  fs::path folder_;
  std::string target_;
};

TEST_F(WriterSaveTest, SavedFileIsTheBuiltImageAndTheImageIsReleased) {
  for (const Writer writer : {Writer::Format0, Writer::Format1Tracks, Writer::Format1Split}) {
    TSongStore song;
    MakeSong(song, writer, false);
    if (writer == Writer::Format0)
      BuildFormat0(song, target_);
    else
      BuildFormat1(song);
    // The format-0 image was built with target_ as its path because the track name comes from the
    // file name, so the saved file must match it.
    const std::string image(song.DestMidi.begin(), song.DestMidi.end());

    MessageHooks hooks;
    EXPECT_TRUE(Save(writer, song, target_, hooks));
    EXPECT_EQ(ReadTarget(), image);
    EXPECT_TRUE(song.DestMidi.empty());
    // Capacity 0 shows the image memory was released, not just cleared.
    EXPECT_EQ(song.DestMidi.capacity(), 0u);
    EXPECT_TRUE(hooks.Messages.empty());
    EXPECT_EQ(FilesInFolder(), 1u);
  }
}

TEST_F(WriterSaveTest, FailedSaveShowsTheWritersMessageAndKeepsTheOriginal) {
  struct Case {
    Writer writer;
    FailingOps::Step step;
    bool german;
    std::string message;  // {P}: the path, {N}: the image size
  };
  const Case cases[] = {
      {Writer::Format0, FailingOps::FailOpen, false, "Error rewriting the midifile \"{P}\"!"},
      {Writer::Format0, FailingOps::FailOpen, true,
       "Fehler: Schreibvorgang der Datei \"{P}\" konnnte nicht eingeleitet werden!"},
      {Writer::Format0, FailingOps::FailWrite, false, "Error saving the midifile \"{P}\""},
      {Writer::Format0, FailingOps::FailWrite, true, "Fehler beim Schreiben der Datei \"{P}\""},
      {Writer::Format0, FailingOps::FailPartWrite, false,
       " Error saving \"{P}\"\rThere were only 10 from {N} Bytes saved"},
      {Writer::Format0, FailingOps::FailPartWrite, true,
       "Beim Speichern der Datei \"{P}\" sind nur 10 aus {N} Bytes gespeichert"},
      {Writer::Format1Tracks, FailingOps::FailOpen, false, "Error saving the midifile \"{P}\"!"},
      {Writer::Format1Split, FailingOps::FailOpen, true,
       "Fehler: Schreibvorgang der Datei \"{P}\" konnnte nicht eingeleitet werden!"},
      {Writer::Format1Tracks, FailingOps::FailWrite, false, "Error writing the midifile \"{P}\""},
      {Writer::Format1Split, FailingOps::FailWrite, true,
       "Fehler beim Schreiben der Datei \"{P}\""},
      {Writer::Format1Tracks, FailingOps::FailPartWrite, false,
       "Error saving the midifile \"{P}\"\rThere were only 10 from {N} bytes saved"},
      {Writer::Format1Split, FailingOps::FailPartWrite, false,
       "Error saving the midifile \"{P}\"\rThere were only 10 from {N} Bytes saved"},
      {Writer::Format1Split, FailingOps::FailPartWrite, true,
       "Beim speichern der Datei \"{P}\" sind nur 10 aus {N} Bytes gespeichert"},
  };
  for (const auto& c : cases) {
    TSongStore song;
    MakeSong(song, c.writer, c.german);
    std::string expected = c.message;
    // Every message contains {P}; only the partial-write texts also carry {N}, which is filled
    // with the size ImageSize measures for that writer.
    expected.replace(expected.find("{P}"), 3, target_);
    if (const auto n = expected.find("{N}"); n != std::string::npos)
      expected.replace(n, 3, std::to_string(ImageSize(c.writer, song, target_)));
    // The system's reason follows on its own line.
    const int error = c.step == FailingOps::FailOpen ? EACCES : c.step == FailingOps::FailWrite ? EIO : ENOSPC;
    expected += "\r" + std::generic_category().message(error);

    MessageHooks hooks;
    FailingOps ops(c.step);
    EXPECT_FALSE(Save(c.writer, song, target_, hooks, ops));
    // Texts are compared exactly, so each writer's wording, capitalisation and spacing must stay
    // as listed.
    EXPECT_EQ(hooks.Messages, std::vector<std::string>{expected});
    EXPECT_EQ(ReadTarget(), kOriginal);
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(song.DestMidi.empty());
  }
}

// A path inside a folder that does not exist makes the open fail with ENOENT; the format-0 save
// returns false with its open-failure message instead of throwing.
TEST_F(WriterSaveTest, MissingFolderIsReportedNotThrown) {
  TSongStore song;
  MakeSong(song, Writer::Format0, false);
  MessageHooks hooks;
  const std::string path = (folder_ / "gone" / "Song.mid").string();
  EXPECT_FALSE(SaveToFileFormat0(song, path, hooks));
  EXPECT_EQ(hooks.Messages, std::vector<std::string>{"Error rewriting the midifile \"" + path + "\"!\r" +
                                                     std::generic_category().message(ENOENT)});
}

TEST_F(WriterSaveTest, CodingErrorReachesTheCallerAndWritesNothing) {
  for (const Writer writer : {Writer::Format0, Writer::Format1Tracks, Writer::Format1Split}) {
    TSongStore song;
    MakeSong(song, writer, false);
    // DType 7 on the second event of track 0 makes every writer throw EMidiError while building.
    song.MidiTrack[0].First()->Next()->DType = 7;
    MessageHooks hooks;
    EXPECT_THROW(Save(writer, song, target_, hooks), EMidiError);
    EXPECT_EQ(ReadTarget(), kOriginal);
    EXPECT_TRUE(hooks.Messages.empty());
    EXPECT_TRUE(song.DestMidi.empty());
  }
}

}  // namespace
}  // namespace lyrivo

/*
 * Exercises the batch run from folder scan to rewritten files. ScanMidiFolder lists the songs,
 * RunBatch opens and rewrites each one in the chosen mode, and BatchResultMessage turns the counts
 * into English or German text. Each test works in its own TempDir, builds small standard MIDI
 * files with SmfBuilder or copies corpus files, and checks results by reading bytes back and
 * reopening songs with OpenSong. When the tests run as root, the permission checks run in a forked
 * child that drops to a fixed non-root id, because root passes every permission check.
 */
#include "app/BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/Corpus.h"
#include "support/RunCommand.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SmfBuilder;
using test::SmfTrack;

// Uses 480 ticks per quarter. Format 0 puts the tempo, one note and two lyrics in one track, while
// format 1 splits a tempo track from a note track on channel 1, so a file's format can be read
// back from its header.
std::string Song(int format) {
  SmfBuilder b(static_cast<std::uint16_t>(format), 480);
  if (format == 0) {
    b.Track(SmfTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).Lyric(0, "Hel").Lyric(240, "lo ")
                .NoteOff(240, 0, 60).End());
  } else {
    b.Track(SmfTrack().Tempo(0, 500000).End(480))
        .Track(SmfTrack().NoteOn(0, 1, 64, 90).NoteOff(480, 1, 64).End());
  }
  const auto bytes = b.Build();
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int FormatOf(const fs::path& p) {
  const std::string bytes = ReadAll(p);
  // Bytes 8 and 9 of the MThd header hold the format as a big-endian word, so byte 9 alone tells
  // formats 0 and 1 apart. Files too short to hold it give -1.
  return bytes.size() >= 10 ? static_cast<unsigned char>(bytes[9]) : -1;
}

std::string Relative(const fs::path& root, const std::string& p) {
  // Purely lexical, so symlinks keep the names under which the scan reported them.
  return fs::path(p).lexically_relative(root).string();
}

std::set<std::string> Names(const fs::path& root, const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(Relative(root, p));
  return out;
}

std::set<std::string> AllEntries(const fs::path& root) {
  std::set<std::string> out;
  // Skips folders it may not enter. Any leftover temporary file in a readable folder shows up as
  // an extra entry.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it)
    out.insert(it->path().lexically_relative(root).string());
  return out;
}

TBatchResult RunOver(const fs::path& root, TBatchMode mode, TSongSettings settings = {}) {
  // The cancel flag is never set and the voice names are defaults; the scan feeds straight into
  // the run.
  const std::atomic<bool> cancel{false};
  TBatchOptions options;
  options.Mode = mode;
  options.Settings = settings;
  TVoiceNames voices;
  return RunBatch(ScanMidiFolder(root.string(), cancel), options, voices, cancel);
}

TEST(BatchRunTest, ScanListsMidFilesBreadthFirstAndSkipsEverythingElse) {
  test::TempDir dir;
  const fs::path root = dir.Path() / "tree";
  dir.Write("tree/b.mid", Song(0));
  dir.Write("tree/a.MID", Song(1));
  dir.Write("tree/c.kar", Song(0));
  dir.Write("tree/sub/d.mid", Song(1));
  dir.Write("tree/sub/deeper/e.mid", Song(0));
  dir.Write("tree/y.mid/inside.mid", Song(0));  // a folder named like a song
  dir.Write("outside/real.mid", Song(0));
  // link.mid points at a file outside the tree and is listed. sub/loop points back at the tree,
  // and no path through it appears in the expected list, so folder links are not walked.
  fs::create_symlink(dir.Path() / "outside/real.mid", root / "link.mid");
  fs::create_directory_symlink(root, root / "sub/loop");
  // A named pipe with a .mid name. Opening it for reading would wait for a writer, so it must not
  // be listed.
  ASSERT_EQ(::mkfifo((root / "x.mid").c_str(), 0644), 0);

  const std::atomic<bool> cancel{false};
  std::vector<std::pair<int, int>> progress;
  const TBatchScan scan = ScanMidiFolder(root.string(), cancel, [&](int scanned, int listed) {
    progress.emplace_back(scanned, listed);
  });
  EXPECT_EQ(Names(root, scan.Files),
            (std::set<std::string>{"a.MID", "b.mid", "link.mid", "sub/d.mid", "sub/deeper/e.mid",
                                   "y.mid/inside.mid"}));
  // The main folder's files first, then each level below.
  EXPECT_EQ(fs::path(scan.Files.back()).filename(), "e.mid");
  EXPECT_TRUE(scan.UnreadableFolders.empty());
  EXPECT_FALSE(scan.Cancelled);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(4, 4));
}

TEST(BatchRunTest, UpdateKeepsFormatsAndConversionsConvert) {
  test::TempDir dir;
  const fs::path root = dir.Path();
  dir.Write("zero.mid", Song(0));
  dir.Write("one.mid", Song(1));
  // The header claims six bytes but only four follow. tiny.mid has a whole header and a track
  // chunk that claims one byte the file never supplies.
  dir.Write("broken.mid", std::string("MThd\0\0\0\6junk", 12));
  dir.Write("tiny.mid", std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\0\1", 23));

  TBatchResult r = RunOver(root, TBatchMode::Update);
  EXPECT_EQ(r.Found, 4);
  EXPECT_EQ(r.Written, 2);
  EXPECT_EQ(FormatOf(root / "zero.mid"), 0);
  EXPECT_EQ(FormatOf(root / "one.mid"), 1);
  ASSERT_EQ(r.Failures.size(), 2u);
  std::set<std::string> failed;
  for (const auto& f : r.Failures) {
    failed.insert(Relative(root, f.File));
    EXPECT_EQ(f.Reason, "Error opening midi file");
  }
  EXPECT_EQ(failed, (std::set<std::string>{"broken.mid", "tiny.mid"}));
  // A file that fails is left byte for byte as it was.
  EXPECT_EQ(ReadAll(root / "broken.mid"), std::string("MThd\0\0\0\6junk", 12));
  EXPECT_EQ(BatchResultMessage(r, false),
            "Task terminated!\r\n2 midi files out of 4 were NOT processed!");
  EXPECT_EQ(BatchResultMessage(r, true),
            "Vorgang abgeschloßen!\r\n2 Dateien aus 4 wurden NICHT bearbeitet!");

  fs::remove(root / "broken.mid");
  fs::remove(root / "tiny.mid");
  r = RunOver(root, TBatchMode::Format0);
  EXPECT_EQ(FormatOf(root / "one.mid"), 0);
  EXPECT_EQ(BatchResultMessage(r, false), "Task successfully terminated!\r\n2 files were processed!");
  r = RunOver(root, TBatchMode::Format1);
  EXPECT_EQ(FormatOf(root / "zero.mid"), 1);
  EXPECT_EQ(FormatOf(root / "one.mid"), 1);
  // After three runs only the two songs remain: no backup or temporary file is left behind.
  EXPECT_EQ(AllEntries(root), (std::set<std::string>{"one.mid", "zero.mid"}));
}

TEST(BatchRunTest, MessagesForNothingFoundAndCancel) {
  test::TempDir dir;
  dir.Write("song.kar", Song(0));
  TBatchResult r = RunOver(dir.Path(), TBatchMode::Update);
  EXPECT_EQ(BatchResultMessage(r, false), "No midi files found!");
  EXPECT_EQ(BatchResultMessage(r, true), "Keine MIDI-Dateien gefunden!");

  dir.Write("a.mid", Song(0));
  dir.Write("b.mid", Song(0));
  const std::string before = ReadAll(dir.Path() / "b.mid");
  std::atomic<bool> cancel{false};
  TVoiceNames voices;
  const TBatchScan scan = ScanMidiFolder(dir.Path().string(), cancel);
  ASSERT_EQ(scan.Files.size(), 2u);
  // The callback gets each file's index before that file is written. Cancelling at index 1
  // therefore lets only the first file be written.
  r = RunBatch(scan, {}, voices, cancel, [&](int index) {
    if (index == 1) cancel = true;
  });
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Written, 1);
  EXPECT_EQ(BatchResultMessage(r, false), "Task canceled!");
  EXPECT_EQ(BatchResultMessage(r, true), "Vorgang abgebrochen!");
  // Both files hold the same bytes, so this check holds whichever of them the scan listed second.
  EXPECT_EQ(ReadAll(scan.Files[1]), before);

  EXPECT_EQ(BatchScanStatus(false), "Reading files ...");
  EXPECT_EQ(BatchScanStatus(true), "Dateien werden eingelesen ...");
}

TEST(BatchRunTest, PracticeSpeedDoesNotReachTheWrittenTempo) {
  test::TempDir dir;
  dir.Write("song.mid", Song(0));
  const std::string before = ReadAll(dir.Path() / "song.mid");
  TSongSettings settings;
  settings.PlaybackSpeed = 3;
  // The run's settings carry a speed of 3, yet the first tempo read back is still the 500000 that
  // Song wrote.
  RunOver(dir.Path(), TBatchMode::Update, settings);
  TSongStore song;
  TNullSongHooks hooks;
  TVoiceNames voices;
  ASSERT_TRUE(OpenSong(song, (dir.Path() / "song.mid").string(), voices, hooks).Loaded);
  EXPECT_EQ(song.TempoArray[0].OriginalTempoLongint, 500000);
}

// Runs the scan and the batch as an unprivileged user (root may read and
// write anything) and hands the result back through a pipe.
TBatchResult RunUnprivileged(const fs::path& root) {
  // When not running as root, permission bits already apply, so the run happens in this process.
  if (::geteuid() != 0) return RunOver(root, TBatchMode::Update);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The group is dropped first, because after setuid the process could no longer change it. Exit
    // code 99 marks a failed drop.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    const TBatchResult r = RunOver(root, TBatchMode::Update);
    std::ostringstream out;
    // Writes one tab-separated line per value, tagged W, N, F or U. Cancelled is not carried back.
    out << "W\t" << r.Written << "\n" << "N\t" << r.Found << "\n";
    for (const auto& f : r.Failures) out << "F\t" << f.File << "\t" << f.Reason << "\n";
    for (const auto& u : r.UnreadableFolders) out << "U\t" << u << "\n";
    const std::string text = out.str();
    // A short write exits with 98. _exit skips the test framework's cleanup in the forked copy.
    const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 98);
  }
  ::close(fds[1]);
  // The parent has already closed its write end, so the read loop sees end of file once the
  // child's end closes.
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  TBatchResult r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    if (f[0] == "W") r.Written = std::stoi(f[1]);
    if (f[0] == "N") r.Found = std::stoi(f[1]);
    // A failure line with no reason field reads back with an empty reason.
    if (f[0] == "F") r.Failures.push_back({f[1], f.size() > 2 ? f[2] : ""});
    if (f[0] == "U") r.UnreadableFolders.push_back(f[1]);
  }
  return r;
}

TEST(BatchRunTest, FilesThatCannotBeReadOrWrittenAreCountedListedAndLeftAsTheyWere) {
  test::TempDir dir;
  const fs::path root = dir.Path() / "tree";
  dir.Write("tree/ok.mid", Song(1));
  dir.Write("tree/ro.mid", Song(0));
  dir.Write("tree/nor.mid", Song(0));
  dir.Write("tree/rofolder/f.mid", Song(0));
  dir.Write("tree/noread/g.mid", Song(0));
  const bool root_user = ::geteuid() == 0;
  // As root, the tree is handed to the child's id and the temp folder is opened so the child can
  // reach it. lchown changes the entries without following links.
  if (root_user) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const auto& e : fs::recursive_directory_iterator(root))
      ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0);
  }
  ::chmod((root / "ro.mid").c_str(), 0444);
  ::chmod((root / "nor.mid").c_str(), 0);
  ::chmod((root / "rofolder").c_str(), 0555);
  ::chmod((root / "noread").c_str(), 0);
  // The chmod calls above make ro.mid readable but not writable, nor.mid unreadable, rofolder
  // closed to writing, and noread closed entirely.
  const std::string roBefore = ReadAll(root / "ro.mid");
  const std::string fBefore = ReadAll(root / "rofolder/f.mid");

  const TBatchResult r = RunUnprivileged(root);
  ::chmod((root / "noread").c_str(), 0755);
  ::chmod((root / "rofolder").c_str(), 0755);
  ::chmod((root / "nor.mid").c_str(), 0644);

  // Permissions were restored before these checks, so AllEntries and the TempDir cleanup can enter
  // every folder. g.mid was never found, hence 4 found.
  EXPECT_EQ(r.Found, 4);
  EXPECT_EQ(r.Written, 1);
  std::map<std::string, std::string> failed;
  for (const auto& f : r.Failures) failed[Relative(root, f.File)] = f.Reason;
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed["nor.mid"], "Error opening midi file");
  // The write failures carry reasons that name the file, unlike the open failure of nor.mid.
  EXPECT_NE(failed["ro.mid"].find("ro.mid"), std::string::npos);
  EXPECT_NE(failed["rofolder/f.mid"].find("f.mid"), std::string::npos);
  EXPECT_EQ(Names(root, r.UnreadableFolders), std::set<std::string>{"noread"});
  EXPECT_EQ(ReadAll(root / "ro.mid"), roBefore);
  EXPECT_EQ(ReadAll(root / "rofolder/f.mid"), fBefore);
  struct stat st {};
  ASSERT_EQ(::stat((root / "ro.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(AllEntries(root), (std::set<std::string>{"noread", "noread/g.mid", "nor.mid", "ok.mid",
                                                     "ro.mid", "rofolder", "rofolder/f.mid"}));
  // With Failures cleared, the message reports every found file as processed and still adds the
  // unreadable folder, so the failure list alone sets the processed count.
  TBatchResult shown = r;
  shown.Failures.clear();
  EXPECT_EQ(BatchResultMessage(shown, false),
            "Task terminated!\r\n4 files were processed!\r\n1 folders could not be read!");
  EXPECT_EQ(BatchResultMessage(r, true),
            "Vorgang abgeschloßen!\r\n3 Dateien aus 4 wurden NICHT bearbeitet!\r\n"
            "1 Ordner konnten nicht gelesen werden!");
}

using test::RunCommand;

// An Update writes each song as Save does: a first sung syllable keeps its
// tick, and only a title line's title sits at 108.
TEST(BatchRunTest, UpdateKeepsTheFirstSyllableWhereItIsSung) {
  // Each pair is a corpus song and the tick its first syllable must keep. The copies get a .mid
  // name because the scan lists only .mid files.
  const fs::path examples = test::kCorpusDir / "pedrolcl-dmidiplayer/examples";
  const std::pair<const char*, std::int32_t> songs[] = {
      {"Negra_Sombra.kar", 15840}, {"mozart_aveverum.mid", 3840}, {"twinkle.kar", 108}};
  test::TempDir dir;
  for (const auto& [name, tick] : songs)
    fs::copy_file(examples / name, dir.Path() / (fs::path(name).stem().string() + ".mid"));
  const TBatchResult r = RunOver(dir.Path(), TBatchMode::Update);
  EXPECT_EQ(r.Written, 3);
  TVoiceNames voices;
  for (const auto& [name, tick] : songs) {
    SCOPED_TRACE(name);
    TSongStore song;
    TNullSongHooks hooks;
    ASSERT_TRUE(OpenSong(song, (dir.Path() / (fs::path(name).stem().string() + ".mid")).string(), voices, hooks).Loaded);
    ASSERT_GT(song.HyphenArrayElements, 0);
    EXPECT_EQ(song.HyphenArray[0].SongPosition, tick);
  }
}

TEST(BatchRunTest, UpdateOfTheCorpusWritesWhatOpenAndSaveWrite) {
  const auto files = test::CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus at " << test::kCorpusDir;
  test::TempDir dir;
  const fs::path root = dir.Path() / "copy";
  const fs::path expected = dir.Path() / "expected";
  std::set<std::string> rejected;
  TVoiceNames voices;
  int k = 0;
  for (const auto& f : files) {
    if (f.extension() != ".mid" && f.extension() != ".MID") continue;
    // Numbered names keep corpus files with the same name from different folders apart.
    const std::string name = std::to_string(k++) + f.extension().string();
    fs::create_directories(root);
    fs::create_directories(expected);
    fs::copy_file(f, root / name);
    fs::copy_file(f, expected / name);
    // What the main window's Open and Save write.
    TSongStore song;
    TNullSongHooks hooks;
    if (!OpenSong(song, (expected / name).string(), voices, hooks).Loaded) {
      // Songs that Open refuses, or whose save throws, are the failures the batch must report.
      // Their expected copy stays as the original bytes.
      rejected.insert(name);
      continue;
    }
    try {
      if (song.MidiFileFormat == 0)
        SaveToFileFormat0(song, (expected / name).string(), hooks);
      else
        SaveToFileFormat1(song, (expected / name).string(), hooks);
    } catch (const std::exception&) {
      rejected.insert(name);
    }
  }
  // Guards against a near-empty corpus that would prove little.
  ASSERT_GT(k, 100);

  const TBatchResult r = RunOver(root, TBatchMode::Update);
  EXPECT_EQ(r.Found, k);
  std::set<std::string> failed;
  for (const auto& f : r.Failures) failed.insert(fs::path(f.File).filename().string());
  EXPECT_EQ(failed, rejected);
  EXPECT_EQ(r.Written, k - static_cast<int>(rejected.size()));
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // The batch output must match the Open-then-Save output byte for byte.
    EXPECT_EQ(ReadAll(e.path()), ReadAll(expected / name)) << name;
  }
  // mido reads every written file.
  const std::string out = RunCommand(
      "/usr/bin/python3 -c \"import sys, mido, glob\n"
      "bad = []\n"
      "for p in sorted(glob.glob(sys.argv[1] + '/*')):\n"
      "    if p.rsplit('/', 1)[1] in sys.argv[2:]: continue\n"
      "    try: mido.MidiFile(p)\n"
      "    except Exception as e: bad.append(p + ': ' + str(e))\n"
      "print('\\n'.join(bad) if bad else 'ok')\" '" +
      root.string() + "' " + [&] {
        // The rejected names follow the folder as quoted arguments so the script skips them.
        // stderr is merged so that any error text reaches out.
        std::string names;
        for (const auto& n : rejected) names += "'" + n + "' ";
        return names;
      }() + " 2>&1");
  EXPECT_EQ(out, "ok\n");
}

}  // namespace
}  // namespace lyrivo

/*
 * Tests SafeSaveFile, which replaces a file's bytes by writing a hidden temporary file beside it
 * and renaming that file over the target. The fixture gives each test a private temporary folder
 * holding song.mid with kOriginal. Names lists that folder to prove no temporary file stays
 * behind. FailingOps and DyingOps derive from IFileOps and are passed in to fail or kill one step,
 * so each TSaveStage and Written count can be matched to the call that failed. Further tests cover
 * permissions, symlinks, folders, unwritable places and leftovers of killed saves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/SafeSave.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kOriginal = "MThd original bytes the user owns";
// Differs from kOriginal in size and content, so any replacement of the target shows in a read.
const Bytes kNew(100, 0x42);

class SafeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X in place, so the string must be writable. A null return means no
    // folder was made, and the test stops.
    std::string pattern = (fs::temp_directory_path() / "lyrivo-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    target_ = (folder_ / "song.mid").string();
    std::ofstream(target_, std::ios::binary) << kOriginal;
  }
  void TearDown() override {
    // Cases that leave the folder read-only would stop remove_all from deleting its entries, so
    // owner rights come back first.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    return names;
  }

  // The stage of a save of kNew over the target, made as an unprivileged
  // user (root writes any file and into any folder).
  TSaveStage UnprivilegedSave() const {
    // Root passes every permission check, so a child process drops to group and user 65534 and
    // reports the stage as its exit status. The group goes first, because an unprivileged process
    // can no longer change it. A fork failure or abnormal exit yields Done, which no case here
    // expects.
    if (::geteuid() != 0) return SafeSaveFile(target_, kNew).Stage;
    const pid_t child = ::fork();
    if (child < 0) return TSaveStage::Done;
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(static_cast<int>(SafeSaveFile(target_, kNew).Stage));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return TSaveStage::Done;
    return static_cast<TSaveStage>(WEXITSTATUS(status));
  }

  fs::path folder_;
  std::string target_;
};

TEST_F(SafeSaveTest, ReplacesTheTargetAndKeepsItsPermissions) {
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  const TSaveResult r = SafeSaveFile(target_, kNew);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Written, kNew.size());
  EXPECT_EQ(Read(target_), std::string(kNew.begin(), kNew.end()));
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
}

TEST_F(SafeSaveTest, ReplacesTheFileBehindALinkAndKeepsTheLink) {
  const fs::path link = folder_ / "link.mid";
  fs::create_symlink("song.mid", link);
  ASSERT_TRUE(SafeSaveFile(link.string(), kNew).Ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target_), std::string(kNew.begin(), kNew.end()));
}

// Fails one step of the save the way the system would.
class FailingOps : public IFileOps {
 public:
  // Each value fails one step. DevFull opens /dev/full instead, where writes fail with ENOSPC as
  // on a full disk.
  enum Step { FailOpen, FailWrite, FailPartWrite, FailSync, FailClose, FailRename, DevFull };
  explicit FailingOps(Step step) : step_(step) {}

  int OpenNew(const std::string& path, int mode) override {
    if (step_ == FailOpen) return errno = EACCES, -1;
    if (step_ == DevFull) return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    return IFileOps::OpenNew(path, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ == FailWrite) return errno = EIO, -1;
    if (step_ == FailPartWrite) {
      // The first write takes up to 10 bytes and succeeds, and every later one fails with ENOSPC,
      // so the save ends on a short write of 10.
      if (written_ >= 10) return errno = ENOSPC, -1;
      written_ += 10;
      return IFileOps::Write(fd, data, std::min<std::size_t>(size, 10));
    }
    return IFileOps::Write(fd, data, size);
  }
  int Sync(int fd) override { return step_ == FailSync ? (errno = EIO, -1) : IFileOps::Sync(fd); }
  int Close(int fd) override {
    // The real close runs first, so the descriptor is released even though failure is reported.
    const int rc = IFileOps::Close(fd);
    return step_ == FailClose ? (errno = EIO, -1) : rc;
  }
  int Rename(const std::string& from, const std::string& to) override {
    // EXDEV is what rename reports across file systems.
    return step_ == FailRename ? (errno = EXDEV, -1) : IFileOps::Rename(from, to);
  }

 private:
  Step step_;
  std::size_t written_ = 0;
};

TEST_F(SafeSaveTest, AnyFailureLeavesTheOriginalAndNoTemporaryFile) {
  struct Case {
    FailingOps::Step step;
    TSaveStage stage;
    std::size_t written;
  };
  // Expected stages: a failed rename counts as Create though all 100 bytes were written, and sync
  // and close failures count as Write. In every case Size is the full request.
  const Case cases[] = {
      {FailingOps::FailOpen, TSaveStage::Create, 0},
      {FailingOps::FailWrite, TSaveStage::Write, 0},
      {FailingOps::FailPartWrite, TSaveStage::Short, 10},
      {FailingOps::FailSync, TSaveStage::Write, 100},
      {FailingOps::FailClose, TSaveStage::Write, 100},
      {FailingOps::FailRename, TSaveStage::Create, 100},
      {FailingOps::DevFull, TSaveStage::Short, 0},
  };
  for (const auto& c : cases) {
    // Systems without /dev/full skip that case.
    if (c.step == FailingOps::DevFull && !fs::exists("/dev/full")) continue;
    FailingOps ops(c.step);
    const TSaveResult r = SafeSaveFile(target_, kNew, ops);
    EXPECT_EQ(r.Stage, c.stage) << c.step;
    EXPECT_EQ(r.Written, c.written) << c.step;
    EXPECT_EQ(r.Size, kNew.size());
    EXPECT_EQ(Read(target_), kOriginal) << c.step;
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"}) << c.step;
  }
}

TEST_F(SafeSaveTest, RefusesToReplaceAFolder) {
  const fs::path sub = folder_ / "sub.mid";
  fs::create_directory(sub);
  std::ofstream(sub / "inside", std::ios::binary) << "x";
  // The save must stop at Create and leave the folder and its file, so Names shows only song.mid
  // and sub.mid.
  const TSaveResult r = SafeSaveFile(sub.string(), kNew);
  EXPECT_EQ(r.Stage, TSaveStage::Create);
  EXPECT_EQ(Read(sub / "inside"), "x");
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(SafeSaveTest, UnwritableFolderOrFileLeavesTheOriginal) {
  struct Case {
    const char* name;
    fs::perms folder;
    fs::perms file;
  };
  const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto searchable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const Case cases[] = {
      {"read-only folder", readable | searchable, readable | fs::perms::owner_write},
      // The folder would let the rename replace it, but the user protected the file.
      {"read-only file", fs::perms::all, readable},
  };
  for (const auto& c : cases) {
    fs::permissions(target_, c.file);
    fs::permissions(folder_, c.folder);
    EXPECT_EQ(UnprivilegedSave(), TSaveStage::Create) << c.name;
    // Rights come back before reading and listing, and before the next case sets its own.
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(Read(target_), kOriginal) << c.name;
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"}) << c.name;
  }
}

// Dies in the middle of writing, as a save killed by the user or the system.
class DyingOps : public IFileOps {
 public:
  // Half the bytes reach the temporary file, then the process dies without cleaning up, so the
  // return is never reached.
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    (void)IFileOps::Write(fd, data, size / 2);
    ::raise(SIGKILL);
    return -1;
  }
};

TEST_F(SafeSaveTest, NextSaveRemovesWhatAKilledSaveOfTheSameFileLeft) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Only the child dies. The parent checks it was killed by a signal and finds exactly one
  // leftover, with eight characters between the dots.
  if (child == 0) {
    DyingOps dying;
    SafeSaveFile(target_, kNew, dying);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const std::string& n : Names())
    if (n != "song.mid") left.push_back(n);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0].size(), std::string(".song.mid.01234567.tmp").size()) << left[0];

  enum Kind { File, Folder, Link };
  struct Case {
    std::string name;
    Kind kind;
    int ageSeconds;
    bool removed;
  };
  // Only entries named like this file's temporaries, with eight lowercase hex characters and old
  // enough (120 and 90 seconds, not 5), are removed. Wrong case, seven or nine characters, another
  // suffix, no leading dot, another file's name, a folder or a link all stay.
  const Case cases[] = {
      {left[0], File, 120, true},
      {".song.mid.0123abcd.tmp", File, 90, true},
      // Another save of the same file may still be writing it.
      {".song.mid.89abcdef.tmp", File, 5, false},
      {".song.mid.0123ABCD.tmp", File, 120, false},
      {".song.mid.0123abc.tmp", File, 120, false},
      {".song.mid.0123abcde.tmp", File, 120, false},
      {".song.mid.0123abcd.tmq", File, 120, false},
      {"song.mid.0123abcd.tmp", File, 120, false},
      {".other.mid.0123abcd.tmp", File, 120, false},
      {".song.mid.fedcba98.tmp", Folder, 120, false},
      {".song.mid.76543210.tmp", Link, 120, false},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const Case& c : cases) {
    const fs::path p = folder_ / c.name;
    // The killed save's leftover already exists, so it is only aged, not overwritten.
    if (c.kind == File && !fs::exists(p)) std::ofstream(p, std::ios::binary) << "partial";
    if (c.kind == Folder) fs::create_directory(p);
    if (c.kind == Link) fs::create_symlink("song.mid", p);
    // A link is not aged, since last_write_time would follow it to song.mid.
    if (c.kind != Link) fs::last_write_time(p, now - std::chrono::seconds(c.ageSeconds));
  }

  ASSERT_TRUE(SafeSaveFile(target_, kNew).Ok());
  EXPECT_EQ(Read(target_), std::string(kNew.begin(), kNew.end()));
  // symlink_status looks at the entry itself, so a link is checked as a link.
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(folder_ / c.name)), !c.removed) << c.name;
  // Remaining entries: song.mid plus every case expected to stay.
  EXPECT_EQ(Names().size(), 1u + static_cast<std::size_t>(std::count_if(
                                     std::begin(cases), std::end(cases), [](const Case& c) { return !c.removed; })));
}

}  // namespace
}  // namespace lyrivo

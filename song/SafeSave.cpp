#include "song/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_map>

namespace lyrivo {

int IFileOps::OpenNew(const std::string& path, int mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
ssize_t IFileOps::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int IFileOps::Sync(int fd) { return ::fsync(fd); }
int IFileOps::Close(int fd) { return ::close(fd); }
int IFileOps::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

IFileOps& PosixFileOps() {
  static IFileOps ops;
  return ops;
}

namespace {

TSaveResult Failed(TSaveResult r, TSaveStage stage, int error) {
  r.Stage = stage;
  r.Error = error;
  return r;
}

// The file that the save replaces: a link is followed so that it survives.
std::string ResolveTarget(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char* real = ::realpath(target.c_str(), nullptr);
  if (!real) return target;  // a dangling link is replaced by the file
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Temporary files are named ".NAME.xxxxxxxx.tmp", x a lower-case hex digit.
constexpr std::size_t kRandomDigits = 8;
constexpr std::string_view kTempSuffix = ".tmp";
// A save of the same file by another process may still be writing one of
// these; a file untouched this long was left by a save that died.
constexpr std::time_t kStaleSeconds = 60;

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kRandomDigits + kTempSuffix.size()) return false;
  if (!entry.starts_with(prefix) || !entry.ends_with(kTempSuffix)) return false;
  const std::string_view digits = entry.substr(prefix.size(), kRandomDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A folder is searched at most once a stale interval: a batch saves
// thousands of files into one folder, and a search reads all its entries.
// What a killed save left is found by the next search all the same.
bool SearchDue(const std::string& folder, std::time_t now) {
  static std::mutex guard;
  static std::unordered_map<std::string, std::time_t> lastSearch;
  const std::scoped_lock lock(guard);
  const auto [at, first] = lastSearch.try_emplace(folder, now);
  if (first) return true;
  if (now - at->second < kStaleSeconds) return false;
  at->second = now;
  return true;
}

// Removes what earlier saves of the same file left when they were killed
// between creating their temporary file and renaming it.
void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix) {
  if (!SearchDue(folder, std::time(nullptr))) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtim.tv_sec > kStaleSeconds) ::unlinkat(fd, entry->d_name, 0);
  }
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is done either way
  ::close(fd);
}

}  // namespace

TSaveResult SafeSaveFile(const std::string& target, std::span<const std::uint8_t> bytes,
                         IFileOps& ops) {
  TSaveResult result;
  result.Size = bytes.size();

  const std::string real = ResolveTarget(target);
  struct stat old {};
  const bool exists = ::stat(real.c_str(), &old) == 0;
  // Renaming over a folder or a device would destroy it, not save a song.
  if (exists && !S_ISREG(old.st_mode))
    return Failed(result, TSaveStage::Create, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  // The rename would replace a file its user may not write, which the user
  // made read-only to keep it.
  if (exists && ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0)
    return Failed(result, TSaveStage::Create, errno);

  const auto slash = real.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : real.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  // A hidden name that stays within NAME_MAX however long the target's is.
  const std::string prefix = "." + name.substr(0, 200) + ".";
  const std::string stem = folder + prefix;
  RemoveStaleTemporaries(folder.empty() ? "." : folder, prefix);

  std::random_device seed;
  std::mt19937 random(seed());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    temp = stem + digits + std::string(kTempSuffix);
    fd = ops.OpenNew(temp, 0666);  // the umask applies as for any new file
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failed(result, TSaveStage::Create, errno);

  auto discard = [&](TSaveStage stage, int error, bool open) {
    if (open) ops.Close(fd);
    ::unlink(temp.c_str());
    return Failed(result, stage, error);
  };

  if (exists) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return discard(TSaveStage::Create, errno, true);
    // Only root can hand the file back to another owner; others keep theirs.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)!::fchown(fd, old.st_uid, old.st_gid);
  }

  const std::uint8_t* data = bytes.data();
  while (result.Written < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - result.Written, 1u << 30);
    const ssize_t n = ops.Write(fd, data + result.Written, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
      return discard(full ? TSaveStage::Short : TSaveStage::Write, error, true);
    }
    if (n == 0) return discard(TSaveStage::Short, ENOSPC, true);
    result.Written += static_cast<std::size_t>(n);
  }

  if (ops.Sync(fd) != 0) return discard(TSaveStage::Write, errno, true);
  if (ops.Close(fd) != 0) return discard(TSaveStage::Write, errno, false);
  if (ops.Rename(temp, real) != 0) return discard(TSaveStage::Create, errno, false);
  SyncFolder(folder.empty() ? "." : folder);
  return result;
}

}  // namespace lyrivo

// Replacing a user's file without ever leaving it half written: the bytes go to
// a temporary file beside the target, are flushed to disk, and only then is
// the temporary file renamed over the target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lyrivo {

// The system calls of a save, so that tests can make any of them fail.
class IFileOps {
 public:
  virtual ~IFileOps() = default;
  // open(2) semantics: a file descriptor or -1 with errno set.
  virtual int OpenNew(const std::string& path, int mode);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
};

// The calls as they are.
IFileOps& PosixFileOps();

enum class TSaveStage {
  Done,
  Create,  // the temporary file could not be made, or it could not replace the target
  Write,   // an input/output error while writing, flushing or closing
  Short,   // the disk took fewer bytes than the file holds
};

struct TSaveResult {
  TSaveStage Stage = TSaveStage::Done;
  std::size_t Written = 0;  // bytes the temporary file took
  std::size_t Size = 0;     // bytes of the file image
  int Error = 0;            // errno of the failing call
  bool Ok() const { return Stage == TSaveStage::Done; }
};

// Writes `bytes` as the file `target`. On failure the target is left as it
// was and no temporary file remains. A target the user may not write is not
// replaced (Create stage). A replaced target keeps its permissions;
// a symbolic link is followed, so the link stays and its file is replaced.
// Temporary files that killed saves of the same file left beside it are
// removed once they are more than a minute old.
TSaveResult SafeSaveFile(const std::string& target, std::span<const std::uint8_t> bytes,
                         IFileOps& ops = PosixFileOps());

}  // namespace lyrivo

// Writing the song as a Standard MIDI File, format 0 (every track merged into
// one) or format 1 (track by track, or a format-0 song split by channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "song/SafeSave.h"
#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

// Byte sink of both writers. Without a buffer it only counts, so the sizing
// pass and the writing pass run the same code and cannot disagree on a size.
class TMidiEncoder {
 public:
  TMidiEncoder() = default;
  explicit TMidiEncoder(std::uint8_t* out) : out_(out) {}

  void PutByte(std::uint8_t b) {
    if (out_) out_[count_] = b;
    ++count_;
  }
  // Negative values are written as 0; there is no upper bound.
  void PutVarLen(std::int64_t value);
  // A variable-length count, then the bytes.
  void PutData(std::string_view bytes);
  void PutBytes(std::string_view bytes);
  // Overwrites four bytes at `at` with `value`, big-endian.
  void Patch32(std::size_t at, std::uint32_t value);

  bool Counting() const { return out_ == nullptr; }
  std::size_t Count() const { return count_; }

 private:
  std::uint8_t* out_ = nullptr;
  std::size_t count_ = 0;
};

// Fill `song.DestMidi` with the image of the file, sized exactly, the song's
// TrailingChunks behind the tracks. Raise EMidiError on an event that cannot
// be coded; nothing is written then.
void BuildFormat0(TSongStore& song, const std::string& NewFileName);
void BuildFormat1(TSongStore& song);

// Write the song to `NewFileName` through a temporary file. A file error is
// shown through `hooks` and returns false with the target untouched; a coding
// error raises EMidiError. `DestMidi` is empty afterwards.
bool SaveToFileFormat0(TSongStore& song, const std::string& NewFileName, ISongHooks& hooks,
                       IFileOps& ops = PosixFileOps());
bool SaveToFileFormat1(TSongStore& song, const std::string& NewFileName, ISongHooks& hooks,
                       IFileOps& ops = PosixFileOps());

// What a failed save shows: `format` is the written format, `split` whether a
// format-1 file was split from a song read in another format. The system's
// text for the error follows on a line of its own.
std::string SaveFailureMessage(const TSaveResult& result, const std::string& NewFileName,
                               bool german, int format, bool split);

}  // namespace lyrivo

// The Standard MIDI File reader: turns the bytes in TSongStore::SourceData into
// the song store's track lists and tables. The bytes come from anywhere, so
// every read goes through TSourceCursor and every failure is an EMidiError
// carrying the byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "song/Song.h"
#include "song/VoiceNames.h"

namespace lyrivo {

// The largest tick a song may hold: the closing syllable lies 100000 ticks
// after the song end and the time map's closing zone one tick later still.
inline constexpr std::int32_t MaxReadableTick = std::numeric_limits<std::int32_t>::max() - 100001;

// Bounded read cursor over untrusted bytes. A read that would pass the end
// raises EMidiError ("Error in midi file!") at the offset where it began.
class TSourceCursor {
 public:
  TSourceCursor(std::span<const std::uint8_t> data, bool german)
      : data_(data.data()), size_(data.size()), german_(german) {}

  std::size_t Offset() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  bool German() const { return german_; }

  std::uint8_t ReadSourceByte() {
    if (pos_ >= size_) Fail(pos_);
    return data_[pos_++];
  }
  std::uint16_t ReadBE16();
  std::uint32_t ReadBE32();
  // A view of the next `count` bytes; the cursor moves past them.
  std::span<const std::uint8_t> ReadBytes(std::size_t count);
  void Skip(std::size_t count) { (void)ReadBytes(count); }
  // Jumps to an offset inside the data (the end included).
  void MoveTo(std::size_t offset);
  // True when the next bytes equal `tag` (which must be shorter than the rest
  // for a match); the cursor does not move.
  bool LooksAt(std::span<const std::uint8_t> tag) const;

  // The reader's general failure: "Error in midi file!".
  [[noreturn]] void Fail(std::size_t offset) const;
  [[noreturn]] void Fail(const char* english, const char* german, std::size_t offset) const;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool german_;
};

// A variable-length quantity: at most 5 bytes (writers use 5 from 2^28 on)
// and at most INT32_MAX; anything else raises EMidiError at its first byte.
std::int32_t ReadVarLen(TSourceCursor& cursor);

// Reads song.SourceData into the song store (format 0, 1 and 2 alike); the
// lyric events of every track go to the lyrics track by tick, and whole
// chunks behind the declared tracks to TrailingChunks. In a format-1 file the
// tempo and time signatures of later tracks join the first track, whose
// events make the tempo and signature maps. On failure the store
// is left as an empty song with no tracks read (one empty lyrics-track slot)
// and the EMidiError propagates.
void ParseMidiFile(TSongStore& song, const IVoiceNames& voices);

// Fills XF_IHDCommonData and XF_IHDLangData (with their byte strings) from the
// recorded "XFhd" and "XFln" text events; fields without a line keep their value.
void SplitXFInfoHeader(TSongStore& song);

}  // namespace lyrivo

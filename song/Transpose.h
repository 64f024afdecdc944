// Transposing the whole song: notes of the melodic channels, key signatures
// and the XF chord events. Every call starts from the values as read (the
// notes' `ValueOrg`, the keys' `SF`, the chords' `...OrgTone`), so a shift of
// 0 restores the song.
#pragma once

#include <cstdint>

#include "song/Song.h"

namespace lyrivo {

inline constexpr std::int32_t kMaxTranspose = 9;

struct TTransposeOptions {
  bool OnlyChords = false;   // keys and chords only, notes stay
  bool Intelligent = true;   // each channel folded into its range by octaves
  std::int32_t Mode = 1;     // range pattern 1..4 (anything else counts as 1)
};

// A key signature's sharps (positive) or flats (negative) moved by `shift`
// semitones, spelled from the major key table; the value itself outside
// -7..7 or with shift 0.
std::int32_t TransposeKeySignature(std::int32_t sf, std::int32_t shift);

// A note read as `org` on `channel` (0-based) moved by `shift`: the note
// itself for drum channels, otherwise always within 0..127.
std::uint8_t TransposeNote(const TSongStore& song, std::uint8_t org, std::int32_t channel,
                           std::int32_t shift, const TTransposeOptions& options);

// A chord tone byte (cr or bn) moved by `shift` semitones by its pitch class,
// spelled with sharps when it had sharps, else with flats. Bytes above 0x7E
// and tones without a note letter stay.
std::uint8_t TransposeXFTone(std::uint8_t tone, std::int32_t shift);

// Transposes the song to `shift` (-9..9) from its values as read; the player
// must be at rest. Chords move by the difference to the shift that was in
// force when they were written. Renames the chords; the caller redraws.
void TransposeSong(TSongStore& song, std::int32_t shift, const TTransposeOptions& options);

}  // namespace lyrivo

// XF chord events (FF 7F 07 43 7B 01 cr ct bn bt) read into `XF_ChordsArray`
// and named. Names use English letters; `UseGermanChords` writes B natural as
// H and B flat as B.
#pragma once

#include <cstdint>
#include <string>

#include "song/Song.h"

namespace lyrivo {

// The type that stands for "no chord" in ct and bt.
inline constexpr std::uint8_t kXFNoChord = 0x7F;
// The tone byte that stands for "no note" in cr and bn.
inline constexpr std::uint8_t kXFNoNote = 0x7F;

// True for a meta event 0x7F of 7 data bytes starting 43 7B 01.
bool IsXFChordEvent(const TypMidiEvent& event);

// Suffix of a chord type (0..33, 35..37), nullptr for types without one
// (34, 127 and anything outside the table).
const char* XFChordSuffix(std::uint8_t type);

// Letter and accidental of a tone byte ("C", "Bb", "F##"), German letters
// when asked; empty when the low nibble is no note letter.
std::string XFToneName(std::uint8_t tone, bool german);

// Pitch class (0 = C) of a tone byte: its letter moved by the accidental
// nibble (3 natural, 2 flat, 4 sharp ...); -1 when the low nibble is no note
// letter or the high nibble no accidental.
int XFTonePitchClass(std::uint8_t tone);

// The display name of one chord, bass part included ("C/G", "Cm7", "cc").
std::string XFChordName(std::uint8_t chordTone, std::uint8_t chordIndex, std::uint8_t bassTone,
                        std::uint8_t bassIndex, bool german);

// Reads the chord events of track `XF_TrackNb` (head to the last event,
// end-of-track excluded) into `XF_ChordsArray`, sets `XF_Counter` and names
// them. Needs the time map (for `MTC`). Leaves everything as it was when
// `XF_Counter` <= 0 or `XF_TrackNb` names no track.
void ReadXFChords(TSongStore& song);

// Rebuilds `ChordName` of entries 0..XF_Counter-1 (after transposing or a
// change of `UseGermanChords`). Same conditions as ReadXFChords.
void SetXFChordNames(TSongStore& song);

}  // namespace lyrivo

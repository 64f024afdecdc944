/*
 * Transposes a song in place from its stored original values, so repeated calls never stack.
 * TransposeSong is the entry point: it clamps the shift, then moves note events, key signature
 * meta bytes and XF chord events in that order, and records the shift. Notes go through
 * TransposeNote, keys through TransposeKeySignature, and chord tones through TransposeXFTone. The
 * sharp and flat spelling tables map a pitch class back to a letter and an accidental.
 */
#include "song/Transpose.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "song/XFChords.h"

namespace lyrivo {

namespace {

// Major keys by semitone above C: C Db D Eb E F F# G Ab A Bb B.
constexpr std::array<std::int32_t, 12> kKeyTable = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

// Largest shift of each channel per range pattern.
constexpr std::array<std::array<std::int32_t, 16>, 4> kChannelRange = {{
    {6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 4, 3},
    {3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 4},
    {4, 3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5},
    {5, 4, 3, 6, 5, 4, 3, 6, 5, 4, 3, 6, 5, 6, 5, 4},
}};

// Letter number (1 C .. 7 B) and pitch class of the spelled roots.
struct TSpelling {
  std::uint8_t Letter;
  std::int8_t Accidental;  // -1 flat, 0 natural, +1 sharp
};
// Indexed by pitch class: index 1 gives letter 2 flat here and letter 1 sharp in kSharps.
constexpr std::array<TSpelling, 12> kFlats = {{{1, 0}, {2, -1}, {2, 0}, {3, -1}, {3, 0}, {4, 0},
                                               {5, -1}, {5, 0}, {6, -1}, {6, 0}, {7, -1}, {7, 0}}};
constexpr std::array<TSpelling, 12> kSharps = {{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {4, 0},
                                                {4, 1}, {5, 0}, {5, 1}, {6, 0}, {6, 1}, {7, 0}}};

// C++ % keeps the sign of the dividend, so the second +12 and %12 bring negatives into 0..11;
// Mod12(-3) is 9.
std::int32_t Mod12(std::int32_t v) { return ((v % 12) + 12) % 12; }

// Channel 9, or a bank value of 120, 126 or 127 in Ctrl00Arr, counts as drums and is never moved.
bool IsDrumChannel(const TSongStore& song, std::int32_t channel) {
  if (channel == 9) return true;
  const std::int32_t bank = song.Ctrl00Arr[static_cast<std::size_t>(channel)];
  return bank == 120 || bank == 126 || bank == 127;
}

// Only DType 1 events whose status is note-off or note-on are moved, and always from ValueOrg[0],
// so a later call overwrites rather than adds.
void TransposeNotes(TSongStore& song, std::int32_t shift, const TTransposeOptions& options) {
  for (TMyTrack& track : song.MidiTrack) {
    for (PtrMidiEvent e = track.First(); e != nullptr; e = e->Next()) {
      if (e->DType != 1) continue;
      const std::uint8_t kind = e->Command & 0xF0;
      if (kind != 0x80 && kind != 0x90) continue;
      const std::int32_t channel = e->Command & 0x0F;
      if (IsDrumChannel(song, channel)) continue;
      e->Value[0] = TransposeNote(song, e->ValueOrg[0], channel, shift, options);
    }
  }
}

void TransposeKeys(TSongStore& song, std::int32_t shift) {
  // Each entry carries its own node: counting key events could pair a key
  // with another meta event of two bytes.
  for (TKeySignArray& keys : song.KeySignArray) {
    // Clamped to both the stated count and the array size, so a negative or too large Elements
    // cannot index past the array.
    const auto n = std::min(static_cast<std::size_t>(std::max(0, keys.Elements)),
                            keys.ValArray.size());
    for (std::size_t k = 0; k < n; ++k) {
      TKeySigns& key = keys.ValArray[k];
      if (key.MidiEvent == nullptr || key.MidiEvent->Meta.empty()) continue;
      // The byte as read: n flats are stored as 256 - n.
      const std::int32_t sf = key.SF > 127 ? key.SF - 256 : key.SF;
      const std::int32_t moved = TransposeKeySignature(sf, shift);
      // Only the low byte is stored, so -3 becomes 253, the same form as the byte that was read.
      key.MidiEvent->Meta[0] = static_cast<char>(static_cast<std::uint8_t>(moved & 0xFF));
    }
  }
}

void TransposeChords(TSongStore& song, std::int32_t shift) {
  if (song.XF_TrackNb < 0 || static_cast<std::size_t>(song.XF_TrackNb) >= song.MidiTrack.size())
    return;
  const auto count = std::min(static_cast<std::size_t>(std::max(0, song.XF_Counter)),
                              song.XF_ChordsArray.size());
  // Chords are stored already shifted by XF_ChordsShift, so only the difference is applied; the
  // originals are passed with that delta.
  const std::int32_t delta = shift - song.XF_ChordsShift;
  std::size_t k = 0;
  for (PtrMidiEvent e = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)].First();
       e != nullptr && k < count; e = e->Next()) {
    // The k-th chord event is paired with the k-th array entry, and the loop stops once count
    // entries are used.
    if (!IsXFChordEvent(*e)) continue;
    TXF_Chords& chord = song.XF_ChordsArray[k++];
    chord.ChordTone = TransposeXFTone(chord.ChordOrgTone, delta);
    chord.BassTone = TransposeXFTone(chord.BassOrgTone, delta);
    e->Meta[3] = static_cast<char>(chord.ChordTone);
    e->Meta[5] = static_cast<char>(chord.BassTone);
  }
  SetXFChordNames(song);
}

}  // namespace

std::int32_t TransposeKeySignature(std::int32_t sf, std::int32_t shift) {
  // The values 7, -6 and -7 are absent from kKeyTable and are mapped to the index of the same
  // pitch class. For example, sf 2 is index 2, and shift 3 gives index 5, so the result is -1.
  if (shift == 0 || sf < -7 || sf > 7) return sf;
  std::int32_t p = 0;
  if (sf == 7) {
    p = 1;
  } else if (sf == -6) {
    p = 6;
  } else if (sf == -7) {
    p = 11;
  } else {
    p = static_cast<std::int32_t>(std::find(kKeyTable.begin(), kKeyTable.end(), sf) -
                                  kKeyTable.begin());
  }
  return kKeyTable[static_cast<std::size_t>(Mod12(p + shift))];
}

std::uint8_t TransposeNote(const TSongStore& song, std::uint8_t org, std::int32_t channel,
                           std::int32_t shift, const TTransposeOptions& options) {
  // Shift 0 is the song as read, also for bass notes below the bass limit.
  if (shift == 0 || IsDrumChannel(song, channel)) return org;
  const std::int32_t o = org;
  std::int32_t n = o + shift;
  if (!options.Intelligent) {
    // A note out of range moves one octave the other way: org 120 with shift 9 is 129, 141 is also
    // out, so the result is 117.
    if (n < 0 || n > 127) n = (n + 12 >= 0 && n + 12 <= 127) ? n + 12 : n - 12;
    return static_cast<std::uint8_t>(n);
  }
  if (song.BassOnChannel[static_cast<std::size_t>(channel)]) {
    if (o > 95) return org;
    // A low bass note is raised by one or two octaves until it is above 27: 20 becomes 32, and 10
    // becomes 34.
    if (n <= 27) n += n + 12 > 27 ? 12 : 24;
    return static_cast<std::uint8_t>(n);
  }
  const std::size_t row =
      options.Mode >= 1 && options.Mode <= 4 ? static_cast<std::size_t>(options.Mode - 1) : 0;
  const std::int32_t range = kChannelRange[row][static_cast<std::size_t>(channel)];
  std::int32_t s = shift;
  // The shift is wrapped by an octave to stay within the channel's range: shift 6 with range 4
  // becomes -6, and -5 with range 3 becomes 7.
  if (s > range) s -= 12;
  if (s < -range) s += 12;
  n = o + s;
  while (n < 0) n += 12;
  while (n > 127) n -= 12;
  return static_cast<std::uint8_t>(n);
}

std::uint8_t TransposeXFTone(std::uint8_t tone, std::int32_t shift) {
  if (tone > 0x7E || shift == 0) return tone;
  const std::int32_t letter = tone & 0x0F;
  if (letter < 1 || letter > 7) return tone;
  const std::int32_t high = tone >> 4;
  // The high nibble is the accidental plus 3, so 3 is natural; values above 6 count as natural.
  const std::int32_t accidental = high <= 6 ? high - 3 : 0;
  const std::int32_t pitch = XFTonePitchClass(static_cast<std::uint8_t>(((accidental + 3) << 4) | letter));
  const TSpelling& spelled =
      (accidental > 0 ? kSharps : kFlats)[static_cast<std::size_t>(Mod12(pitch + shift))];
  return static_cast<std::uint8_t>(((3 + spelled.Accidental) << 4) | spelled.Letter);
}

void TransposeSong(TSongStore& song, std::int32_t shift, const TTransposeOptions& options) {
  // Keys and chords always move, while notes move unless OnlyChords is set.
  shift = std::clamp(shift, -kMaxTranspose, kMaxTranspose);
  if (!options.OnlyChords) TransposeNotes(song, shift, options);
  TransposeKeys(song, shift);
  TransposeChords(song, shift);
  song.TransposeShift = shift;
}

}  // namespace lyrivo

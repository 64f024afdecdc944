/*
 * Turns the XF chord meta events of one track into chord entries with display names. ReadXFChords
 * checks XF_TrackNb and XF_Counter, walks the track, and copies data bytes 3 to 6 of each matching
 * event into an entry together with its position and MTC. It then calls SetXFChordNames, which
 * builds every name through XFChordName; that joins XFToneName with a suffix chosen by
 * ClassifyType. XF_Counter goes in as a size hint and comes out as the number of entries found,
 * and naming covers only entries below both that count and the array size.
 */
#include "song/XFChords.h"

#include <algorithm>
#include <array>

#include "song/TimeMap.h"

namespace lyrivo {

namespace {

// Suffixes by XF chord type; 34 ("cc") replaces the whole name and is
// handled by the caller.
constexpr std::array<const char*, 38> kSuffix = {
    "",       "6",      "M7",     "M7(#11)", "9",      "M7(9)",  "6(9)",   "aug",
    "m",      "m6",     "m7",     "m7(b5)",  "m(9)",   "m7(9)",  "m7(11)", "mM7",
    "mM7(9)", "dim",    "dim7",   "7",       "7sus4",  "7(b5)",  "7(9)",   "7(#11)",
    "7(13)",  "7(b9)",  "7(b13)", "7(#9)",   "M7aug",  "7aug",   "1+8",    "1+5",
    "sus4",   "sus2",   nullptr,  "M7(b5)",  "(b5)",   "mM7(b5)"};

// The one nullptr slot of kSuffix. ClassifyType tests for it before the range test, so a null
// suffix is never appended.
constexpr std::uint8_t kTypeCC = 34;

// Indexed by the high nibble of a tone byte, with 3 as natural. For example, 0x23 is letter 3 with
// accidental 2, which gives "Eb".
constexpr std::array<const char*, 7> kAccidental = {"bbb", "bb", "b", "", "#", "##", "###"};

// Applies a type to a root or bass text: its suffix, "cc", nothing for "no
// chord" (which empties a root but keeps a bass), "???" for unknown types.
enum class TTypePart { Suffix, CC, NoChord, Unknown };

// The order matters. Type 34 lies inside the table but has no suffix, and kXFNoChord lies outside
// it, so both must be caught before the size check; otherwise they would read as Suffix and
// Unknown.
TTypePart ClassifyType(std::uint8_t type) {
  if (type == kTypeCC) return TTypePart::CC;
  if (type == kXFNoChord) return TTypePart::NoChord;
  if (type < kSuffix.size()) return TTypePart::Suffix;
  return TTypePart::Unknown;
}

}  // namespace

// Checks the real Meta size as well as DLength, so the reads of bytes 3 to 6 in ReadXFChords stay
// inside the data.
bool IsXFChordEvent(const TypMidiEvent& event) {
  return event.Command == 0xFF && event.MType == 0x7F && event.DType == 2 &&
         event.DLength == 7 && event.Meta.size() >= 7 && event.Meta[0] == '\x43' &&
         event.Meta[1] == '\x7B' && event.Meta[2] == '\x01';
}

const char* XFChordSuffix(std::uint8_t type) {
  return type < kSuffix.size() ? kSuffix[type] : nullptr;
}

std::string XFToneName(std::uint8_t tone, bool german) {
  static constexpr char kLetter[] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
  const int letter = tone & 0x0F;
  if (letter < 1 || letter > 7) return {};
  std::string name(1, kLetter[letter - 1]);
  const int accidental = tone >> 4;
  // An accidental nibble of 7 or more adds nothing, which leaves the bare letter.
  if (accidental < static_cast<int>(kAccidental.size())) name += kAccidental[accidental];
  if (german) {
    // German spelling is applied to the finished text. 0x37 gives "B" and then "H", while 0x27
    // ("Bb") and 0x46 ("A#") both become "B".
    if (name == "B")
      name = "H";
    else if (name == "Bb" || name == "A#")
      name = "B";
  }
  return name;
}

int XFTonePitchClass(std::uint8_t tone) {
  static constexpr int kNatural[] = {0, 2, 4, 5, 7, 9, 11};
  const int letter = tone & 0x0F;
  const int accidental = tone >> 4;
  if (letter < 1 || letter > 7 || accidental >= static_cast<int>(kAccidental.size())) return -1;
  // Adding 12 before the second modulo keeps negative sums in range. For example, 0x01 (C with
  // accidental 0) gives 0 + 0 - 3 = -3, and then 9.
  return ((kNatural[letter - 1] + accidental - 3) % 12 + 12) % 12;
}

std::string XFChordName(std::uint8_t chordTone, std::uint8_t chordIndex, std::uint8_t bassTone,
                        std::uint8_t bassIndex, bool german) {
  std::string name = XFToneName(chordTone, german);
  // A chord tone with no letter, such as kXFNoNote, gives an empty name whatever the bass is.
  if (name.empty()) return {};
  switch (ClassifyType(chordIndex)) {
    case TTypePart::Suffix: name += kSuffix[chordIndex]; break;
    case TTypePart::CC: name = "cc"; break;
    case TTypePart::NoChord: name.clear(); break;
    case TTypePart::Unknown: name += "???"; break;
  }
  // The bass is left out when it repeats both the chord tone and the type, or when the chord is
  // "cc". A "no chord" type with a repeated bass therefore returns "".
  if ((bassTone == chordTone && bassIndex == chordIndex) || name == "cc") return name;

  std::string bass = XFToneName(bassTone, german);
  if (!bass.empty()) {
    switch (ClassifyType(bassIndex)) {
      case TTypePart::Suffix: bass += kSuffix[bassIndex]; break;
      case TTypePart::CC: bass = "cc"; break;
      case TTypePart::NoChord: break;
      case TTypePart::Unknown: bass = "???"; break;
    }
  }
  // Example: chord 0x31 type 0 with bass 0x35 type kXFNoChord gives "C/G". A chord part emptied by
  // kXFNoChord still gets the bass, as "/G", and a bass tone with no letter adds nothing.
  if (!bass.empty()) name += "/" + bass;
  return name;
}

void ReadXFChords(TSongStore& song) {
  if (song.XF_Counter <= 0 || song.XF_TrackNb < 0 ||
      static_cast<std::size_t>(song.XF_TrackNb) >= song.MidiTrack.size())
    return;
  const TMyTrack& track = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)];
  // Sized by the count the caller gives, grown if the track holds more: a
  // wrong count must not write past the list.
  song.XF_ChordsArray.assign(static_cast<std::size_t>(song.XF_Counter), TXF_Chords{});
  song.XF_Counter = 0;
  // The loop stops when Next() is null, so the last event of the track is never visited.
  for (PtrMidiEvent e = track.First(); e && e->Next(); e = e->Next()) {
    if (!IsXFChordEvent(*e)) continue;
    if (static_cast<std::size_t>(song.XF_Counter) >= song.XF_ChordsArray.size())
      song.XF_ChordsArray.emplace_back();
    // The post-increment leaves XF_Counter equal to the number of events stored. Surplus entries
    // from a high hint stay default and are not named.
    TXF_Chords& chord = song.XF_ChordsArray[static_cast<std::size_t>(song.XF_Counter++)];
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(e->Meta[i]); };
    chord.ChordTone = chord.ChordOrgTone = byte(3);
    chord.ChordIndex = byte(4);
    chord.BassTone = chord.BassOrgTone = byte(5);
    chord.BassIndex = byte(6);
    chord.Position = e->Position;
    chord.MTC = SongPositionToMTC(song, e->Position);
  }
  SetXFChordNames(song);
}

void SetXFChordNames(TSongStore& song) {
  if (song.XF_Counter <= 0 || song.XF_TrackNb < 0) return;
  const bool german = song.Settings.UseGermanChords;
  const std::size_t n =
      std::min(static_cast<std::size_t>(song.XF_Counter), song.XF_ChordsArray.size());
  for (std::size_t i = 0; i < n; ++i) {
    TXF_Chords& c = song.XF_ChordsArray[i];
    c.ChordName = XFChordName(c.ChordTone, c.ChordIndex, c.BassTone, c.BassIndex, german);
  }
}

}  // namespace lyrivo

/*
 * Turns typed chord names into the seven data bytes of XF chord events and rewrites a song's chord
 * events from a list of them. ChordNameToXFMeta respells a name by the chosen accidentals, splits
 * off a slash bass and packs root, type, bass note and bass type behind the 43 7B 01 header.
 * InsertXFChordEvents picks the target track, keeps the old events that the list repeats in order,
 * blanks every other chord event of the source tracks through BlankChordEvents, and links new
 * nodes into the target track, raising its TrkEventCounter for each. RereadXFChords then rebuilds
 * XF_ChordsArray and XF_Counter from that track.
 */
#include "chords/XFChordWriter.h"

#include <algorithm>
#include <array>
#include <set>

#include "song/Cp1252.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"

namespace lyrivo {

namespace {

// Type given to a suffix that is not in the list; ChordNameToXFMeta writes no bass after it.
constexpr std::uint8_t kUnknownType = 34;
constexpr std::string_view kXFChordId = "\x43\x7B\x01";
// Built with an explicit length because the bytes start with a zero, which would end the view if
// it were read as a C string.
constexpr std::string_view kMP11Id{"\x00\x20\x24\x00\x01", 5};
// Longest chord name, counted in CP1252 bytes, that NewMP11Message puts into a message.
constexpr std::size_t kMP11NameLength = 9;

// Strips every byte up to and including the space, so tabs and line ends around a name go too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}


// Letter and accidental at the start of a part: the tone byte and the rest.
struct TTone {
  std::uint8_t Byte = 0;
  std::string_view Rest;
  bool Bare = false;  // the letter alone
};

// A part of one byte is the letter alone: "C" is bare, while "C#" and "Cm" are not. Returns false
// when no letter A-G starts the part.
bool ReadTone(std::string_view part, TTone& tone) {
  tone.Byte = XFToneByte(part, tone.Rest);
  tone.Bare = part.size() == 1;
  return tone.Byte != 0;
}

// German letters for a shown part: B natural is H, B flat is B.
std::string GermanPart(std::string_view part) {
  if (part == "B") return "H";
  // Checked before the plain B so that "Bbm7" becomes "Bm7" and not "Hbm7"; "A#" is spelled B as
  // well.
  if (part.size() >= 2 && (part.starts_with("A#") || part.starts_with("Bb")))
    return "B" + std::string(part.substr(2));
  if (part.starts_with("B")) return "H" + std::string(part.substr(1));
  return std::string(part);
}

// A chord-name message is recognised by its leading bytes only; the name after them is not read.
bool IsMP11Message(const TypMidiEvent& e) {
  return e.Command == 0xF0 && e.DLength >= 8 && e.DType == 2 && e.MType == -1 &&
         std::string_view(e.Meta).starts_with(kMP11Id);
}

// The node stays in its list, so neighbouring pointers and the tick order of the list stay valid.
void Blank(TypMidiEvent& e) {
  e.DLength = 0;
  e.Meta.clear();
  e.MType = 1;
}

// The chord's tick becomes the event's position; the caller supplies the time from the time map.
EventOwner NewXFChordEvent(const TXFArrayRec& chord, std::int32_t time) {
  auto e = NewMetaEvent(0x7F, chord.NewMeta, chord.TickPosition);
  e->DLength = 7;
  e->TimePosition = time;
  return e;
}

// The name is cut after conversion, so the limit counts CP1252 bytes: "Dbm7(b5)/G" (10 bytes)
// becomes "Dbm7(b5)/".
EventOwner NewMP11Message(const TXFArrayRec& chord, std::int32_t time) {
  std::string name = Utf8ToCp1252(chord.Chord);
  if (name.size() > kMP11NameLength) name.resize(kMP11NameLength);
  std::string data(kMP11Id);
  data += name;
  data += "\x0A\xF7";
  auto e = NewMetaEvent(-1, std::move(data), chord.TickPosition);
  e->Command = 0xF0;
  e->TimePosition = time;
  return e;
}

// Letter nibble of a root or bass letter, 0 for anything else.
std::uint8_t LetterNibble(char c) {
  // Gives the low nibble of a tone byte; XFToneByte adds the accidental nibble to it.
  switch (c) {
    case 'C': case 'c': return 1;
    case 'D': case 'd': return 2;
    case 'E': case 'e': return 3;
    case 'F': case 'f': return 4;
    case 'G': case 'g': return 5;
    case 'A': case 'a': return 6;
    case 'B': case 'b': return 7;
    default: return 0;
  }
}

// Blanks the chord events and, with `mp11`, the chord-name messages of the
// source tracks, all but those in `spare`.
std::int32_t BlankChordEvents(TSongStore& song, bool mp11, const std::set<const TypMidiEvent*>& spare) {
  std::int32_t blanked = 0;
  // Only tracks below NumberOfSourceTracks are scanned, so any track after them keeps its events.
  const std::size_t tracks = std::min<std::size_t>(song.NumberOfSourceTracks, song.MidiTrack.size());
  for (std::size_t t = 0; t < tracks; ++t) {
    // The loop stops before each list's last node, which is therefore never blanked.
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e && e->Next(); e = e->Next()) {
      // A node in `spare` is one that InsertXFChordEvents keeps in place; clearing passes an empty
      // set.
      if ((IsXFChordEvent(*e) || (mp11 && IsMP11Message(*e))) && spare.count(e) == 0) {
        Blank(*e);
        ++blanked;
      }
    }
  }
  return blanked;
}

}  // namespace

std::uint8_t XFToneByte(std::string_view part, std::string_view& rest) {
  rest = {};
  // Example: "F#m7" gives 0x40 + 4 = 0x44 with rest "m7"; "Bb" gives 0x20 + 7 = 0x27; "E" gives
  // 0x30 + 3 = 0x33 with an empty rest.
  const std::uint8_t letter = part.empty() ? 0 : LetterNibble(part[0]);
  if (letter == 0) return 0;
  rest = part.substr(1);
  // Only one accidental is read, so in "Cbb" the second b stays in the rest.
  std::uint8_t accidental = 0x30;
  if (!rest.empty() && rest[0] == '#') {
    accidental = 0x40;
    rest.remove_prefix(1);
  } else if (!rest.empty() && rest[0] == 'b') {
    accidental = 0x20;
    rest.remove_prefix(1);
  }
  return static_cast<std::uint8_t>(accidental + letter);
}

std::uint8_t XFChordTypeOfSuffix(std::string_view suffix) {
  // The first type whose suffix matches wins; types with no suffix text give null and are skipped.
  for (std::uint8_t t = 0; t < 38; ++t) {
    const char* s = XFChordSuffix(t);
    if (s && suffix == s) return t;
  }
  return kUnknownType;
}

int XFBassTypeOfSuffix(std::string_view suffix) {
  // The short bass spellings map straight to their types, and their parenthesised forms are
  // refused before the general lookup is reached.
  if (suffix == "m7b5") return 11;
  if (suffix == "m9") return 12;
  if (suffix == "7b5") return 21;
  if (suffix == "m7(b5)" || suffix == "m(9)" || suffix == "7(b5)") return -1;
  const std::uint8_t t = XFChordTypeOfSuffix(suffix);
  return t == kUnknownType ? -1 : t;
}

std::string ApplyAccidentalPreference(std::string_view name, bool flat) {
  // A name of fewer than two bytes cannot hold a root with an accidental.
  if (name.size() < 2) return std::string(name);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPairs = {
      {{"A#", "Bb"}, {"C#", "Db"}, {"D#", "Eb"}, {"F#", "Gb"}, {"G#", "Ab"}}};
  // Only the first two bytes are compared, so "C#m7" becomes "Dbm7" with flats and "Gb" becomes
  // "F#" with sharps; the bass part is respelled by a separate call.
  const std::string_view root = name.substr(0, 2);
  for (const auto& [sharp, flatName] : kPairs) {
    const std::string_view from = flat ? sharp : flatName;
    const std::string_view to = flat ? flatName : sharp;
    if (root == from) return std::string(to) + std::string(name.substr(2));
  }
  return std::string(name);
}

std::string ChordNameToXFMeta(std::string_view name, const TXFChordSpelling& spelling,
                              std::string& meta) {
  name = Trim(name);
  if (name.empty()) return {};
  std::string chordPart;
  std::string bassPart;
  if (const auto slash = name.find('/'); slash != std::string_view::npos) {
    chordPart = std::string(Trim(name.substr(0, slash)));
    // For "/G" the empty chord part becomes "X", which has no letter, so ReadTone refuses the name
    // below.
    if (chordPart.empty()) chordPart = "X";
    bassPart = std::string(Trim(name.substr(slash + 1)));
  } else {
    chordPart = std::string(name);
  }
  // Respelling comes first so that the bytes carry the preferred accidental: with Flat, "A#m" is
  // stored with root byte 0x27.
  chordPart = ApplyAccidentalPreference(chordPart, spelling.Flat);
  bassPart = ApplyAccidentalPreference(bassPart, spelling.Flat);

  TTone root;
  if (!ReadTone(chordPart, root)) return {};
  std::uint8_t type = 0;
  // A bare letter, or a letter with only an accidental, has type 0: "C#" is not bare, but its rest
  // is empty.
  if (!root.Bare && !root.Rest.empty()) type = XFChordTypeOfSuffix(root.Rest);

  std::uint8_t bassByte = kXFNoNote;
  std::uint8_t bassType = kXFNoChord;
  TTone bass;
  // An unknown chord type drops the bass, so the bass bytes stay kXFNoNote and kXFNoChord.
  if (type != kUnknownType && !bassPart.empty() && ReadTone(bassPart, bass)) {
    bassByte = bass.Byte;
    // A bare bass letter ("C/G") is bass type 0; a bass with only an accidental ("C/F#") keeps
    // kXFNoChord; "C/G7" looks up "7".
    if (bass.Bare) {
      bassType = 0;
    } else if (!bass.Rest.empty()) {
      if (const int t = XFBassTypeOfSuffix(bass.Rest); t >= 0) bassType = static_cast<std::uint8_t>(t);
    }
  }

  // The seven bytes in order are the header, the root tone byte, the chord type, the bass tone
  // byte and the bass type.
  meta = std::string(kXFChordId);
  meta += static_cast<char>(root.Byte);
  meta += static_cast<char>(type);
  meta += static_cast<char>(bassByte);
  meta += static_cast<char>(bassType);

  // German letters are applied only after the bytes are built, so they change the shown name
  // alone.
  if (spelling.German) {
    chordPart = GermanPart(chordPart);
    if (!bassPart.empty()) bassPart = GermanPart(bassPart);
  }
  return bassPart.empty() ? chordPart : chordPart + "/" + bassPart;
}

// An empty spare set blanks every chord event of the source tracks, and with mp11 every chord-name
// message too.
std::int32_t ClearXFChordEvents(TSongStore& song, bool mp11) { return BlankChordEvents(song, mp11, {}); }

std::int32_t XFChordTargetTrack(const TSongStore& song) {
  const std::int32_t sources =
      std::min<std::int32_t>(song.NumberOfSourceTracks, static_cast<std::int32_t>(song.MidiTrack.size()));
  // Checked before XF_TrackNb, so a stale track number cannot select a track that is not there.
  if (sources <= 0) return -1;
  if (song.XF_TrackNb >= 0 && song.XF_TrackNb < sources) return song.XF_TrackNb;
  // Track 1 of a one-track song is the lyrics track, which clearing never
  // reaches: chords there would be doubled by every later save.
  return (song.MidiFileFormat != 0 && sources >= 2) ? 1 : 0;
}

std::int32_t InsertXFChordEvents(TSongStore& song, std::span<const TXFArrayRec> chords, bool mp11) {
  const std::int32_t target = XFChordTargetTrack(song);
  // With no target, or an empty target list, nothing can be inserted, so the old chords are only
  // cleared and 0 is returned.
  if (target < 0 || !song.MidiTrack[static_cast<std::size_t>(target)].First()) {
    ClearXFChordEvents(song, mp11);
    return 0;
  }
  song.XF_TrackNb = target;
  TMyTrack& track = song.MidiTrack[static_cast<std::size_t>(target)];

  // A chord event that the list repeats (its tick and bytes, in the same
  // order) stays where it is among the events of its tick, and so does the
  // chord-name message after it when it is the one to be written.
  std::vector<PtrMidiEvent> stays(chords.size(), nullptr);
  std::set<const TypMidiEvent*> spare;
  {
    std::vector<PtrMidiEvent> old;
    // Old chord events are collected in list order, which the match below takes as ascending by
    // tick.
    for (PtrMidiEvent e = track.First(); e && e->Next(); e = e->Next())
      if (IsXFChordEvent(*e)) old.push_back(e);
    // j only moves forward, so each old event matches at most once and in list order. Example: old
    // C then G at tick 480, new list G then C at 480: G matches the old G and j passes it, C finds
    // no old C after it, so the old C is blanked and a new C goes in after G.
    std::size_t j = 0;
    for (std::size_t i = 0; i < chords.size(); ++i) {
      while (j < old.size() && old[j]->Position < chords[i].TickPosition) ++j;
      for (std::size_t k = j; k < old.size() && old[k]->Position == chords[i].TickPosition; ++k) {
        if (old[k]->Meta != chords[i].NewMeta) continue;
        stays[i] = old[k];
        spare.insert(old[k]);
        const PtrMidiEvent after = old[k]->Next();
        // The following message is spared only when its bytes equal the message this chord would
        // get; a throwaway node is built just for the comparison.
        if (mp11 && after && IsMP11Message(*after) && after->Position == old[k]->Position &&
            after->Meta == NewMP11Message(chords[i], 0)->Meta)
          spare.insert(after);
        j = k + 1;
        break;
      }
    }
  }
  // Runs after the matching, so only unmatched nodes are blanked, on every source track.
  BlankChordEvents(song, mp11, spare);

  // InsertAfter returns the new node, and chaining on it keeps a chord and its message in order.
  const auto insert = [&](PtrMidiEvent after, EventOwner node) {
    ++track.TrkEventCounter;
    return track.InsertAfter(after, std::move(node));
  };
  std::int32_t written = 0;
  // prev only moves forward, so each chord lands after the one before it.
  PtrMidiEvent prev = track.First();
  for (std::size_t i = 0; i < chords.size(); ++i) {
    const TXFArrayRec& chord = chords[i];
    const std::int32_t time = SongPositionToTime(song, chord.TickPosition);
    // A kept chord is reached by walking forward to its node; if the walk runs off the list,
    // writing stops.
    if (stays[i]) {
      while (prev && prev != stays[i]) prev = prev->Next();
      if (!prev) break;
      if (mp11) {
        const PtrMidiEvent after = prev->Next();
        // A spared message after the kept chord is reused; otherwise a fresh message is inserted
        // right after the chord.
        const bool named = after && IsMP11Message(*after) && spare.count(after) != 0;
        prev = named ? after : insert(prev, NewMP11Message(chord, time));
      }
      ++written;
      continue;
    }
    // Right after the events of its tick, before a chord that stays there.
    PtrMidiEvent current = prev->Next();
    // Stops at the first node with a later tick or at a spared node: a new chord at tick 480 goes
    // after a note at 480 but before a kept chord at 480.
    while (current && chord.TickPosition >= current->Position && spare.count(current) == 0) {
      prev = current;
      current = prev->Next();
    }
    // At or after the track's end: this chord and the later ones are not written.
    if (!current) break;
    // The message follows its chord directly, and prev moves on to the last node inserted.
    prev = insert(prev, NewXFChordEvent(chord, time));
    if (mp11) prev = insert(prev, NewMP11Message(chord, time));
    ++written;
  }
  return written;
}

void RereadXFChords(TSongStore& song) {
  // The bytes now read are the chords as read: they carry the shift in force.
  song.XF_ChordsShift = song.TransposeShift;
  std::int32_t count = 0;
  if (song.XF_TrackNb >= 0 && static_cast<std::size_t>(song.XF_TrackNb) < song.MidiTrack.size()) {
    const TMyTrack& track = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)];
    // Counts with the same loop as the writers, so the list's last node is not counted.
    for (PtrMidiEvent e = track.First(); e && e->Next(); e = e->Next())
      if (IsXFChordEvent(*e)) ++count;
  }
  // With no chord events left, the old list is dropped instead of being read again.
  if (count == 0) {
    song.XF_ChordsArray.clear();
    song.XF_Counter = 0;
    return;
  }
  song.XF_Counter = count;
  ReadXFChords(song);
}

}  // namespace lyrivo

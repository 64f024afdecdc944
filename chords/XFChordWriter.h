// Writing chords into the song as XF chord events (FF 7F 07 43 7B 01 cr ct bn
// bt), optionally each followed by the chord-name system exclusive message of
// the MP11 (F0 00 20 24 00 01 name 0A F7).
//
// Names given to ChordNameToXFMeta use English letters (B natural is "B", B
// flat "Bb"); German letters are applied only to the name it returns for
// showing. The caller brings the player to rest before clearing or inserting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song/Song.h"

namespace lyrivo {

// One chord to be written.
struct TXFArrayRec {
  std::string Chord;                // the name as shown (UTF-8)
  std::string NewMeta;              // the 7 data bytes 43 7B 01 cr ct bn bt
  std::int32_t TickPosition = 0;
};
using AXFArrayRec = std::vector<TXFArrayRec>;

// How names are spelled: flats or sharps for a black-key root or bass (the
// import window's flat/sharp choice), German letters in the shown name.
struct TXFChordSpelling {
  bool Flat = true;
  bool German = false;
};

// The chord type of a suffix ("", "m7", "M7(b5)" ...), 34 for any text that is
// no suffix of the list.
std::uint8_t XFChordTypeOfSuffix(std::string_view suffix);

// The tone byte (accidental and letter nibbles) of the letter A-G, in either
// case, and an optional "#" or "b" that begin `part`; 0 when no letter does.
// `rest` is what follows them.
std::uint8_t XFToneByte(std::string_view part, std::string_view& rest);
// The type of a suffix written after a bass note ("m7b5", "m9" and "7b5" in
// place of "m7(b5)", "m(9)" and "7(b5)"), -1 for any other text.
int XFBassTypeOfSuffix(std::string_view suffix);

// Respells the root of a name by the preference: with flats, C# D# F# G# A#
// become Db Eb Gb Ab Bb; with sharps, Db Eb Gb Ab Bb become C# D# F# G# A#.
// Every other name comes back unchanged.
std::string ApplyAccidentalPreference(std::string_view name, bool flat);

// Converts a chord name ("F#m7", "C/G", "C/G7", "Bbm7(b5)") into the 7 data
// bytes of an XF chord event, stored in `meta`, and returns the name as shown
// (respelled, German letters when asked). Returns an empty text and leaves
// `meta` untouched when the name has no root letter A-G. An unknown chord
// suffix gives type 34 and no bass; an unknown bass suffix or a bass with
// only an accidental gives bass type 0x7F.
std::string ChordNameToXFMeta(std::string_view name, const TXFChordSpelling& spelling,
                              std::string& meta);

// Blanks every XF chord event of the source tracks (the lyrics track is not
// touched), with `mp11` also every MP11 chord-name message: the nodes stay
// in their lists with no data (DLength 0, MType 1), and the writers leave
// them out. Returns the number of nodes blanked.
std::int32_t ClearXFChordEvents(TSongStore& song, bool mp11);

// The track that takes new chord events: `XF_TrackNb` when it names a source
// track, else track 1 of a song with two or more source tracks, else track 0;
// -1 when the song has no source track.
std::int32_t XFChordTargetTrack(const TSongStore& song);

// Replaces the old chord events by `chords` (ascending TickPosition): an old
// event of the target track that the list repeats in order (same tick, same
// bytes) stays where it is; every other one is blanked (ClearXFChordEvents),
// and the other chords are merged into the target track, each right after
// the events of its own tick but before a chord that stays there. With
// `mp11` each chord is followed by its chord-name message (the shown name
// cut to 9 characters). Chords at or after the track's end-of-track node are
// left out. Sets `XF_TrackNb` to the target track; inserted nodes get their
// TimePosition from the time map. Returns the number of chords of the list
// that the track holds. The caller rereads the chord list afterwards
// (RereadXFChords).
std::int32_t InsertXFChordEvents(TSongStore& song, std::span<const TXFArrayRec> chords, bool mp11);

// Rebuilds `XF_ChordsArray` and `XF_Counter` from the chord events of track
// `XF_TrackNb`; a song left without chord events gets an empty list, so that
// the view, the editors and a transpose see none. The chords as read then
// carry the transposition in force (`XF_ChordsShift`).
void RereadXFChords(TSongStore& song);

}  // namespace lyrivo

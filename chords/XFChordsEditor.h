// The XF chords editor's texts and what it writes back: chord lines over the
// lyric lines, or one position text and name per chord; parsing them into
// chord events; and respelling every chord with sharps or with flats.
// Plain C++; the editor window reads its memo and calls these with the
// player at rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chords/XFChordWriter.h"
#include "lyrics/LyricsView.h"
#include "song/Song.h"

namespace lyrivo {

// The 7 data bytes of a typed chord name, without any flat or sharp
// preference; with `german` a part starting with B reads as B flat and one
// starting with H as B natural. False (and `newXFMeta` untouched) for an
// empty name or one without a root letter ("/G").
bool ChordNameToNewXFMeta(std::string_view name, bool german, std::string& newXFMeta);

// One form of the editor's text and the song's chords it was built from
// (name, the event's bytes as they stand, tick); in the chord-line form also
// where the text names each chord.
struct TXFChordsText {
  std::vector<std::string> Lines;
  AXFArrayRec Chords;
  std::vector<TChordPlace> Places;
};

// Chord-line form: per lyric line " " + chord line and "[" + lyric line + "]".
TXFChordsText ChordLineText(const TSongStore& song, const std::vector<std::string>& hyphensOnlyMemo);
// Position-text form: one line per chord, its position text, " " and its name.
TXFChordsText PositionText(const TSongStore& song);

struct TXFChordsParse {
  enum TOutcome { Unchanged, Write, Refused };
  TOutcome Outcome = Unchanged;
  std::string Message;  // the refusal, in the song's language
  AXFArrayRec Chords;   // to write, by tick
};

// Reads an edited chord-line text back. The lyric lines must stay as opened.
// A name left as it was, at its column of its chord line, keeps its chord as
// it stood (tick and bytes), and so does a chord the text does not show; a
// new, changed or moved name takes the position of its syllable, and one
// equal to a song chord's name takes that chord's bytes.
TXFChordsParse ParseChordLineText(const TSongStore& song, const TXFChordsText& opened,
                                  const std::vector<std::string>& lines);

// Reads an edited position text back. Blank lines are removed from `lines`
// first (the window shows what is left). A line left as opened keeps its
// chord exactly, and chords without a name are kept as they stood.
//
// Both give the chords by tick; at one tick the chords kept come first, in
// the song's order, so that the writer leaves them where they are.
TXFChordsParse ParsePositionText(const TSongStore& song, const TXFChordsText& opened,
                                 std::vector<std::string>& lines);

// Replaces the song's chord events by `chords` (none: removes them), rereads
// the chord list and records the transposition the new bytes carry.
void WriteXFChords(TSongStore& song, std::span<const TXFArrayRec> chords, bool mp11);

// Respells the root and bass of every chord event, Db Eb Gb Ab Bb to C# D#
// F# G# A# (`toSharps`) or back; every other byte stays. Rereads the chord
// list. Returns the number of events changed.
std::int32_t RespellXFChords(TSongStore& song, bool toSharps);

}  // namespace lyrivo

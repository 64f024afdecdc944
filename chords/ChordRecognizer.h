// Names the chord that a set of sounding notes forms.
#pragma once

#include <string>
#include <string_view>

#include "chords/ChordsData.h"
#include "song/Song.h"

namespace lyrivo {

// The code of "no chord".
inline constexpr std::string_view kNoChordCode = "???";

// Reads `chord.Topology` (a note pattern of any length, the first character a
// C) and sets `chord.Code` and `chord.Name`: the code is the XF root byte and
// the XF chord type as two characters, "???" with an empty name when the
// notes form no chord of the table. The name is in English spelling and may
// end in "/" and a bass note that the chord itself does not hold.
void RecognizeChord(TChord& chord);

// How a lookup finds the first entry of a topology: through the table's
// index, or by scanning the entries in order (the same answer, slowly; kept
// to check the index against).
enum class TLookupMode { Index, Scan };

void RecognizeChord(const TChordTable& table, TChord& chord, TLookupMode mode = TLookupMode::Index);

// One lookup of a 48-character pattern, also one octave higher when its top
// octave is silent; a sus2 chord is named as the sus4 chord of its fifth.
// Writes Code and Name only when an entry is found.
void LookupTopology(const TChordTable& table, std::string_view pattern, TChord& chord,
                    TLookupMode mode = TLookupMode::Index);

}  // namespace lyrivo

// The preview of an import: for each lyric line a line of the chord names
// about to be written, at the columns of the syllables they fall on, and the
// lyric line itself. Chords in long pauses of the singing stand over star
// placeholders. Changes nothing in the song.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "chords/XFChordWriter.h"
#include "song/Song.h"

namespace lyrivo {

// The memo lines for the song's syllables (HyphenArrayElements > 0) and the
// chords to be written; `hyphensOnlyMemo` holds the plain lyric lines that
// replace the padded text lines.
std::vector<std::string> BuildImportMemo(const TSongStore& song, std::span<const TXFArrayRec> chords,
                                         const std::vector<std::string>& hyphensOnlyMemo);

}  // namespace lyrivo

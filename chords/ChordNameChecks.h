// Whether a text is a chord name, a line of chord names or a section label;
// the tap timing uses these to step over such lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lyrivo {

// The chord suffixes that the name tables combine with every root.
extern const std::array<std::string_view, 136> kChordNameSuffixes;

// A chord name of the name table in the usual spelling (Bb, B) or, with
// `useGermanChords`, in German spelling (B for B flat, H for B natural); a
// slash chord when its chord part is a name and its bass part is a name or
// becomes one behind the chord's first letter. "/", "-" and "cc" always pass.
bool ChordExists(std::string_view chord, bool useGermanChords);

// True when every word of the text (words split at spaces, "|" and ":") is a
// chord name; an empty text and a lone carriage return count as chord lines,
// a text of spaces does not.
bool IsChordLine(std::string_view textString, bool useGermanChords);

// True for a blank text, a lone carriage return or, after trimming spaces, one
// of the first `infoTextArrayElm` labels, compared without letter case.
bool IsInfoLine(std::string_view textString, std::span<const std::string> infoTextArray,
                std::int32_t infoTextArrayElm);

}  // namespace lyrivo

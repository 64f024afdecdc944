// The text that Remove punctuation hands to the lyrics editor's save: the
// syllables in position-text form, each stripped of punctuation, so that the
// save keeps them at their positions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "song/Song.h"

namespace lyrivo {

// A syllable's text (UTF-8) with only the kept characters: the space,
// # ' ( ) * - / : _ |, digits, letters (accented and other alphabets too:
// the program hyphenates Spanish, French and Italian).
std::string WithoutPunctuation(std::string_view text);

// One position-text line per syllable: the title line unchanged (at the
// second entry's position), line breaks as new-line marks, every other
// syllable without punctuation; no continuation mark before a line break.
std::vector<std::string> PunctuationFreeEditLines(const TSongStore& song);

}  // namespace lyrivo

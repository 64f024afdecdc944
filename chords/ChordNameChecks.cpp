/*
 * Answers, from fixed tables, whether a word is a chord name, whether a line holds only chord
 * names, and whether a trimmed line matches one of a list of labels. The name tables join every
 * suffix with every root of a flat and a sharp spelling. There is one table for the usual spelling
 * and one for German spelling. Each table is built into a sorted set on its first use. ChordExists
 * looks up whole words and slash chords in the table. IsChordLine splits a line into words and
 * passes each one to ChordExists.
 */
#include "chords/ChordNameChecks.h"

#include <algorithm>
#include <set>

namespace lyrivo {

// The empty first suffix makes the bare root, such as "C", a name by itself.
const std::array<std::string_view, 136> kChordNameSuffixes = {
    "",        "+",        "+5",       "+5/7",      "+5(7)",     "+7",        "+9",       "-",
    "-5",      "-5/7",     "-5(7)",    "-7",        "-9",        "\u00B0",    "\u00B07",  "\u00B0j7",
    "13",      "1+2+5",    "1+5",      "1+8",       "2",         "4",         "47",       "4/7",
    "4(7)",    "5",        "5+",       "5-",        "(b5)",      "6",         "69",       "6/9",
    "6(9)",    "7",        "79",       "7(9)",      "7/9",       "7/9/#11",   "7/9/13",   "7/9/b13",
    "7/b9",    "7(b9)",    "7/b9/#11", "7/b9/13",   "7/b9/b13",  "7/#9",      "7(#9)",    "7/#9/#11",
    "7/#9/b13", "7#11",    "7(#11)",   "7/#11",     "7/13",      "7(13)",     "7/13/sus4", "7/b13",
    "7(b13)",  "7\u00B0",  "7+",       "7+5",       "7b5",       "7(b5)",     "7aug",     "7sus4",
    "7/sus4",  "9",        "9+",       "9-",        "0",         "07",        "add9",     "aug",
    "aug7",    "dim",      "dim7",     "j",         "j7",        "j9",        "m",        "m-5",
    "m5-7",    "m6",       "m6/9",     "m6(9)",     "m7",        "m7+",       "m7-5",     "m7b5",
    "m7(b5)",  "m7/b5",    "m7/9",     "m7(9)",     "m7/9/11",   "m7/11",     "m7_11",    "m7(11)",
    "m9",      "m(9)",     "m_add9",   "m_add11",   "m_maj7",    "m_maj7/9",  "mM7",      "mM7b5",
    "mM7(b5)", "mM7_9",    "mM7(9)",   "msus4",     "maj",       "maj7",      "maj7/9",   "maj7(9)",
    "maj7/9/13", "maj7/#5", "maj7/#11", "maj7/13",  "maj7(13)",  "maj7+5",    "maj7+11",  "maj9",
    "mj7",     "mj9",      "sus2",     "sus4",      "M",         "M6",        "M6(9)",    "M7",
    "M7b5",    "M7/9",     "M7(9)",    "M7#11",     "M7(#11)",   "M7aug",     "M9",       "M(9)",
};

namespace {

using NameSet = std::set<std::string, std::less<>>;

// Both root lists add every suffix, and the set keeps one copy of the names they share. For
// example "Dm7" comes from both lists, while "Db7" and "C#7" each come from one.
NameSet BuildNames(const std::array<std::string_view, 12>& flats, const std::array<std::string_view, 12>& sharps) {
  NameSet names;
  for (const auto* roots : {&flats, &sharps})
    for (std::string_view suffix : kChordNameSuffixes)
      for (std::string_view root : *roots) names.insert(std::string(root) + std::string(suffix));
  return names;
}

// The static local builds the set once, on the first call, and later calls reuse it.
const NameSet& NamesB() {
  static const NameSet names = BuildNames({"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
                                          {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});
  return names;
}

// Both lists use "B" where the other table has "Bb" or "A#", and add "H". So in this table "Bb7"
// and "A#7" are not names, but "B7" and "H7" are.
const NameSet& NamesH() {
  static const NameSet names = BuildNames({"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "B", "H"},
                                          {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"});
  return names;
}

// An empty text counts as blank too.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Lower case of ASCII and of the Latin-1 capitals (UTF-8 C3 80 to C3 9E).
std::string Lower(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      // Adding 32 maps 'A'..'Z' onto 'a'..'z'.
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto d = static_cast<unsigned char>(out[i + 1]);
      // The second byte moves up by 32, so C3 80..9E becomes C3 A0..BE; one byte in that range
      // stays as it is.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
      // Skips the second byte, so it is not read again as a first byte.
      ++i;
    }
  }
  return out;
}

}  // namespace

bool ChordExists(std::string_view chord, bool useGermanChords) {
  // These three tokens pass without looking at the table.
  if (chord == "/" || chord == "-" || chord == "cc") return true;
  const NameSet& names = useGermanChords ? NamesH() : NamesB();
  const auto slash = chord.find('/');
  if (slash == std::string_view::npos) return names.contains(chord);
  // Only the first slash splits the word; a second slash stays in the bass part and fails both
  // lookups unless the joined text happens to be a name.
  const std::string_view chordPart = chord.substr(0, slash);
  const std::string_view bassPart = chord.substr(slash + 1);
  if (!names.contains(chordPart)) return false;
  if (names.contains(bassPart)) return true;
  // For example "Am/7" has the bass part "7", which is not a name; the joined text "A7" is a name,
  // so the word passes. Only one letter is taken, so "Bb/7" is checked as "B7".
  std::string joined(chordPart.substr(0, 1));
  joined += bassPart;
  return names.contains(joined);
}

bool IsChordLine(std::string_view textString, bool useGermanChords) {
  // A carriage return is not a separator, so a last word such as "G\r" fails the lookup unless the
  // line is the carriage return alone.
  if (textString.empty() || textString == "\r") return true;
  if (IsBlank(textString)) return false;
  std::size_t i = 0;
  while (i < textString.size()) {
    const auto isSeparator = [](char c) { return c == ' ' || c == '|' || c == ':'; };
    while (i < textString.size() && isSeparator(textString[i])) ++i;
    const std::size_t begin = i;
    while (i < textString.size() && !isSeparator(textString[i])) ++i;
    // The `i > begin` check skips the empty word left by separators at the end. A line of only "|"
    // and ":" therefore passes.
    if (i > begin && !ChordExists(textString.substr(begin, i - begin), useGermanChords)) return false;
  }
  return true;
}

bool IsInfoLine(std::string_view textString, std::span<const std::string> infoTextArray,
                std::int32_t infoTextArrayElm) {
  if (IsBlank(textString) || textString == "\r") return true;
  // Neither position is npos here, because a blank text has already returned.
  const auto first = textString.find_first_not_of(' ');
  const auto last = textString.find_last_not_of(' ');
  const std::string text = Lower(textString.substr(first, last - first + 1));
  // The count comes from the settings file and may exceed the list.
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(infoTextArrayElm, 0, static_cast<std::int64_t>(infoTextArray.size())));
  for (std::size_t i = 0; i < count; ++i)
    if (Lower(infoTextArray[i]) == text) return true;
  return false;
}

}  // namespace lyrivo

/*
 * Loads a pattern file into a fixed-size, zero-padded buffer and hyphenates words from it.
 * HyphenateWord maps each letter through the file's code table into WordCodes. ComputeHyphenValues
 * then walks the packed trie from every start position and keeps the highest value the patterns
 * give each gap, and the fixed vowel rules clear gaps at the word's ends; an odd value marks a
 * break. HyphenateTextWord splits editor text at "_" and "=" and sends each letter run to
 * HyphenateWord, converting between UTF-8 and Windows-1252 around it. WordCodes and HyphenValues
 * are member state, so one engine handles one word at a time.
 */
#include "lyrics/Hyphen.h"

#include <algorithm>
#include <fstream>

#include "song/Cp1252.h"

namespace lyrivo {
namespace {

// kBoundary fills the slots before the first and after the last letter, so patterns can match at
// the word's edges; kEndMark follows it, and no 8-bit trie letter can equal it, so the walk stops
// there.
constexpr std::uint16_t kBoundary = 127;
constexpr std::uint16_t kEndMark = 256;
constexpr std::size_t kLastEntry = 8000;
// A chain longer than there are ops has a loop.
constexpr int kMaxChain = 255;

// Tests code-table values, not the word's bytes.
bool IsVowel(std::uint16_t code) {
  return (code >= 1 && code <= 31) || code == 97 || code == 101 || code == 105 || code == 111 ||
         code == 117 || code == 121;
}

// Letters of Windows-1252, so that punctuation around a word stays out of it.
bool IsLetter(std::uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  switch (b) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return b >= 0xC0 && b != 0xD7 && b != 0xF7;
  }
}

}  // namespace

// Frees first, so a failed open or read leaves Loaded() false; a file shorter than the buffer ends
// with only the fail bit set, which bad() ignores, and gcount() trims the string to the bytes
// read.
bool THyphenation::LoadHyphenation(const std::string& path) {
  FreeHyphenation();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes(kPatternBufferSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return false;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  LoadPatterns(bytes);
  return true;
}

void THyphenation::LoadPatterns(std::string_view bytes) {
  // The buffer is always full size: extra bytes are dropped and the rest is zero, so the fixed
  // table offsets and every trie entry up to kLastEntry lie inside it. Even empty input leaves
  // Loaded() true.
  PatternBuffer.assign(kPatternBufferSize, 0);
  const std::size_t n = std::min(bytes.size(), kPatternBufferSize);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), n, PatternBuffer.begin());
}

void THyphenation::FreeHyphenation() {
  PatternBuffer.clear();
  PatternBuffer.shrink_to_fit();
}

std::uint16_t THyphenation::TrieLink(std::size_t z) const {
  // Each trie entry is 4 bytes: a 16-bit little-endian link, the op index, then the letter code.
  return static_cast<std::uint16_t>(Byte(kTrie + 4 * z) | (Byte(kTrie + 4 * z + 1) << 8));
}

std::string THyphenation::HyphenateWord(std::string_view word) {
  // A word of one or two letters keeps no break once the end rules clear its last two gaps.
  if (word.size() <= 2 || word.size() > kMaxHyphenWordLength || !Loaded()) return std::string(word);
  WordLength = word.size();
  // WordCodes is 1-based, so letter n sits at index n; ComputeHyphenValues fills the edge slots.
  for (std::size_t n = 1; n <= WordLength; ++n)
    WordCodes[n] = Byte(kCodeTable + static_cast<std::uint8_t>(word[n - 1]));
  ComputeHyphenValues();
  std::string result;
  result.reserve(2 * WordLength);
  for (std::size_t n = 1; n <= WordLength; ++n) {
    const char letter = word[n - 1];
    result += letter;
    const bool nextIsHyphen = n < WordLength && word[n] == '-';
    // HyphenValues[n] governs the gap after letter n; an odd value adds "-" unless this letter or
    // the next is already one, so "ab-cd" with an odd value at 2 stays "ab-cd".
    if (HyphenValues[n] % 2 == 1 && letter != '-' && !nextIsHyphen) result += '-';
  }
  return result;
}

void THyphenation::ComputeHyphenValues() {
  const std::size_t len = WordLength;
  HyphenValues.fill(0);
  WordCodes[0] = kBoundary;
  WordCodes[len + 1] = kBoundary;
  WordCodes[len + 2] = kEndMark;

  // Every start up to the last letter: a pattern that begins at the
  // second-to-last letter can still permit the break before the last two.
  for (std::size_t j = 0; j + 1 <= len; ++j) {
    // The walk enters the trie at the entry indexed by the start letter's code; each step adds the
    // next code to the entry's link, and it continues while the entry's stored letter equals that
    // code.
    std::size_t z = WordCodes[j];
    std::size_t l = j;
    while (TrieChar(z) == WordCodes[l]) {
      int chain = 0;
      // Ops chain through kNextOp. Each op's distance counts back from l to the gap it sets, and
      // the larger value wins, so 3 replaces 2 but 1 does not.
      for (std::uint8_t v = TrieOp(z); v != 0 && chain < kMaxChain; v = Byte(kNextOp + v), ++chain) {
        const std::size_t distance = Byte(kOpDistance + v);
        // A damaged file may reach before the word; such an op is skipped.
        if (distance > l) continue;
        const std::size_t i = l - distance;
        const std::uint8_t value = Byte(kOpValue + v);
        if (value > HyphenValues[i]) HyphenValues[i] = value;
      }
      ++l;
      z = static_cast<std::size_t>(TrieLink(z)) + WordCodes[l];
      // A link past the last entry restarts at entry 0 instead of reading beyond the trie.
      if (z > kLastEntry) z = 0;
    }
  }

  auto vowel = [this](std::size_t n) { return IsVowel(WordCodes[n]); };
  // The gap after letter 1 stays only when letter 1 is a vowel and letter 2 is not, and it is
  // cleared anyway when letter 2 is not a vowel but has an odd value of its own.
  if (!(vowel(1) && !vowel(2))) HyphenValues[1] = 0;
  if (!vowel(2) && HyphenValues[2] % 2 == 1) HyphenValues[1] = 0;
  bool vowelBefore = false;
  for (std::size_t n = 1; n + 2 <= len; ++n) vowelBefore = vowelBefore || vowel(n);
  // For a 5-letter word, gap 3 is cleared when letters 4 and 5 are both vowels or both not, or
  // when letters 1 to 3 hold no vowel; gaps 4 and 5 are always cleared.
  if (vowel(len - 1) == vowel(len) || !vowelBefore) HyphenValues[len - 2] = 0;
  HyphenValues[len - 1] = 0;
  HyphenValues[len] = 0;
}

namespace {

// One word between "_": left whole once it holds a hyphen, since a second
// run must not split the pieces of a hyphenated word again.
std::string HyphenateOneWord(THyphenation& engine, std::string_view word) {
  const std::string bytes = Utf8ToCp1252(word);
  // A failed round trip means a character Windows-1252 lacks, so the word is returned untouched
  // rather than with "?".
  if (Cp1252ToUtf8(bytes) != word || bytes.find('-') != std::string::npos) return std::string(word);
  std::string out;
  out.reserve(2 * bytes.size());
  std::size_t start = 0;
  // The loop runs through start == size, so a trailing "=" yields a final empty piece and keeps
  // the "="; "(hel=lo)" gives "(hel" and "lo)", each hyphenated without its bracket.
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('=', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view piece = std::string_view(bytes).substr(start, end - start);
    std::size_t first = 0;
    std::size_t last = piece.size();
    while (first < last && !IsLetter(static_cast<std::uint8_t>(piece[first]))) ++first;
    while (last > first && !IsLetter(static_cast<std::uint8_t>(piece[last - 1]))) --last;
    out += piece.substr(0, first);
    out += engine.HyphenateWord(piece.substr(first, last - first));
    out += piece.substr(last);
    if (end < bytes.size()) out += bytes[end];
    start = end + 1;
  }
  return Cp1252ToUtf8(out);
}

}  // namespace

// "a_b_" gives the words "a", "b" and an empty last one, with each "_" put back in place.
std::string HyphenateTextWord(THyphenation& engine, std::string_view word) {
  std::string out;
  out.reserve(2 * word.size());
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t end = std::min(word.find('_', start), word.size());
    out += HyphenateOneWord(engine, word.substr(start, end - start));
    if (end < word.size()) out += '_';
    start = end + 1;
  }
  return out;
}

}  // namespace lyrivo

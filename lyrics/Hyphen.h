// Splits single words into syllables with a language pattern file: the file
// is read raw, and a packed trie of letter patterns in it is walked for each
// word, with fixed vowel rules at both ends of the word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrivo {

inline constexpr std::size_t kPatternBufferSize = 65500;
// The word state holds 63 letters; longer words are returned unchanged.
inline constexpr std::size_t kMaxHyphenWordLength = 63;

// One pattern file at a time; the whole state of the hyphenation.
class THyphenation {
 public:
  // Reads up to 65,500 bytes of the file; false, with nothing loaded, when it
  // cannot be opened or read.
  bool LoadHyphenation(const std::string& path);
  // The same from a file's bytes.
  void LoadPatterns(std::string_view bytes);
  void FreeHyphenation();
  bool Loaded() const { return !PatternBuffer.empty(); }

  // The 8-bit word with "-" at every permitted break. Without a loaded file,
  // or with more than 63 letters, the word comes back unchanged.
  std::string HyphenateWord(std::string_view word);

 private:
  void ComputeHyphenValues();
  std::uint8_t Byte(std::size_t offset) const { return PatternBuffer[offset]; }
  std::uint16_t TrieLink(std::size_t z) const;
  std::uint8_t TrieOp(std::size_t z) const { return Byte(kTrie + 4 * z + 2); }
  std::uint8_t TrieChar(std::size_t z) const { return Byte(kTrie + 4 * z + 3); }

  static constexpr std::size_t kCodeTable = 64;
  static constexpr std::size_t kOpDistance = 416;
  static constexpr std::size_t kOpValue = 672;
  static constexpr std::size_t kNextOp = 928;
  static constexpr std::size_t kTrie = 1184;

  std::vector<std::uint8_t> PatternBuffer;
  std::size_t WordLength = 0;
  std::array<std::uint16_t, 66> WordCodes{};
  std::array<std::uint8_t, 67> HyphenValues{};
};

// A word of the editor's text (UTF-8). "_" (a space inside a syllable)
// separates words. A word that already holds "-" stays as it is, so a second
// run changes nothing; otherwise the pieces between "=" (a hyphen inside a
// syllable) are hyphenated one by one, each without the non-letters at its
// ends, so punctuation stays where it is. A word holding a character that
// Windows-1252 lacks stays as it is.
std::string HyphenateTextWord(THyphenation& engine, std::string_view word);

}  // namespace lyrivo

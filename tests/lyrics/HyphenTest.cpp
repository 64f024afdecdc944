// The hyphenation engine: hand-built pattern files for the walk, the rules and
// damaged files; the generated language files against their limits, a direct
// pattern matcher over their source patterns, and words of each language.
#include "lyrics/Hyphen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "song/Cp1252.h"
#include "song/OpenSong.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

// Trie entries start at byte 1184, right after the third 256-byte op array (928 + 256). Each entry
// takes 4 bytes, and the constructor leaves room for 8001 of them.
constexpr std::size_t kTrieOffset = 1184;

// A pattern file in the engine's layout; letters a-z code as themselves.
class PatternFile {
 public:
  // The buffer is zero-filled, so every byte outside a-z codes as 0 and every op and trie entry
  // starts empty.
  PatternFile() : bytes_(kTrieOffset + 4 * 8001, '\0') {
    for (int c = 'a'; c <= 'z'; ++c) Code(static_cast<char>(c), static_cast<std::uint8_t>(c));
  }
  // The code table sits at offset 64 and is indexed by the raw byte, so 'a' (97) lands at 161.
  PatternFile& Code(char byte, std::uint8_t code) {
    Set(64 + static_cast<std::uint8_t>(byte), code);
    return *this;
  }
  // An op is three parallel 256-byte arrays indexed by op number: distance at 416, value at 672
  // and next op at 928. In the walk tests, distance counts gaps back from the gap after the last
  // matched code, and an odd value allows a break.
  PatternFile& Op(int number, std::uint8_t distance, std::uint8_t value, std::uint8_t next) {
    Set(416 + static_cast<std::size_t>(number), distance);
    Set(672 + static_cast<std::size_t>(number), value);
    Set(928 + static_cast<std::size_t>(number), next);
    return *this;
  }
  // An entry is a little-endian 16-bit link, an op number and the code it belongs to. The child of
  // an entry for code c sits at link + c, so Entry('n', 300, ...) has its 'a' child at 397.
  PatternFile& Entry(std::size_t z, std::uint16_t link, std::uint8_t op, std::uint8_t code) {
    Set(kTrieOffset + 4 * z, static_cast<std::uint8_t>(link & 0xFF));
    Set(kTrieOffset + 4 * z + 1, static_cast<std::uint8_t>(link >> 8));
    Set(kTrieOffset + 4 * z + 2, op);
    Set(kTrieOffset + 4 * z + 3, code);
    return *this;
  }
  // Every letter permits a break after it; only the rules forbid.
  PatternFile& BreakEverywhere() {
    Op(1, 0, 1, 0);
    for (int c = 'a'; c <= 'z'; ++c) Entry(static_cast<std::size_t>(c), 0, 1, static_cast<std::uint8_t>(c));
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Set(std::size_t at, std::uint8_t v) { bytes_[at] = static_cast<char>(v); }
  std::string bytes_;
};

// A fresh engine for each call, so no patterns carry over between cases.
std::string Hyphenate(const PatternFile& file, const std::string& word) {
  THyphenation engine;
  engine.LoadPatterns(file.Bytes());
  return engine.HyphenateWord(word);
}

std::string WithoutHyphens(std::string s) {
  std::erase(s, '-');
  return s;
}

TEST(HyphenRules, ShortWordsAndTheLastTwoLettersNeverBreak) {
  const PatternFile file = PatternFile().BreakEverywhere();
  // These words stay whole even though every letter allows a break.
  for (const char* word : {"", "a", "ab"}) EXPECT_EQ(Hyphenate(file, word), word);
  // For "banana" (n = 6): gap 1 goes because 'b' is no vowel, and gap 4 stays because 'n' and 'a'
  // differ and vowels come before. Gaps 5 and 6 always go. For "oboe", gap 1 goes because gap 2
  // after the consonant 'b' is odd, and gap 2 goes because 'o' and 'e' are both vowels.
  struct Case {
    const char* word;
    const char* expected;
  };
  // After the first letter a break needs a vowel before a consonant and no
  // break after that consonant; after letter n-2 it needs the last two to
  // differ and a vowel before them.
  for (const Case& c : {Case{"banana", "ba-n-a-na"}, Case{"abc", "abc"}, Case{"aba", "aba"},
                        Case{"bca", "bca"}, Case{"acab", "ac-ab"}, Case{"bcda", "bcda"},
                        Case{"oboe", "oboe"}, Case{"strstr", "st-r-str"}})
    EXPECT_EQ(Hyphenate(file, c.word), c.expected) << c.word;
}

TEST(HyphenRules, AnExistingHyphenGetsNoSecondOneBesideIt) {
  const PatternFile file = PatternFile().BreakEverywhere();
  // The gaps on both sides of the existing '-' add nothing, so no "--" appears. The gap after the
  // '-' is gap 5, and gap 7 = n-2 follows the rules as usual.
  EXPECT_EQ(Hyphenate(file, "bana-nana"), "ba-n-a-n-a-na");
  EXPECT_EQ(Hyphenate(file, "abab-ab"), "ab-a-b-ab");
}

TEST(HyphenRules, WithoutPatternsEveryWordStaysAsItIs) {
  PatternFile file;
  // Every letter is found at its root entry, but op 0 carries no value.
  for (int c = 'a'; c <= 'z'; ++c) file.Entry(static_cast<std::size_t>(c), 0, 0, static_cast<std::uint8_t>(c));
  for (const char* word : {"banana", "aeiou", "abcdefghijklmnopqrstuvwxyz", "a-b-c"})
    EXPECT_EQ(Hyphenate(file, word), word);
}

TEST(HyphenWalk, APatternAtTheSecondToLastLetterIsRead) {
  // "1na": a break before "na", found only by the walk that starts at "n".
  PatternFile file;
  // Matching "na" ends on entry 397 ('a' under 'n'). Distance 2 carries value 1 back to the gap
  // before 'n'. In "bana" that gap is n-2, and it survives because 'n' and 'a' differ.
  file.Op(1, 2, 1, 0).Entry('n', 300, 0, 'n').Entry(300 + 'a', 0, 1, 'a');
  EXPECT_EQ(Hyphenate(file, "bana"), "ba-na");
  EXPECT_EQ(Hyphenate(file, "banana"), "ba-na-na");
}

TEST(HyphenWalk, LettersOfCodeZeroTakePartInTheWalk) {
  PatternFile file;
  // 'q' codes as 0, so its root entry is entry 0. There op 1 puts a break after the q, giving gap
  // 3 of 5.
  file.Code('q', 0).Op(1, 0, 1, 0).Entry(0, 0, 1, 0);
  EXPECT_EQ(Hyphenate(file, "baqob"), "baq-ob");
}

TEST(HyphenWalk, ALinkPlusCodeAboveTheLastEntryContinuesAtEntryZero) {
  PatternFile file;
  // 7950 + 'y' (121) is 8071, past entry 8000. The expected break after "xy" needs that lookup to
  // land on entry 0, whose code byte is set to 'y'.
  file.Op(1, 0, 1, 0).Entry('x', 7950, 0, 'x').Entry(0, 0, 1, 'y');
  EXPECT_EQ(Hyphenate(file, "bexyena"), "bexy-ena");
}

TEST(HyphenWalk, BoundaryPatternsMatchOnlyAtTheWordsEnds) {
  // ".ba1": after a leading "ba"; "1na.": before a final "na".
  PatternFile file;
  // Op 2 has distance 3, which steps back over the final boundary and "na" to the gap before 'n'.
  file.Op(1, 0, 1, 0).Op(2, 3, 1, 0);
  // Boundary code 127 links to 400; 'b' sits at 498 and links to 500; 'a' sits at 597 and carries
  // op 1. So ".ba" breaks only when the walk starts at the leading boundary.
  file.Entry(127, 400, 0, 127).Entry(400 + 'b', 500, 0, 'b').Entry(500 + 'a', 0, 1, 'a');
  // 'n' links to 600 and 'a' at 697 links to 700. The boundary child at 827 carries op 2, so "na"
  // counts only when it ends the word.
  file.Entry('n', 600, 0, 'n').Entry(600 + 'a', 700, 0, 'a').Entry(700 + 127, 0, 2, 127);
  EXPECT_EQ(Hyphenate(file, "banana"), "ba-na-na");
  EXPECT_EQ(Hyphenate(file, "bananab"), "ba-nanab");
  EXPECT_EQ(Hyphenate(file, "abanana"), "abana-na");
  EXPECT_EQ(Hyphenate(file, "ananas"), "ananas");
}

TEST(HyphenDamagedFiles, GiveWordsWithoutBreaksAndNeverRunAway) {
  const std::string word = "abcdefabcdef";
  {
    SCOPED_TRACE("an op reaching before the word");
    PatternFile file;
    // A distance of 200 points far before the first letter of a 12-letter word.
    file.Op(1, 200, 1, 0).Entry('c', 0, 1, 'c');
    EXPECT_EQ(Hyphenate(file, word), word);
  }
  {
    SCOPED_TRACE("an op chain that loops, and one past the word's end");
    PatternFile file;
    // Ops 1 and 2 point to each other and never reach op 0, yet only the breaks after each 'c' are
    // expected (gaps 3 and 9). The boundary entry's break falls after the last letter and adds
    // nothing.
    file.Op(1, 0, 1, 2).Op(2, 0, 3, 1).Entry('c', 0, 1, 'c').Entry(127, 0, 1, 127);
    EXPECT_EQ(Hyphenate(file, word), "abc-defabc-def");
  }
  // The cut lengths are: nothing, one byte, just short of the code table at 64, inside the op
  // arrays, the header with no entries, and one entry plus two stray bytes.
  for (const std::size_t size : {0, 1, 63, 500, 1184, 1190}) {
    SCOPED_TRACE(size);
    THyphenation engine;
    engine.LoadPatterns(PatternFile().BreakEverywhere().Bytes().substr(0, size));
    EXPECT_EQ(engine.HyphenateWord(word), word);
  }
  // The fixed seed keeps the 20 random files the same on every run. Each file is 1000 bytes longer
  // than kPatternBufferSize.
  std::mt19937 random(17);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(kPatternBufferSize + 1000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    THyphenation engine;
    engine.LoadPatterns(bytes);
    std::string letters;
    // With random letters only the break positions may vary, so the test compares the letters
    // after removing all hyphens.
    for (int n = 0; n < 63; ++n) letters += static_cast<char>(random());
    EXPECT_EQ(WithoutHyphens(engine.HyphenateWord(letters)), WithoutHyphens(letters));
  }
}

TEST(HyphenDamagedFiles, LongWordsComeBackUnchanged) {
  const PatternFile file = PatternFile().BreakEverywhere();
  std::string word63;
  // 21 × "bal" gives 63 letters, which still gets breaks; 64 and 300 letters do not.
  for (int n = 0; n < 21; ++n) word63 += "bal";
  EXPECT_NE(Hyphenate(file, word63), word63);
  std::string word300;
  for (int n = 0; n < 100; ++n) word300 += "bal";
  EXPECT_EQ(Hyphenate(file, word63 + "b"), word63 + "b");
  EXPECT_EQ(Hyphenate(file, word300), word300);
}

TEST(HyphenLoading, AMissingFileLoadsNothingAndWordsStayWhole) {
  test::TempDir dir;
  THyphenation engine;
  // A missing file reports failure and leaves Loaded() false.
  EXPECT_FALSE(engine.LoadHyphenation(dir.File("Lang_xxx.hyp").string()));
  EXPECT_FALSE(engine.Loaded());
  EXPECT_EQ(engine.HyphenateWord("banana"), "banana");
  EXPECT_FALSE(engine.LoadHyphenation(dir.Path().string())) << "a folder is no pattern file";

  const auto path = dir.Write("Lang_abc.hyp", PatternFile().BreakEverywhere().Bytes());
  ASSERT_TRUE(engine.LoadHyphenation(path.string()));
  EXPECT_EQ(engine.HyphenateWord("banana"), "ba-n-a-na");
  // After FreeHyphenation the engine falls back to returning words unchanged.
  engine.FreeHyphenation();
  EXPECT_FALSE(engine.Loaded());
  EXPECT_EQ(engine.HyphenateWord("banana"), "banana");
}

TEST(HyphenTextWord, PunctuationAndHyphensStayOutOfTheWord) {
  const PatternFile file = PatternFile().BreakEverywhere();
  THyphenation engine;
  engine.LoadPatterns(file.Bytes());
  // Leading and trailing punctuation is split off, and only the letters between are hyphenated.
  EXPECT_EQ(HyphenateTextWord(engine, "(banana),"), "(ba-n-a-na),");
  EXPECT_EQ(HyphenateTextWord(engine, "ba-n-a-na"), "ba-n-a-na");
  EXPECT_EQ(HyphenateTextWord(engine, "banana-banana"), "banana-banana") << "already hyphenated by hand";
  EXPECT_EQ(HyphenateTextWord(engine, "banana-"), "banana-");
  // '=' and '_' split the text into parts, and each part is hyphenated on its own, while a part
  // that already holds '-' stays as it is.
  EXPECT_EQ(HyphenateTextWord(engine, "banana=banana"), "ba-n-a-na=ba-n-a-na");
  EXPECT_EQ(HyphenateTextWord(engine, "banana_banana"), "ba-n-a-na_ba-n-a-na");
  EXPECT_EQ(HyphenateTextWord(engine, "(banana)_bana-na_banana__"), "(ba-n-a-na)_bana-na_ba-n-a-na__");
  EXPECT_EQ(HyphenateTextWord(engine, "_banana"), "_ba-n-a-na");
  EXPECT_EQ(HyphenateTextWord(engine, "łabana_banana"), "łabana_ba-n-a-na") << "one word without Windows-1252 form";
  EXPECT_EQ(HyphenateTextWord(engine, "\"¿banana?!\""), "\"¿ba-n-a-na?!\"");
  EXPECT_EQ(HyphenateTextWord(engine, "łabana"), "łabana") << "no Windows-1252 form";
  // A four-byte UTF-8 character outside Windows-1252 keeps the whole word unbroken.
  EXPECT_EQ(HyphenateTextWord(engine, "banana\xF0\x9F\x8E\xA4"), "banana\xF0\x9F\x8E\xA4");
  EXPECT_EQ(HyphenateTextWord(engine, "ba\xCC\x81nana"), "ba\xCC\x81nana") << "combining accent";
  EXPECT_EQ(HyphenateTextWord(engine, "..."), "...");
  EXPECT_EQ(HyphenateTextWord(engine, ""), "");
  EXPECT_EQ(HyphenateTextWord(engine, "-"), "-");
}

// ------------------------------------------------------ generated language files

const char* const kLanguages[] = {"eng", "fre", "ger", "ita", "spa"};

// Reads the file as raw bytes; a file that cannot be opened gives an empty string, which the
// layout test's size check catches.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string HypPath(const std::string& lang) {
  // LYRIVO_HYPHEN_DIR is supplied at build time.
  return std::string(LYRIVO_HYPHEN_DIR) + "/Lang_" + lang + ".hyp";
}

using Codes = std::vector<std::uint16_t>;
using Patterns = std::map<Codes, std::vector<std::uint8_t>>;

// Each line is "codes;values" as comma-separated numbers. values[k] belongs to the gap just before
// the pattern's k-th code, and a later line with the same codes replaces an earlier one.
Patterns ReadPatterns(const std::string& lang) {
  Patterns out;
  std::ifstream in(std::string(LYRIVO_HYPHEN_PATTERN_DIR) + "/" + lang + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    Codes codes;
    std::vector<std::uint8_t> values;
    std::istringstream a(line.substr(0, semi)), b(line.substr(semi + 1));
    for (std::string t; std::getline(a, t, ',');) codes.push_back(static_cast<std::uint16_t>(std::stoi(t)));
    for (std::string t; std::getline(b, t, ',');) values.push_back(static_cast<std::uint8_t>(std::stoi(t)));
    out[codes] = values;
  }
  return out;
}

bool Vowel(std::uint16_t c) {
  // Codes 1-31 count as vowels along with the codes of a, e, i, o, u and y; the layout test checks
  // that é codes at 28 or below.
  return (c >= 1 && c <= 31) || c == 97 || c == 101 || c == 105 || c == 111 || c == 117 || c == 121;
}

// Every pattern at every place of the bounded word, then the vowel rules.
std::string DirectHyphenate(const Patterns& patterns, const std::string& table, const std::string& word) {
  const std::size_t n = word.size();
  // Uses the same limits as the engine: up to two letters, or more than kMaxHyphenWordLength, come
  // back unchanged.
  if (n <= 2 || n > kMaxHyphenWordLength) return word;
  // The boundary 127 wraps the codes, so full[i] is letter i and values[g] is the gap after letter
  // g.
  Codes full{127};
  for (char ch : word) full.push_back(static_cast<std::uint8_t>(table[static_cast<std::uint8_t>(ch)]));
  full.push_back(127);
  std::vector<std::uint8_t> values(n + 2, 0);
  for (std::size_t j = 0; j < full.size(); ++j) {
    // Tries every pattern length from 1 to 20 codes at every start.
    for (std::size_t len = 1; j + len <= full.size() && len <= 20; ++len) {
      const auto it = patterns.find(Codes(full.begin() + static_cast<std::ptrdiff_t>(j),
                                          full.begin() + static_cast<std::ptrdiff_t>(j + len)));
      if (it == patterns.end()) continue;
      for (std::size_t k = 0; k < it->second.size(); ++k) {
        if (j + k == 0) continue;
        // Value k lands after letter j+k-1. For example, "1na" matched at j = 3 in ".banana." puts
        // its value 1 on gap 2, after "ba".
        const std::size_t gap = j + k - 1;
        // When several patterns reach a gap, the largest value wins.
        if (gap <= n && it->second[k] > values[gap]) values[gap] = it->second[k];
      }
    }
  }
  // Positions outside the letters, the boundaries included, never count as vowels.
  auto v = [&](std::size_t k) { return k >= 1 && k <= n && Vowel(full[k]); };
  if (!(v(1) && !v(2))) values[1] = 0;
  if (!v(2) && values[2] % 2 == 1) values[1] = 0;
  bool before = false;
  for (std::size_t k = 1; k + 2 <= n; ++k) before = before || v(k);
  if (v(n - 1) == v(n) || !before) values[n - 2] = 0;
  // The last two gaps never break, so neither the last nor the second-to-last letter ends a line
  // alone.
  values[n - 1] = values[n] = 0;
  std::string out;
  for (std::size_t k = 1; k <= n; ++k) {
    out += word[k - 1];
    // Odd values break, but never right before or after an existing '-'.
    if (values[k] % 2 == 1 && word[k - 1] != '-' && (k == n || word[k] != '-')) out += '-';
  }
  return out;
}

TEST(HyphenLanguageFiles, StayWithinTheLayoutWithTheRootAtBaseZero) {
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    const std::string bytes = ReadAll(HypPath(lang));
    ASSERT_GE(bytes.size(), kTrieOffset + 4);
    // This is the same 8001-entry limit that PatternFile allocates.
    EXPECT_LE(bytes.size(), kTrieOffset + 4 * 8001) << "more than 8,001 trie entries";
    // The part after the header must hold whole 4-byte entries.
    EXPECT_EQ((bytes.size() - kTrieOffset) % 4, 0u);
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    EXPECT_EQ(at(416), 0) << "op 0 is no op";
    // The 256-byte code table starts at byte 64.
    const std::string table = bytes.substr(64, 256);
    EXPECT_EQ(table[127], 0) << "127 is only the word boundary";
    EXPECT_EQ(table['A'], 'a');
    EXPECT_EQ(table[0xE9], table[0xC9]) << "é and É";
    EXPECT_LE(static_cast<std::uint8_t>(table[0xE9]), 28);
    // 0x92 is the Windows-1252 right single quote, which must code the same as an apostrophe.
    EXPECT_EQ(table[0x92], '\'');
    const Patterns patterns = ReadPatterns(lang);
    ASSERT_GT(patterns.size(), 400u);
    const std::size_t entries = (bytes.size() - kTrieOffset) / 4;
    for (const auto& [codes, values] : patterns) {
      ASSERT_LT(codes[0], entries);
      // Every pattern's first code c must have its root entry at index c, marked with c.
      ASSERT_EQ(at(kTrieOffset + 4 * codes[0] + 3), codes[0]) << "root family at base 0";
    }
  }
}

std::vector<std::string> CorpusLyricWords() {
  std::vector<std::string> words;
  for (const auto& path : test::CorpusFiles()) {
    if (!test::IsMidiName(path)) continue;
    TSongStore song;
    test::RecordingHooks hooks;
    test::FakeVoiceNames voices;
    if (!OpenSong(song, path.string(), voices, hooks).Loaded) continue;
    std::string text;
    // Starts at entry 4, so the first four entries are left out of the text.
    for (std::int32_t i = 4; i < song.HyphenArrayElements; ++i)
      text += song.HyphenArray[static_cast<std::size_t>(i)].Text;
    std::string word;
    // The space appended at the end flushes the last word.
    for (char ch : text + " ") {
      if (ch == ' ' || ch == '\r' || ch == '\n') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += ch;
      }
    }
  }
  return words;
}

TEST(HyphenLanguageFiles, ThePackedTrieAgreesWithADirectMatcher) {
  const std::vector<std::string> corpus = CorpusLyricWords();
  EXPECT_GT(corpus.size(), 200u);
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    const std::string bytes = ReadAll(HypPath(lang));
    const std::string table = bytes.substr(64, 256);
    const Patterns patterns = ReadPatterns(lang);
    std::map<std::uint16_t, char> letter;
    // Walks down from 255, so the lowest byte with a given code wins, for example 'A' (65) over
    // 'a' (97).
    for (int b = 255; b >= 0; --b) {
      const auto code = static_cast<std::uint8_t>(table[static_cast<std::size_t>(b)]);
      if (code != 0) letter[code] = static_cast<char>(b);
    }
    std::vector<std::string> words;
    std::string previous;
    // Each pattern becomes a word of its own, and also a word joined to the previous pattern in
    // map order, so matches across pattern seams are tried. letter.at throws for a code that no
    // byte maps to.
    for (const auto& [codes, values] : patterns) {
      std::string w;
      for (std::uint16_t c : codes) {
        if (c != 127) w += letter.at(c);
      }
      words.push_back(w);
      words.push_back(previous + w);
      previous = w;
    }
    // Corpus words are UTF-8 and must be turned into Windows-1252 bytes before the engine sees
    // them.
    for (const std::string& w : corpus) words.push_back(Utf8ToCp1252(w));
    THyphenation engine;
    ASSERT_TRUE(engine.LoadHyphenation(HypPath(lang)));
    int differ = 0;
    for (const std::string& w : words) {
      const std::string got = engine.HyphenateWord(w);
      // Only the first five differences are printed, but differ counts all of them.
      if (got != DirectHyphenate(patterns, table, w) && ++differ <= 5)
        ADD_FAILURE() << Cp1252ToUtf8(w) << ": " << Cp1252ToUtf8(got) << " against "
                      << Cp1252ToUtf8(DirectHyphenate(patterns, table, w));
    }
    EXPECT_EQ(differ, 0) << "of " << words.size() << " words";
  }
}

struct LanguageCase {
  const char* lang;
  std::vector<const char*> words;
};

TEST(HyphenLanguageFiles, SplitWordsOfEachLanguage) {
  const std::vector<LanguageCase> cases = {
      {"eng", {"beau-ti-ful", "to-geth-er", "hap-pi-ly", "ba-by", "di-a-mond"}},
      {"ger", {"Lie-be", "Son-nen-schein", "A-bend", "Mäd-chen", "Stra-ße", "Schmet-ter-ling"}},
      {"fre", {"chan-son", "ai-mer", "li-ber-té", "oi-seau", "au-jour-d'hui"}},
      {"ita", {"ca-sa", "a-mo-re", "cuo-re", "can-zo-ne", "per-ché", "cit-tà"}},
      {"spa", {"ca-sa", "co-ra-zón", "can-ción", "a-mi-go", "cie-lo", "quie-ro"}},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.lang);
    THyphenation engine;
    ASSERT_TRUE(engine.LoadHyphenation(HypPath(c.lang)));
    // Each expected form is copied from its const char* literal so that the hyphens can be
    // removed.
    for (const std::string expected : c.words) {
      std::string word = expected;
      std::erase(word, '-');
      EXPECT_EQ(HyphenateTextWord(engine, word), expected);
      EXPECT_EQ(HyphenateTextWord(engine, expected), expected) << "a second run";
      EXPECT_EQ(HyphenateTextWord(engine, "(" + word + "),"), "(" + expected + "),");
      std::string upper = word;
      // Only the first byte is uppercased; every first letter here is ASCII, so toupper works on
      // it.
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      std::string upperExpected = expected;
      upperExpected[0] = upper[0];
      EXPECT_EQ(HyphenateTextWord(engine, upper), upperExpected);
    }
  }
}

TEST(HyphenLanguageFiles, MendedCasesInRealLanguages) {
  THyphenation engine;
  ASSERT_TRUE(engine.LoadHyphenation(HypPath("ita")));
  EXPECT_EQ(HyphenateTextWord(engine, "fontana"), "fon-ta-na");
  EXPECT_EQ(HyphenateTextWord(engine, "fon-ta-na"), "fon-ta-na");
  EXPECT_EQ(HyphenateTextWord(engine, "łza"), "łza");
  // Loads another language into the same engine.
  ASSERT_TRUE(engine.LoadHyphenation(HypPath("eng")));
  // Compares the bracketed form with the bare word's result without fixing where the breaks fall.
  EXPECT_EQ(HyphenateTextWord(engine, "(Abbott),"), "(" + HyphenateTextWord(engine, "Abbott") + "),");
  ASSERT_TRUE(engine.LoadHyphenation(HypPath("ger")));
  EXPECT_EQ(HyphenateTextWord(engine, "(Liebe),"), "(Lie-be),");
}

}  // namespace
}  // namespace lyrivo

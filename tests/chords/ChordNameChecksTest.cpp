/*
 * Checks the chord-name helpers against literal cases: the suffix table, single chord tokens in
 * the usual and German spellings, whole chord lines, and section-label lines.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chords/ChordNameChecks.h"

namespace lyrivo {
namespace {

TEST(ChordNameSuffixes, AreDistinctAndHoldTheDegreeSign) {
  // Building a set drops duplicates, so equal sizes mean no suffix appears twice.
  const std::set<std::string_view> distinct(kChordNameSuffixes.begin(), kChordNameSuffixes.end());
  EXPECT_EQ(distinct.size(), kChordNameSuffixes.size());
  EXPECT_EQ(kChordNameSuffixes[13], "\xC2\xB0");
  EXPECT_EQ(kChordNameSuffixes[135], "M(9)");
}

struct ExistsCase {
  const char* Text;
  bool Usual;
  bool German;
};

// Each text is checked in both spellings. B7 passes in both, Bb7 and A# only in the usual one, and
// H names only in German. A slash bass must be a note name, so C/X, /E and C7/9/13 fail in both.
TEST(ChordExists, NamesSlashChordsAndPlaceholdersInBothSpellings) {
  const ExistsCase cases[] = {
      {"C", true, true},          {"Cmaj7", true, true},    {"C#m7", true, true},
      {"Gb\xC2\xB0" "7", true, true}, {"cc", true, true}, {"/", true, true},
      {"-", true, true},          {"Bb7", true, false},     {"B7", true, true},
      {"H7", false, true},        {"A#", true, false},      {"C/E", true, true},
      {"C6/9", true, true},       {"C/X", false, false},    {"C7/9/13", false, false},
      {"c", false, false},        {"", false, false},       {"X", false, false},
      {"/E", false, false},       {"Hm7/H", false, true},   {"CM7(#11)", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChordExists(c.Text, false), c.Usual) << c.Text;
    EXPECT_EQ(ChordExists(c.Text, true), c.German) << c.Text << " (German)";
  }
}

// An empty line and a lone carriage return count as chord lines, but a line of spaces, or a chord
// followed by a carriage return, does not.
TEST(IsChordLine, SplitsAtSpacesBarsAndColons) {
  const std::pair<const char*, bool> cases[] = {
      {"| C | G7 : |", true}, {"C G7 Hallo", false}, {"", true},         {"\r", true},
      {"   ", false},         {"C  Am|F:G", true},   {"||", true},       {"C\r", false},
      {"Am7 / - cc", true},
  };
  for (const auto& [text, chordLine] : cases) EXPECT_EQ(IsChordLine(text, false), chordLine) << text;
  // Bb passes in the usual spelling but H does not; in German both B and H are note names.
  EXPECT_FALSE(IsChordLine("Bb H", false));
  EXPECT_TRUE(IsChordLine("B H", true));
}

TEST(IsInfoLine, MatchesLabelsWithoutCaseAfterTrimming) {
  const std::vector<std::string> labels = {"Bridge:", "Intro:", "Refrain:", "Solo:", "Strophe:", "\xC3\x9C" "bergang:"};
  EXPECT_TRUE(IsInfoLine("  intro:  ", labels, 5));
  EXPECT_FALSE(IsInfoLine("Intro", labels, 5));
  // Empty, blank and carriage-return lines match without any label.
  EXPECT_TRUE(IsInfoLine("", labels, 5));
  EXPECT_TRUE(IsInfoLine("   ", labels, 5));
  EXPECT_TRUE(IsInfoLine("\r", labels, 5));
  EXPECT_TRUE(IsInfoLine("STROPHE:", labels, 5));
  EXPECT_TRUE(IsInfoLine("\xC3\xBC" "BERGANG:", labels, 6));
  // Only the counted entries take part; a count beyond the list stops at its end.
  EXPECT_FALSE(IsInfoLine("Strophe:", labels, 4));
  EXPECT_TRUE(IsInfoLine("Strophe:", labels, 99));
  // A negative count takes no entries, so even a listed label fails.
  EXPECT_FALSE(IsInfoLine("Intro:", labels, -1));
}

}  // namespace
}  // namespace lyrivo

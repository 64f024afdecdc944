/*
 * Checks the two chord source tables and the chord table built from them. GroupSpec lists, for
 * each group of rows, what Groups recovers by walking a table, and ExpectGroups compares the two
 * after Pattern turns offset lists into 0/1 strings. The built-table tests derive the expected
 * entry count from the same group lists through VariantCount. They check the order in which roots,
 * octave variants and bass combinations appear. Last, they compare the indexed Find against the
 * scanning FindLinear on table topologies and on random, near-miss and malformed probes.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chords/ChordsData.h"

namespace lyrivo {
namespace {

// The groups of the two source tables: name, XF type, first voicing row
// (offsets), its Bass, number of voicing rows, number of bass rows.
struct GroupSpec {
  const char* Name;
  int Code;
  const char* First;
  // Bass of the group's first row; nonzero only for a slash voicing such as the Cm7(11) group of
  // the second table.
  int Bass;
  int Voicings;
  int BassRows;
};

// Groups are compared by position, so this list must follow the table's row order; a reordered or
// missing entry shifts every later comparison.
const GroupSpec kFirstTableGroups[] = {
    {"C", 0, "0 4 7", 0, 20, 21},
    {"C6", 1, "0 7 9", 0, 1, 23},
    {"C6", 1, "0 4 7 9", 0, 1, 0},
    {"CM7", 2, "0 4 11", 0, 17, 19},
    {"CM7", 2, "0 4 7 11", 0, 8, 7},
    {"CM7(#11)", 3, "0 4 6 7 11", 0, 12, 9},
    {"CM7(#11)", 3, "0 2 4 6 11", 0, 13, 8},
    {"CM7(#11)", 3, "0 2 4 6 7 11", 0, 6, 0},
    {"C9", 4, "0 2 4 7", 0, 9, 6},
    {"CM7(9)", 5, "0 2 4 11", 0, 8, 6},
    {"CM7(9)", 5, "0 2 4 7 11", 0, 14, 10},
    {"C6(9)", 6, "0 2 4 9", 0, 3, 0},
    {"Caug", 7, "0 4 8", 0, 1, 0},
    {"C6(9)", 6, "0 2 4 7 9", 0, 1, 0},
    {"Cm", 8, "0 3", 0, 9, 9},
    {"Cm6", 9, "0 3 9", 0, 1, 3},
    {"Cm6", 9, "0 3 7 9", 0, 1, 0},
    {"Cm7", 10, "0 3 10", 0, 9, 16},
    {"Cm7", 10, "0 3 7 10", 0, 5, 3},
    {"Cm7(b5)", 11, "0 3 6 10", 0, 4, 3},
    {"Cm(9)", 12, "0 2 3 7", 0, 8, 6},
    {"Cm7(9)", 13, "0 2 3 10", 0, 8, 6},
    {"Cm7(9)", 13, "0 2 3 7 10", 0, 15, 10},
    {"Cm7(11)", 14, "0 3 5 7", 0, 5, 3},
    {"Cm7(11)", 14, "0 2 3 5 7", 0, 8, 6},
    {"Cm7(11)", 14, "0 3 5 7 10", 0, 8, 6},
    {"Cm7(11)", 14, "0 2 3 5 7 10", 0, 6, 0},
    {"CmM7", 15, "0 3 11", 0, 14, 20},
    {"CmM7", 15, "0 3 7 11", 0, 8, 6},
    {"CmM7(9)", 16, "0 2 3 11", 0, 8, 6},
    {"CmM7(9)", 16, "0 2 3 7 11", 0, 15, 10},
    {"Cdim", 17, "0 3 6", 0, 3, 15},
    {"Cdim7", 18, "0 3 6 9", 0, 1, 0},
    {"C7", 19, "0 4 10", 0, 13, 12},
    {"C7", 19, "0 7 10", 0, 18, 19},
    {"C7", 19, "0 4 7 10", 0, 8, 6},
    {"C7", 19, "10 16 19", 0, 10, 0},
    {"C7sus4", 20, "0 5 7 10", 0, 4, 6},
    {"C7(9)", 22, "4 10 14", 0, 4, 24},
    {"C7(9)", 22, "0 2 4 10", 0, 8, 8},
    {"C7(9)", 22, "0 2 4 7 10", 0, 15, 10},
    {"C7(#11)", 23, "0 4 6 7 10", 0, 15, 10},
    {"C7(#11)", 23, "0 2 4 6 10", 0, 15, 10},
    {"C7(#11)", 23, "0 2 4 6 7 10", 0, 6, 0},
    {"C7(13)", 24, "0 4 9 10", 0, 4, 27},
    {"C7(13)", 24, "0 4 7 9 10", 0, 15, 10},
    {"C7(b5)", 21, "0 4 6 10", 0, 2, 1},
    {"C7(b9)", 25, "0 1 4 10", 0, 8, 7},
    {"C7(b9)", 25, "0 1 4 7 10", 0, 15, 10},
    {"C7(b13)", 26, "0 4 7 8 10", 0, 15, 10},
    {"C7(#9)", 27, "0 3 4 10", 0, 9, 7},
    {"C7(#9)", 27, "0 3 4 7 10", 0, 15, 10},
    {"CM7aug", 28, "0 8 11", 0, 27, 26},
    {"CM7aug", 28, "0 4 8 11", 0, 8, 6},
    {"C7aug", 29, "0 4 8 10", 0, 8, 6},
    {"Csus4", 32, "0 5 7", 0, 1, 15},
    {"Csus2", 33, "0 2 7", 0, 1, 17},
    {"C(b5)", 34, "0 4 6", 0, 2, 18},
    {"CM7(b5)", 34, "0 4 6 11", 0, 8, 6},
    {"CmM7(b5)", 34, "0 3 6 11", 0, 8, 6},
};

// Second-table groups get no octave variants and combine bass rows with the first voicing only, as
// the entry-count and build tests below expect.
const GroupSpec kSecondTableGroups[] = {
    {"C", 0, "7 12 16 24", 0, 18, 0},
    {"CM7", 2, "7 11 12", 0, 7, 17},
    {"CM7", 2, "7 12 23", 0, 7, 17},
    {"C9", 4, "0 4 7 14", 0, 4, 3},
    {"C9", 4, "2 12 16 19", 0, 4, 0},
    {"CM7(9)", 5, "11 14 16 19 24", 0, 8, 0},
    {"Cm7", 10, "10 15 19 24", 0, 3, 0},
    {"Cm7(9)", 13, "3 10 14", 0, 2, 20},
    {"Cm7(11)", 14, "5 12 15 19 24", 7, 2, 0},
    {"C7", 19, "10 16 19 24", 0, 4, 0},
    {"C7(13)", 24, "10 16 21", 0, 11, 0},
};

// Builds a 0/1 string with a '1' at each space-separated offset, e.g. Pattern("0 4 7", 12) is
// "100010010000".
std::string Pattern(const std::string& offsets, std::size_t length) {
  std::string p(length, '0');
  std::size_t pos = 0;
  while (pos < offsets.size()) {
    std::size_t end = offsets.find(' ', pos);
    if (end == std::string::npos) end = offsets.size();
    // at() throws if an offset is not below length, so a spec offset wider than the row fails
    // loudly instead of writing past the string; a doubled space makes stoul throw on an empty
    // token.
    p.at(std::stoul(offsets.substr(pos, end - pos))) = '1';
    pos = end + 1;
  }
  return p;
}

struct FoundGroup {
  std::string Name;
  int Code;
  int Bass;
  std::string First;
  int Voicings;
  int BassRows;
};

// Splits rows into groups: a run of voicing rows (longer than 12) sharing the first row's name,
// then the run of 12-wide bass rows with nonzero Bass after it. Two same-named groups are told
// apart only by bass rows between them.
std::vector<FoundGroup> Groups(const std::vector<T_StringChords>& rows) {
  std::vector<FoundGroup> out;
  for (std::size_t i = 0; i < rows.size();) {
    FoundGroup g{rows[i].Name, rows[i].Code, rows[i].Bass, rows[i].Value, 0, 0};
    std::size_t j = i;
    while (j < rows.size() && rows[j].Value.size() > 12 && rows[j].Name == rows[i].Name) ++j, ++g.Voicings;
    while (j < rows.size() && rows[j].Value.size() == 12 && rows[j].Bass != 0) ++j, ++g.BassRows;
    // A row that starts neither run, such as a 12-wide row with Bass 0, leaves j at i and is
    // reported here.
    EXPECT_GT(j, i) << "row " << i << " belongs to no group";
    // Forces progress by one row in that case, so a stray row cannot loop forever.
    i = std::max(j, i + 1);
    out.push_back(g);
  }
  return out;
}

// voicingWidth is the usual width of a voicing row; wider first rows are compared at their own
// width.
void ExpectGroups(const std::vector<T_StringChords>& rows, std::span<const GroupSpec> specs, std::size_t voicingWidth) {
  const auto groups = Groups(rows);
  // ASSERT stops the test here, so the loop below never indexes past the shorter list.
  ASSERT_EQ(groups.size(), specs.size());
  for (std::size_t g = 0; g < specs.size(); ++g) {
    SCOPED_TRACE("group " + std::to_string(g + 1) + " " + specs[g].Name);
    EXPECT_EQ(groups[g].Name, specs[g].Name);
    EXPECT_EQ(groups[g].Code, specs[g].Code);
    EXPECT_EQ(groups[g].Bass, specs[g].Bass);
    // The second table holds 25- and 27-wide rows, so the expected pattern is built at the actual
    // row width whenever that is larger.
    EXPECT_EQ(groups[g].First, Pattern(specs[g].First, std::max(voicingWidth, groups[g].First.size())));
    EXPECT_EQ(groups[g].Voicings, specs[g].Voicings);
    EXPECT_EQ(groups[g].BassRows, specs[g].BassRows);
  }
}

TEST(ChordSourceRows, GroupsOfBothTablesHaveTheListedCountsAndFirstRows) {
  const auto first = StringChordsTable();
  const auto second = StringChordsTable2();
  // Total row counts, voicing and bass rows together, for each table.
  EXPECT_EQ(first.size(), 1036u);
  EXPECT_EQ(second.size(), 127u);
  ExpectGroups(first, kFirstTableGroups, 24);
  ExpectGroups(second, kSecondTableGroups, 24);
}

TEST(ChordSourceRows, RowShapesFollowTheTableRules) {
  for (int t = 0; t < 2; ++t) {
    const auto rows = t == 0 ? StringChordsTable() : StringChordsTable2();
    for (const auto& r : rows) {
      SCOPED_TRACE(r.Name + " " + r.Value);
      // Every row is a string of '0' and '1' only; anything else would break the pattern tests
      // below.
      ASSERT_EQ(r.Value.find_first_not_of("01"), std::string::npos);
      if (r.Value.size() == 12) {
        EXPECT_NE(r.Bass, 0);
      } else if (t == 0) {
        EXPECT_EQ(r.Value.size(), 24u);
      } else {
        // Only the second table may hold rows of 25 or 27 characters.
        EXPECT_TRUE(r.Value.size() == 24 || r.Value.size() == 25 || r.Value.size() == 27);
      }
      // A slash voicing or bass row names the distance from its bass up to the C.
      if (r.Bass != 0) {
        // Bass is 12 minus the index of the lowest note, e.g. bass row "10 11" gives 12 - 10 = 2
        // and voicing "7 12 19" gives 5.
        EXPECT_EQ(r.Bass, 12 - static_cast<int>(r.Value.find('1')));
      }
    }
  }
}

// Pins the whole first group: its 20 voicings and then its 21 bass rows, each with its Bass value.
TEST(ChordSourceRows, MajorChordGroupIsAsGiven) {
  const char* voicings[][2] = {
      {"0 4 7", "0"},      {"0 4 12", "0"},   {"0 4 16", "0"},         {"0 12 16", "0"},
      {"4 12 19", "0"},    {"4 7 12", "0"},   {"7 12 16", "0"},        {"7 12 19", "5"},
      {"6 7 12 16", "6"},  {"5 7 12 16", "7"}, {"4 7 12 16", "8"},     {"4 7 12 19", "8"},
      {"4 12 16", "8"},    {"3 7 12 16", "9"}, {"2 3 7 12 16", "10"},  {"1 2 3 7 12 16", "11"},
      {"1 2 7 12 16", "11"}, {"3 4 7 12", "9"}, {"2 3 4 7 12", "10"},  {"1 2 4 7 12", "11"}};
  const char* bassRows[][2] = {
      {"10 11", "2"}, {"8 9", "4"},   {"7", "5"},     {"6", "6"},       {"5", "7"},        {"4", "8"},
      {"3", "9"},     {"2 3", "10"},  {"1 2", "11"},  {"6 7", "6"},     {"5 7", "7"},      {"4 7", "8"},
      {"3 7", "9"},   {"2 3 7", "10"}, {"1 2 7", "11"}, {"3 4", "9"},   {"2 3 4", "10"},   {"1 2 4", "11"},
      {"3 4 7", "9"}, {"2 3 4 7", "10"}, {"1 2 4 7", "11"}};
  const auto rows = StringChordsTable();
  std::size_t i = 0;
  for (const auto& v : voicings) {
    SCOPED_TRACE(v[0]);
    EXPECT_EQ(rows[i].Name, "C");
    EXPECT_EQ(rows[i].Code, 0);
    EXPECT_EQ(rows[i].Value, Pattern(v[0], 24));
    EXPECT_EQ(rows[i].Bass, std::stoi(v[1]));
    ++i;
  }
  for (const auto& b : bassRows) {
    SCOPED_TRACE(b[0]);
    // Bass rows are 12 wide and carry no name or code of their own to check.
    EXPECT_EQ(rows[i].Value, Pattern(b[0], 12));
    EXPECT_EQ(rows[i].Bass, std::stoi(b[1]));
    ++i;
  }
}

// Octave variants per note count of a group's first row (below the C at 12).
int VariantCount(int notes) {
  // Keyed by the number of '1's among the first 12 places of a group's first row; e.g. "0 4 7" has
  // 3 and gets 8, "10 16 19" has 1 and gets none.
  switch (notes) {
    case 3: return 8;
    case 4: return 16;
    case 5: return 17;
    case 6: return 33;
    default: return 0;
  }
}

class ChordTableTest : public ::testing::Test {
 protected:
  static const TChordTable& Table() { return ChordsTable(); }
};

TEST_F(ChordTableTest, EntryCountFollowsFromTheGroupList) {
  long expected = 0;
  for (const auto& g : kFirstTableGroups) {
    // Width 27 admits every offset in the lists before the low octave is cut off.
    const std::string low = Pattern(g.First, 27).substr(0, 12);
    const int v = VariantCount(static_cast<int>(std::count(low.begin(), low.end(), '1')));
    // Each of the 12 roots gets the voicings, the variants, and each bass row with each variant;
    // for C that is 12 x (20 + 8 + 21 x 8) = 2352.
    expected += 12L * (g.Voicings + v + static_cast<long>(g.BassRows) * v);
  }
  // Second-table groups add no variants, only their voicings and bass rows once each.
  for (const auto& g : kSecondTableGroups) expected += 12L * (g.Voicings + g.BassRows);
  EXPECT_EQ(Table().ChordsTableCount, expected);
  EXPECT_EQ(Table().ChordsTable.size(), static_cast<std::size_t>(expected));
  // Coarse bounds that still catch a grossly wrong total if the group lists and the builder drift
  // together.
  EXPECT_GT(expected, 85000);
  EXPECT_LT(expected, 95000);
}

TEST_F(ChordTableTest, EveryTopologyHas48NoteCharacters) {
  for (const auto& e : Table().ChordsTable) {
    ASSERT_EQ(e.Topology.size(), kTopologyLength) << e.Name;
    ASSERT_EQ(e.Topology.find_first_not_of("01"), std::string::npos) << e.Name;
  }
}

// Root bytes use the high nibble for the accidental (2 flat, 3 natural) and the low nibble for the
// letter, so C is 0x31, Db 0x22 and B 0x37.
TEST_F(ChordTableTest, FirstGroupYieldsItsEntriesInRootOrder) {
  const auto& t = Table().ChordsTable;
  const T_ChordsRec& c = t[0];
  EXPECT_EQ(c.Name, "C");
  EXPECT_EQ(c.ChordRoot, 0x31);
  EXPECT_EQ(c.ChordType, 0);
  EXPECT_EQ(c.Topology, "100010010000" + std::string(36, '0'));
  EXPECT_EQ(t[1].Name, "Db");
  EXPECT_EQ(t[1].ChordRoot, 0x22);
  // Each next root is the previous topology moved up one semitone; the top character falls off to
  // keep 48.
  EXPECT_EQ(t[1].Topology, "0" + c.Topology.substr(0, 47));
  EXPECT_EQ(t[11].Name, "B");
  EXPECT_EQ(t[11].ChordRoot, 0x37);
  // 12 x (20 voicings + 8 variants + 21 bass rows x 8 variants)
  for (std::size_t i = 0; i < 2352; ++i) ASSERT_EQ(t[i].ChordType, 0) << i;
  // Entry 2352 is the first past the C group's 12 x 196 entries.
  EXPECT_EQ(t[2352].Name, "C6");
  // The first combination: bass Bb and B under the triad.
  EXPECT_EQ(t[12 * 28].Topology, "000000000011100010010000" + std::string(24, '0'));
  // Entry 336 = 12 x 28 is past 20 voicings and 8 variants for each root; bass row "10 11" fills
  // the low octave and the triad starts at 12.
  EXPECT_EQ(t[12 * 28].Bass, 2);
}

TEST(ChordTableBuild, TwoNoteFirstRowAddsNoVariantsAndItsBassRowsNothing) {
  const std::vector<T_StringChords> first = {
      {"Cm", 8, 0, Pattern("0 3 19", 24)}, {"Cm", 8, 0, Pattern("3 7 12", 24)}, {"Cm", 8, 5, Pattern("7", 12)}};
  // Only a first table is passed; the empty second table adds nothing.
  const TChordTable t = BuildChordTable(first, {});
  // The first row has two notes below 12, so no variants, and its bass row times zero variants
  // adds nothing: 12 x (2 + 0 + 1 x 0) = 24.
  EXPECT_EQ(t.ChordsTableCount, 24);
}

TEST(ChordTableBuild, VariantOrderMovesNotesTwoAndFourOfASeventhChord) {
  const std::vector<T_StringChords> first = {{"C7", 19, 0, Pattern("0 4 7 10", 24)}};
  const TChordTable t = BuildChordTable(first, {});
  // Four notes below 12 give 16 variants after the voicing itself.
  ASSERT_EQ(t.ChordsTableCount, 12 * (1 + 16));
  // Variants: none, 2, 3, 4, 2+3, 2+4 ... ; the sixth keeps C and G below.
  const std::string expected = Pattern("0 7 16 22", 48);
  // Block 6 is the variant moving notes two and four up an octave: 4 becomes 16, 10 becomes 22,
  // while 0 and 7 stay.
  EXPECT_EQ(t.ChordsTable[12 * 6].Topology, expected);
  // The ninth variant is the first with the upper C and moves nothing.
  EXPECT_EQ(t.ChordsTable[12 * 9].Topology, Pattern("0 4 7 10 12", 48));
}

TEST(ChordTableBuild, SecondTableCombinesBassRowsWithTheFirstVoicingOnly) {
  const std::vector<T_StringChords> second = {{"CM7", 2, 0, Pattern("7 11 12", 24)},
                                              {"CM7", 2, 0, Pattern("7 12 23", 24)},
                                              {"CM7", 2, 8, Pattern("4", 12)}};
  const TChordTable t = BuildChordTable({}, second);
  // Two voicings plus one bass row, each once per root: 12 x 3 = 36.
  ASSERT_EQ(t.ChordsTableCount, 36);
  // Block 2 joins bass note 4 with the first voicing moved up an octave, 7 11 12 becoming 19 23
  // 24.
  EXPECT_EQ(t.ChordsTable[24].Topology, Pattern("4 19 23 24", 48));
  // The last entry is root B, all four notes of block 2 moved up 11 semitones.
  EXPECT_EQ(t.ChordsTable[35].Topology, Pattern("15 30 34 35", 48));
  EXPECT_EQ(t.ChordsTable[35].Name, "BM7");
}

// The index must answer exactly as the scan in table order.
TEST_F(ChordTableTest, IndexReturnsTheFirstEntryOfEveryTopology) {
  // emplace does not overwrite, so each topology keeps the index of its first entry in table
  // order.
  std::map<std::string, std::int32_t> first;
  for (std::int32_t e = 0; e < Table().ChordsTableCount; ++e) first.emplace(Table().ChordsTable[e].Topology, e);
  EXPECT_LT(first.size(), Table().ChordsTable.size());  // shared topologies exist
  // Find must return that first index, not any later duplicate.
  for (const auto& [topology, entry] : first) ASSERT_EQ(Table().Find(topology), entry) << topology;
  // Spot checks of the scan itself.
  int checked = 0;
  // The scan is slow over the whole table, so only every 997th topology is checked against it.
  for (const auto& [topology, entry] : first)
    if (++checked % 997 == 0) {
      ASSERT_EQ(Table().FindLinear(topology), entry);
    }
}

TEST_F(ChordTableTest, IndexAgreesWithTheScanOnRandomAndNearbyPatterns) {
  // Fixed seed keeps the probes the same on every run.
  std::mt19937 rng(7);
  std::vector<std::string> probes;
  for (int i = 0; i < 300; ++i) {
    std::string p(48, '0');
    const int notes = 3 + static_cast<int>(rng() % 4);
    // Notes may land on the same place, so a probe can end up with fewer than three notes.
    for (int n = 0; n < notes; ++n) p[rng() % 24] = '1';
    probes.push_back(p);
  }
  for (int i = 0; i < 300; ++i) {
    std::string p = Table().ChordsTable[rng() % Table().ChordsTable.size()].Topology;
    // XOR with 1 swaps '0' and '1', whose codes differ only in the lowest bit.
    p[rng() % 48] ^= 1;  // one semitone more or less
    probes.push_back(p);
  }
  // Edge probes: no notes, a string one short of 48, and a character outside 0 and 1; the index
  // must answer them as the scan does.
  probes.push_back(std::string(48, '0'));
  probes.push_back(std::string(47, '0'));
  probes.push_back("10001001000x" + std::string(36, '0'));
  for (const auto& p : probes) ASSERT_EQ(Table().Find(p), Table().FindLinear(p)) << p;
}

}  // namespace
}  // namespace lyrivo

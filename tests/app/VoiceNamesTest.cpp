/*
 * Tests the voice name tables and the row parsers that fill them. Each lookup is a member function
 * of TVoiceNames taking bank MSB, bank LSB and program, and all are wrapped in one std::function
 * type so a table can mix them. ParseVoiceRows reads tab-separated rows and ParseDrumRows reads
 * space-separated kit rows, both into TPatch lists. One default-constructed TVoiceNames serves
 * every lookup and is also reached through IVoiceNames.
 */
#include "app/VoiceNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lyrivo {
namespace {

using Lookup = std::function<std::string(const TVoiceNames&, std::int8_t, std::int8_t, std::int8_t)>;

// Program -1 gives "-" for patches and "Standard" for GM kits. An unknown bank falls back to the
// GM name of the program, and so does bank 8 with an unknown or missing LSB: program 6 gives
// Harpsichord. The keyboard-specific lookups give "-" on a miss and read only their own table.
TEST(VoiceNames, LookupsByBankAndProgram) {
  // A member function pointer fits this std::function because the object arrives as its first,
  // const-reference parameter.
  const Lookup patch = &TVoiceNames::PatchName;
  const Lookup drum = &TVoiceNames::DrumName;
  const Lookup t3 = &TVoiceNames::Tyros3PatchName;
  const Lookup t4 = &TVoiceNames::Tyros4PatchName;
  const Lookup t5 = &TVoiceNames::Tyros5PatchName;
  const Lookup genos = &TVoiceNames::GenosPatchName;
  struct Case {
    const char* what;
    Lookup lookup;
    // Plain ints in the table are narrowed to std::int8_t at the call; -1 and 127 both fit.
    int msb, lsb, program;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"GM first", patch, 0, 0, 0, "Piano 1"},
      {"GM last", patch, 0, 0, 127, "Gun Shot"},
      {"no program", patch, 0, 0, -1, "-"},
      {"no program, bank 8", patch, 8, 32, -1, "-"},
      {"bank 8 voice, program counted from 1", patch, 8, 32, 112, "Harpsichord"},
      {"bank 8 without a voice", patch, 8, 99, 5, "E.Piano 2"},
      {"bank 8 without LSB", patch, 8, -1, 6, "Harpsichord"},
      {"other keyboard's bank", patch, 104, 5, 0, "Piano 1"},
      {"XG kit", drum, 127, 0, 40, "Brush Kit"},
      {"XG last kit", drum, 127, 5, 90, "Rock Kit (Live!)"},
      {"unknown XG kit", drum, 127, 0, 3, "Standard Kit 1 (Live!)"},
      {"GM kit", drum, 0, 0, 16, "Powe"},
      {"unknown GM kit", drum, 0, 0, 99, "Standard"},
      {"GM kit without program", drum, 0, 0, -1, "Standard"},
      {"Tyros3 first", t3, 0, 115, 0, "ConcertGrand"},
      {"Tyros3 second", t3, 104, 5, 0, "PopGrand"},
      {"Tyros3 last", t3, 121, 3, 127, "Explosion"},
      {"Tyros3 miss", t3, 0, 115, 1, "-"},
      {"Tyros4 first", t4, 0, 122, 0, "ConcertGrand (S.Articulation!)"},
      {"Tyros4 last", t4, 121, 3, 127, "Explosion (GM2)"},
      {"Tyros4 is not Tyros3", t4, 0, 115, 0, "-"},
      {"Tyros5", t5, 0, 115, 0, "-"},
      {"Genos", genos, 0, 122, 0, "-"},
  };
  const TVoiceNames names;
  for (const Case& c : cases) {
    EXPECT_EQ(c.lookup(names, static_cast<std::int8_t>(c.msb), static_cast<std::int8_t>(c.lsb),
                       static_cast<std::int8_t>(c.program)),
              c.name)
        << c.what;
  }
  // The reader sees the tables only through the interface.
  const IVoiceNames& reader = names;
  // PatchName called through the base reference, so it must also work as an IVoiceNames member.
  EXPECT_EQ(reader.PatchName(0, 0, 52), "Choir Aahs");
}

// Rows are name, MSB, LSB and program, separated by tabs. Fields after the fourth are ignored. A
// row is dropped if it has fewer than four fields, a non-digit or space-prefixed number, or a
// value above 8 bits.
TEST(VoiceNames, ParsesRowsAndSkipsTheUnreadable) {
  const std::vector<std::string_view> rows = {
      "Name A\t0\t115\t1\tLive!",  // category field ignored
      "Name B\t104\t4\t128",
      "",                          // empty rows exist in the lists
      "Short\t1\t2",
      "Word\tx\t2\t3",
      "Space\t1\t2\t 3",
      "Zero from one\t1\t2\t0",   // program 0 counted from 1 does not exist
      "Too big\t300\t2\t3",         // no bank number beyond 8 bits
  };
  // Counting from 1 maps program 1 to 0 and 128 to 127, and refuses 0, so only Name A and Name B
  // remain.
  const std::vector<TPatch> fromOne = ParseVoiceRows(rows, true);
  ASSERT_EQ(fromOne.size(), 2u);
  EXPECT_EQ(fromOne[0].Name, "Name A");
  EXPECT_EQ(fromOne[0].Ctrl00, 0);
  EXPECT_EQ(fromOne[0].Ctrl32, 115);
  EXPECT_EQ(fromOne[0].Patch, 0);
  EXPECT_EQ(fromOne[1].Patch, 127);

  // Counting from 0 keeps programs as given, so Name A has 1, Zero from one has 0, and 128 is
  // refused.
  const std::vector<TPatch> fromZero = ParseVoiceRows(rows, false);
  ASSERT_EQ(fromZero.size(), 2u);  // "Name B" with 128 is out of range from 0
  EXPECT_EQ(fromZero[0].Patch, 1);
  EXPECT_EQ(fromZero[1].Name, "Zero from one");
  EXPECT_EQ(fromZero[1].Patch, 0);
}

TEST(VoiceNames, ParsesDrumRowsAtTheFirstSpace) {
  // The text before the first space must be a number. "x Bad" fails that test, and "7" has no
  // space, so both are dropped.
  const std::vector<TPatch> kits = ParseDrumRows({"0 Standard Kit 1 (Live!)", "25 TR-808", "x Bad", "7"});
  ASSERT_EQ(kits.size(), 2u);
  EXPECT_EQ(kits[0].Patch, 0);
  EXPECT_EQ(kits[0].Name, "Standard Kit 1 (Live!)");
  EXPECT_EQ(kits[1].Patch, 25);
  EXPECT_EQ(kits[1].Name, "TR-808");
}

}  // namespace
}  // namespace lyrivo

/*
 * Tests the version comparison and the parser that reads a downloaded software list to decide
 * whether an update exists. CompareVersions is checked only for the sign of its result, in both
 * argument orders. EvaluateSoftwareList takes a list body and the running version and returns a
 * verdict plus the listed version. The version is compared only when the verdict is not Error.
 */
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace lyrivo {
namespace {

// Digit runs compare by value, so 3.0.9 is below 3.0.10 and 3.0.010 equals 3.0.10. A missing field
// ranks lower, as 3.0 against 3.0.1. The 20-digit field is larger than any 64-bit unsigned value,
// yet it must still rank above 1.
TEST(CompareVersions, DigitFieldsCompareAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    // Expected sign of CompareVersions(a, b), as -1, 0 or 1; the magnitude of the result is never
    // checked.
    int sign;
  };
  const Case cases[] = {
      {"3.0.9", "3.0.10", -1},   {"3.0.1.7999", "3.0.1.8000", -1}, {"3.0.0", "3.0.0", 0},
      {"3.0", "3.0.1", -1},      {"3.1", "3.0.99", 1},            {"3.0.010", "3.0.10", 0},
      {"3.0.0b", "3.0.0a", 1},   {"3.0.0", "3.0.0-rc1", -1},      {"99999999999999999999", "1", 1},
      {"10.0", "9.99", 1},       {"", "0", -1},
  };
  for (const Case& c : cases) {
    const int r = CompareVersions(c.a, c.b);
    // (r > 0) - (r < 0) folds any result to -1, 0 or 1. The swapped call must give the opposite
    // sign, so each case also checks antisymmetry.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ((CompareVersions(c.b, c.a) > 0) - (CompareVersions(c.b, c.a) < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

// The body must begin exactly with the header, and the line right after it is skipped, so a Qx48
// line there gives NoUpdate. The first later line whose first tab field is Qx48 supplies the
// version from its fourth field. Up to 32 version characters are accepted and 33 are refused;
// markup and non-ASCII bytes give Error.
TEST(SoftwareList, Evaluation) {
  struct Case {
    const char* name;
    std::string body;
    const char* root;
    TUpdateVerdict verdict;
    const char* version;
  };
  // Both lines end in CRLF, which must parse like the bare LF used in other cases.
  const std::string head = "Software-Liste\r\nsecond line\r\n";
  const Case cases[] = {
      {"newer", head + "Ab12\tx\n" + "Qx48\tLyrivo\tmac\t3.1.0\tmore\r\n", "3.0.0", TUpdateVerdict::Newer, "3.1.0"},
      {"same", head + "Qx48\ta\tb\t3.0.0\r\n", "3.0.0", TUpdateVerdict::NoUpdate, "3.0.0"},
      {"older listed", head + "Qx48\ta\tb\t2.9\r\n", "3.0.0", TUpdateVerdict::NoUpdate, "2.9"},
      {"numbers, not characters", head + "Qx48\ta\tb\t3.0.10", "3.0.9", TUpdateVerdict::Newer, "3.0.10"},
      {"first product line counts", head + "Qx48\ta\tb\t3.0.1\nQx48\ta\tb\t9.0\n", "3.0.0", TUpdateVerdict::Newer,
       "3.0.1"},
      {"product in line 1", "Software-Liste\nQx48\ta\tb\t9.0\n", "3.0.0", TUpdateVerdict::NoUpdate, ""},
      {"no product line", head + "Zz99\ta\tb\t9.0\n", "3.0.0", TUpdateVerdict::NoUpdate, ""},
      {"empty", "", "3.0.0", TUpdateVerdict::Error, ""},
      {"no header", "<html>Not found</html>\n\nQx48\ta\tb\t9.0\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"header not at the start", " Software-Liste\n\nQx48\ta\tb\t9.0\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"empty fourth field", head + "Qx48\ta\t\t\t9.0\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"three fields", head + "Qx48\ta\tb\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"markup as version", head + "Qx48\ta\tb\t<b>9</b>\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"version too long", head + "Qx48\ta\tb\t" + std::string(33, '9') + "\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"longest version", head + "Qx48\ta\tb\t" + std::string(32, '9') + "\n", "3.0.0", TUpdateVerdict::Newer,
       "99999999999999999999999999999999"},
      {"version characters", head + "Qx48\ta\tb\t3.1.0-beta+2_x\n", "3.0.0", TUpdateVerdict::Newer, "3.1.0-beta+2_x"},
      {"Windows-1252 byte", head + "Qx48\ta\tb\t3.1\xE9\n", "3.0.0", TUpdateVerdict::Error, ""},
      {"junk", std::string("\x00\xFF\x01Software-Liste", 17), "3.0.0", TUpdateVerdict::Error, ""},
  };
  for (const Case& c : cases) {
    const TUpdateAnswer a = EvaluateSoftwareList(c.body, c.root);
    EXPECT_EQ(a.Verdict, c.verdict) << c.name;
    // For Error cases the Version field is not part of the expected result, so it is skipped.
    if (c.verdict != TUpdateVerdict::Error) {
      EXPECT_EQ(a.Version, c.version) << c.name;
    }
  }
}

}  // namespace
}  // namespace lyrivo

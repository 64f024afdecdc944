#include "song/Cp1252.h"

#include <gtest/gtest.h>

namespace lyrivo {
namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, MapsTheWindowsRangeAndReplacesWhatItCannotHold) {
  struct Case {
    std::string utf8;
    std::string bytes;
    bool reversible;
  };
  const Case cases[] = {
      {"\xE2\x82\xAC", "\x80", true},            // euro sign
      {"\xE2\x80\x99", "\x92", true},            // right single quotation mark
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xDF" "e", true},
      {"\xE6\x97\xA5", "?", false},              // CJK
      {"\xF0\x9F\x8E\xA4", "?", false},          // outside the BMP
      {"a\xC3", "a?", false},                    // truncated sequence
      {"\xC0\x8D|\xE0\x81\xBF", "?|?", false},  // overlong forms of a carriage return and DEL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.bytes) << c.utf8;
    if (c.reversible) {
      EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8);
    }
  }
}

}  // namespace
}  // namespace lyrivo

// The hyphenation command over the editor's lines, with the German file.
#include "lyrics/Hyphenation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyrivo {
namespace {

using Lines = std::vector<std::string>;

class HyphenateLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.LoadHyphenation(std::string(LYRIVO_HYPHEN_DIR) + "/" +
                                       HyphenFileName(THyphenLanguage::German)));
  }
  Lines Run(const Lines& lines, bool removeUnderscores = false) {
    return HyphenateLines(lines, engine, removeUnderscores);
  }
  THyphenation engine;
};

TEST_F(HyphenateLinesTest, TitleAndArtistAreOnlyTrimmed) {
  EXPECT_EQ(Run({"Sonnenschein  ", "   ", "Sonnenschein  "}),
            (Lines{"Sonnenschein", "", "Son-nen-schein"}));
  EXPECT_EQ(Run({"  Liebe Sonnenschein "}), (Lines{"  Liebe Sonnenschein"}));
}

TEST_F(HyphenateLinesTest, LyricLinesKeepTheirSpacing) {
  const Lines in = {"T", "A", "  1_Takt  ", "  Hallo Welt  ", "", "    ", "so bin i",
                    "Liebe   Sonnenschein,", "\tLiebe", "Son-nen-schein Mädchen"};
  const Lines out = {"T", "A", "  1_Takt", "  Hal-lo Welt", "", "", "so bin i",
                     "Lie-be   Son-nen-schein,", "\tLie-be", "Son-nen-schein Mäd-chen"};
  EXPECT_EQ(Run(in), out);
  EXPECT_EQ(Run(out), out) << "a second run";
}

TEST_F(HyphenateLinesTest, UnderscoresBecomeSpacesOnlyWhenAsked) {
  const Lines in = {"T", "A", "  Sonnen_schein  ", "_1_Takt_"};
  EXPECT_EQ(Run(in, true), (Lines{"T", "A", "  Son-nen schein", "_1_Takt_"}));
  const Lines kept = Run(in, false);
  EXPECT_NE(kept[2].find('_'), std::string::npos) << kept[2];
  EXPECT_EQ(kept[3], "_1_Takt_");
}

TEST_F(HyphenateLinesTest, ShortMemos) {
  EXPECT_EQ(Run({}), Lines{});
  EXPECT_EQ(Run({"Titel "}), (Lines{"Titel"}));
  EXPECT_EQ(Run({"", ""}), (Lines{"", ""}));
}

}  // namespace
}  // namespace lyrivo

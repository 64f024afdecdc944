// The hyphenation command over the editor's lines, with the German file, and
// a second run over the corpus lyrics in every language.
#include "lyrics/Hyphenation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "song/OpenSong.h"
#include "support/Corpus.h"
#include "support/EditorLines.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"

namespace lyrivo {
namespace {

using test::SplitEditorLines;
using Lines = std::vector<std::string>;

// Each test gets an engine with the German file. If loading fails, the ASSERT in SetUp stops the
// test before it runs.
class HyphenateLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.LoadHyphenation(std::string(LYRIVO_HYPHEN_DIR) + "/" +
                                       HyphenFileName(THyphenLanguage::German)));
  }
  // removeUnderscores is false unless a test asks for it.
  Lines Run(const Lines& lines, bool removeUnderscores = false) {
    return HyphenateLines(lines, engine, removeUnderscores);
  }
  THyphenation engine;
};

TEST_F(HyphenateLinesTest, TitleAndArtistAreOnlyTrimmed) {
  // The first two lines are title and artist, so they are only trimmed at the end. A blank artist
  // becomes empty, and the same word as the third line is hyphenated.
  EXPECT_EQ(Run({"Sonnenschein  ", "   ", "Sonnenschein  "}),
            (Lines{"Sonnenschein", "", "Son-nen-schein"}));
  EXPECT_EQ(Run({"  Liebe Sonnenschein "}), (Lines{"  Liebe Sonnenschein"}));
}

TEST_F(HyphenateLinesTest, LyricLinesKeepTheirSpacing) {
  // From the third line on, leading and inner spacing stay, trailing space is trimmed and blank
  // lines become empty; "1_Takt" and short words pass unchanged.
  const Lines in = {"T", "A", "  1_Takt  ", "  Hallo Welt  ", "", "    ", "so bin i",
                    "Liebe   Sonnenschein,", "\tLiebe", "Son-nen-schein Mädchen"};
  const Lines out = {"T", "A", "  1_Takt", "  Hal-lo Welt", "", "", "so bin i",
                     "Lie-be   Son-nen-schein,", "\tLie-be", "Son-nen-schein Mäd-chen"};
  EXPECT_EQ(Run(in), out);
  EXPECT_EQ(Run(out), out) << "a second run";
}

TEST_F(HyphenateLinesTest, UnderscoresBecomeSpacesOnlyWhenAsked) {
  const Lines in = {"T", "A", "  Sonnen_schein  ", "_1_Takt_"};
  // The underscore turns into a space inside a word, but "_1_Takt_" stays as written even when
  // asked.
  EXPECT_EQ(Run(in, true), (Lines{"T", "A", "  Son-nen schein", "_1_Takt_"}));
  const Lines kept = Run(in, false);
  EXPECT_NE(kept[2].find('_'), std::string::npos) << kept[2];
  EXPECT_EQ(kept[3], "_1_Takt_");
}

TEST_F(HyphenateLinesTest, ShortMemos) {
  // Empty input and header-only input give no lyric lines to hyphenate.
  EXPECT_EQ(Run({}), Lines{});
  EXPECT_EQ(Run({"Titel "}), (Lines{"Titel"}));
  EXPECT_EQ(Run({"", ""}), (Lines{"", ""}));
}

const THyphenLanguage kAllLanguages[] = {THyphenLanguage::English, THyphenLanguage::French, THyphenLanguage::German,
                                         THyphenLanguage::Italian, THyphenLanguage::Spanish};

// Uses EXPECT instead of ASSERT because the function returns a value.
THyphenation LoadedEngine(THyphenLanguage language) {
  THyphenation engine;
  EXPECT_TRUE(engine.LoadHyphenation(std::string(LYRIVO_HYPHEN_DIR) + "/" + HyphenFileName(language)));
  return engine;
}

TEST(HyphenateLinesAgain, HyphenatedWordsUnderscoresAndLineEndsStay) {
  struct Case {
    const char* line;
    bool removeUnderscores;
    const char* once;
  };
  // A trailing "__" and the underscore between words survive, and the part after an underscore is
  // hyphenated. Trailing spaces go.
  const Case cases[] = {
      {"demonstration", false, "demon-stra-tion"},
      {"demon-stra-tion", false, "demon-stra-tion"},
      {"all rights_secured", false, "all rights_se-cured"},
      {"all rights_secured", true, "all rights se-cured"},
      {"rights secured__", false, "rights se-cured__"},
      {"rights_secured__  ", true, "rights se-cured__"},
  };
  THyphenation engine = LoadedEngine(THyphenLanguage::English);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // "T" and "A" fill the title and artist lines, so index 2 is the first lyric line.
    const Lines once = HyphenateLines({"T", "A", c.line}, engine, c.removeUnderscores);
    EXPECT_EQ(once[2], c.once);
    EXPECT_EQ(HyphenateLines(once, engine, c.removeUnderscores), once) << "a second run";
  }
}

// Each corpus song with lyrics, as the plain editor form.
std::vector<std::pair<std::string, Lines>> CorpusEditorTexts() {
  std::vector<std::pair<std::string, Lines>> out;
  for (const auto& path : test::CorpusFiles()) {
    if (!test::IsMidiName(path)) continue;
    TSongStore song;
    test::RecordingHooks hooks;
    test::FakeVoiceNames voices;
    // Songs with four or fewer entries are skipped.
    if (!OpenSong(song, path.string(), voices, hooks).Loaded || song.HyphenArrayElements <= 4) continue;
    out.emplace_back(path.filename().string(), SplitEditorLines(BuildPlainEditText(song, -1).Text));
  }
  return out;
}

TEST(HyphenateLinesAgain, ASecondRunOverTheCorpusLyricsChangesNothing) {
  const auto songs = CorpusEditorTexts();
  EXPECT_GT(songs.size(), 30u);
  for (const THyphenLanguage language : kAllLanguages) {
    SCOPED_TRACE(HyphenFileName(language));
    THyphenation engine = LoadedEngine(language);
    for (const bool removeUnderscores : {false, true}) {
      int changed = 0;
      for (const auto& [name, lines] : songs) {
        const Lines once = HyphenateLines(lines, engine, removeUnderscores);
        const Lines twice = HyphenateLines(once, engine, removeUnderscores);
        if (twice == once) continue;
        // Prints differing lines from at most the first five changed songs; changed counts every
        // song whose second run differed.
        for (std::size_t n = 0; n < once.size() && changed < 5; ++n)
          if (once[n] != twice[n]) ADD_FAILURE() << name << " line " << n << ": " << once[n] << " -> " << twice[n];
        ++changed;
      }
      EXPECT_EQ(changed, 0) << "songs changed by a second run, removeUnderscores " << removeUnderscores;
    }
  }
}

}  // namespace
}  // namespace lyrivo

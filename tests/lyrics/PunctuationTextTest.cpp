/*
 * Tests the removal of punctuation from lyrics. WithoutPunctuation keeps letters of any script,
 * digits and the marks the editor relies on, and drops other punctuation and a cut UTF-8 sequence.
 * PunctuationFreeEditLines turns a song into editor lines, each led by the MTC of its position,
 * and leaves the title as it is. The last test feeds those lines back through SaveEditorText in
 * position mode and checks the syllable texts that result.
 */
#include "lyrics/PunctuationText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "song/TimeMap.h"
#include "support/RecordingHooks.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

// Hyphen, apostrophe, space, digits and ( ) # : _ | / * survive. Text made only of dots becomes
// empty, and a sequence cut off at the end is dropped.
TEST(PunctuationText, KeepsLettersOfEveryLanguageAndTheMarksTheEditorNeeds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hel-lo, ", "Hel-lo "},           {"don't!", "don't"},
      {"\xC2\xBFQu\xC3\xA9?", "Qu\xC3\xA9"},  // ¿Qué?
      {"ni\xC3\xB1o;", "ni\xC3\xB1o"},         // niño
      {"\xC3\xA7""a.", "\xC3\xA7""a"},          // ça
      {"c\xC5\x93ur", "c\xC5\x93ur"},          // cœur
      {"\xC3\x88ve", "\xC3\x88ve"},            // Ève
      {"\xC2\xAB""hola\xC2\xBB", "hola"},       // «hola»
      {"\xE2\x80\x9Cquote\xE2\x80\x9D", "quote"},
      {"...", ""},                       {"(x) #1: a_b|c/d*", "(x) #1: a_b|c/d*"},
      {"2\xC3\x97""3", "23"},                  // the multiplication sign is no letter
      {"\xD0\x9C\xD0\xB8\xD1\x80!", "\xD0\x9C\xD0\xB8\xD1\x80"},  // Мир
      {"bad\xC3", "bad"},                      // a cut UTF-8 sequence
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithoutPunctuation(in), out) << in;
}

// The title line keeps its punctuation but takes the position of the break after it. Hyphens
// inside a syllable become '=', "Hel" gets a trailing '-' before "lo", and breaks show as the
// marker text. "!" empties out and leaves only its position.
TEST(PunctuationText, LinesKeepTheTitleAndPositionsAndDropEmptiedSyllables) {
  TSongStore song;
  song.SourceTimeBase = 480;
  song.MaxSongPosition = 20000;
  song.MaxSongPositionMeasure = 20;
  TTimeZone z;
  z.Measure = 1;
  z.Beat = 1;
  z.TS_Numerator = 4;
  z.TS_Denominator = 4;
  z.TempoComp = 500000.0f / 1000.0f / 480;
  song.TimeZone = {z};
  song.TimeZoneElements = 1;
  const std::vector<std::pair<std::string, std::int32_t>> syllables = {
      {"Hi, you!", 108}, {"\r", 112}, {"Art-ist", 120}, {"\r", 124}, {"Hel", 480}, {"lo, ", 600},
      {"big-ger", 960},  {"!", 1000}, {"\r", 1004},     {"end.", 1440}};
  for (const auto& [text, pos] : syllables) {
    THyphens h;
    h.Text = text;
    h.SongPosition = pos;
    song.HyphenArray.push_back(h);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(syllables.size());
  const std::string mark = "***_Neue_Zeile_***";
  // Gives the MTC text of a tick followed by the space that separates it from the line's text.
  auto at = [&song](std::int32_t pos) { return SongPositionToMTC(song, pos) + " "; };
  EXPECT_EQ(PunctuationFreeEditLines(song),
            (std::vector<std::string>{at(112) + "Hi, you!", at(112) + mark, at(120) + "Art=ist", at(124) + mark,
                                      at(480) + "Hel-", at(600) + "lo ", at(960) + "big=ger", at(1000),
                                      at(1004) + mark, at(1440) + "end-"}));
}

TEST(PunctuationText, TheSaveGivesTheTitleTheSpaceOfAWordUnlessALineBreakFollows) {
  // The title line carries no continuation mark, so the save ends it as a
  // word; a line break after it takes that space away again.
  using Texts = std::vector<std::string>;
  const std::pair<Texts, Texts> cases[] = {
      {{"Hi, you!", "\r", "Art", "\r", "la."}, {"Hi, you!", "\r", "Art", "\r", "la"}},
      {{"Ti", "tle,", "\r", "Art", "\r", "la."}, {"Ti ", "tle", "\r", "Art", "\r", "la"}},
  };
  // In the first case "Hi, you!" is kept whole because a break follows. In the second case "Ti"
  // gains the word space and "tle," loses its comma. In both cases "la." loses its dot.
  for (const auto& [texts, saved] : cases) {
    SCOPED_TRACE(texts[0]);
    TSongStore song;
    song.SourceTimeBase = 480;
    song.MaxSongPosition = 7680;
    TTimeSign sign;
    sign.Numerator = 4;
    sign.Denominator = 4;
    song.TimeSignature = {sign};
    song.TimeSignElements = 1;
    SetTimeZones(song);
    // Syllables are spaced 4 ticks apart from 108, and the last one is then moved to 960.
    std::int32_t pos = 108;
    for (const std::string& text : texts) {
      THyphens h;
      h.Text = text;
      h.SongPosition = pos;
      pos += 4;
      song.HyphenArray.push_back(h);
    }
    song.HyphenArray.back().SongPosition = 960;
    test::CloseSyllables(song);

    test::RecordingHooks hooks;
    TEditSaveInput in;
    // Position mode reads the leading MTC on each line as that syllable's position.
    in.Mode = emPositions;
    in.Lines = PunctuationFreeEditLines(song);
    ASSERT_EQ(SaveEditorText(song, hooks, in).Status, TEditSaveStatus::Saved);
    Texts got;
    for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i)
      got.push_back(song.HyphenArray[static_cast<std::size_t>(i)].Text);
    EXPECT_EQ(got, saved);
  }
}

}  // namespace
}  // namespace lyrivo

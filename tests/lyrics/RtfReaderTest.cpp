/*
 * Checks the RTF reader three ways: against small inline documents, against crafted input meant to
 * exhaust nesting, sizes or number parsing, and against a saved office document compared with its
 * own text export. Text wraps RtfToText so a case both asserts an Ok status and yields the text.
 * Cases that must be refused call RtfToText directly and look only at the status.
 */
#include "lyrics/RtfReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lyrivo {
namespace {

// A failing status is recorded as a test failure, but the text is still returned, so the
// comparison that follows also reports what came out.
std::string Text(const std::string& rtf) {
  const TRtfText r = RtfToText(rtf);
  EXPECT_EQ(r.Status, TRtfStatus::Ok) << rtf;
  return r.Text;
}

TEST(RtfReader, CharactersAndLineEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}Hello\\par World}",
       "Hello\nWorld"},
      {"{\\rtf1 Gr\\'fc\\'df\\line a\\tab b\\cell c\\sect d\\page e}", "Gr\xC3\xBC\xC3\x9F\na\tb\nc\nd\ne"},
      {"{\\rtf1 no\\~break soft\\-hyphen \\{braces\\} back\\\\slash}",
       "no\xC2\xA0" "break softhyphen {braces} back\\slash"},
      {"{\\rtf1 \\u8217\\'92s \\uc0\\u228 x \\uc2\\u246 oe!}", "\xE2\x80\x99s \xC3\xA4x \xC3\xB6!"},
      {"{\\rtf1 {\\uc2 \\u252 ue}\\u252 u.}", "\xC3\xBC\xC3\xBC."},
      // Word writes code units above 32767 as negative numbers; pairs join.
      {"{\\rtf1 \\u-10179?\\u-8694?\\u-4064?}", "\xF0\x9F\x98\x8A\xEF\x80\xA0"},
      {"{\\rtf1 lone\\u-10179? surrogate}", "lone\xEF\xBF\xBD surrogate"},
      {"{\\rtf1 {\\*\\themedata 504b0304}{\\*\\generator Riched20;}{\\info{\\title T}}body}", "body"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} text}", "link text"},
      {"{\\rtf1\\headery720 {\\header head}{\\footerl foot}in{\\footnote note}{\\pict\\pngblip 89504e47}line}",
       "inline"},
      {"{\\rtf1 {\\listtext\\'95\\tab}item\\par{\\pntext 1.}next}", "item\nnext"},
      {"{\\rtf1 \\ldblquote q\\rdblquote\\emdash x}", "\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x94x"},
      {"{\\rtf1 raw\r\nline breaks\\\nend}", "rawline breaks\nend"},
      {"{\\rtf1 \\bin4 {}}}after}", "after"},
      {"{\\rtf1 no closing brace", "no closing brace"},
      {"{\\rtf1 done} trailing", "done"},
      // As a word processor of the other kind writes it.
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
       "{\\*\\generator Riched20 10.0.19041}{\\*\\themedata 504b030414000600080000002100e9de0fbfff}"
       "{\\*\\colorschememapping 3c3f786d6c}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang7 Stille Nacht\\par\r\n"
       "Fr\\u246?hlich \\u-10179?\\u-8694? \\'84quoted\\'93\\par\r\n}\r\n",
       "Stille Nacht\nFr\xC3\xB6hlich \xF0\x9F\x98\x8A \xE2\x80\x9Equoted\xE2\x80\x9C\n"},
  };
  // The raw RTF goes into the failure message so that a mismatch names its case.
  for (const auto& [rtf, text] : cases) EXPECT_EQ(Text(rtf), text) << rtf;
}

TEST(RtfReader, CraftedInputIsRefusedOrReadWithinBounds) {
  EXPECT_EQ(RtfToText(std::string(100000, '{')).Status, TRtfStatus::Unreadable);
  std::string deep = "{\\rtf1 ";
  // The outer group plus kMaxRtfGroupDepth-1 braces makes exactly kMaxRtfGroupDepth groups, which
  // is still read; the next line adds one more group, and that is refused.
  for (int i = 1; i < kMaxRtfGroupDepth; ++i) deep += '{';
  EXPECT_EQ(Text(deep + "x"), "x");
  EXPECT_EQ(RtfToText(deep + "{x").Status, TRtfStatus::Unreadable);
  // \bin5 claims five bytes, but only "abc}" (four) follow the delimiting space, so the whole
  // input is refused rather than read past its end.
  EXPECT_EQ(RtfToText("{\\rtf1 \\bin5 abc}").Status, TRtfStatus::Unreadable);
  EXPECT_EQ(RtfToText("{\\rtf1 \\bin99999999999999999999999 a}").Status, TRtfStatus::Unreadable);
  // A negative byte count skips nothing, and the text after it is kept.
  EXPECT_EQ(Text("{\\rtf1 \\bin-5 ok}"), "ok");
  EXPECT_EQ(Text("{\\rtf1 \\u99999999999999999999 a\\u-99999 b\\uc99999999 \\u65 xyz}"),
            "\xEF\xBF\xBD\xEF\xBF\xBD" "A");
  // A 100-letter control word with a 24-digit parameter is dropped whole, so only the text after
  // it remains.
  EXPECT_EQ(Text("{\\rtf1 \\" + std::string(100, 'q') + "123456789012345678901234 kept}"), "kept");
  EXPECT_EQ(Text("{\\rtf1 trailing\\"), "trailing");
  // The input ends inside a \' escape with a single hex digit; that digit comes out as plain text.
  EXPECT_EQ(Text("{\\rtf1 half\\'4"), "half4");
  // The input is 108 bytes (7 for the header, 100 letters, 1 brace) against a limit of 99, so it
  // is refused as TooLarge.
  EXPECT_EQ(RtfToText("{\\rtf1 " + std::string(100, 'x') + "}", 99).Status, TRtfStatus::TooLarge);
  EXPECT_TRUE(LooksLikeRtf("\xEF\xBB\xBF{\\rtf1}"));
  EXPECT_FALSE(LooksLikeRtf(" {\\rtf1}"));
}

// Reads in binary so line endings reach the comparison unchanged. A file that can't be opened
// gives an empty string.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document saved by an office suite (header, footer, footnote, picture,
// list, table, link, soft hyphen, emoji) against the suite's own text
// export, less list bullets, footnote marks and soft hyphens.
TEST(RtfReader, OfficeSuiteDocumentReadsAsItsTextExport) {
  const std::filesystem::path dir = std::filesystem::path(LYRIVO_FIXTURE_DIR) / "rtf";
  const std::string rtf = Read(dir / "office.rtf");
  // Guards against a missing fixture, which would otherwise turn the comparison below into a check
  // of two empty strings.
  ASSERT_FALSE(rtf.empty());
  // Trailing CR and LF are trimmed from the export, and trailing LF from the reader's text, so
  // that only the body is compared.
  std::string expected = Read(dir / "office.txt");
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  std::string text = Text(rtf);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace lyrivo

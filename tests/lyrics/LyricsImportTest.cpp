/*
 * Checks that lyric files become lines of text. ImportLyricsBytes takes a file name and raw bytes,
 * reads them as text or RTF depending on the extension and content, and returns a status together
 * with the lines; ImportLyricsFile does the same from disk. The tables fix the expected handling
 * of encodings, line ends, blank lines, tabs, apostrophes, size bounds and NUL bytes, and the
 * exact messages in both languages. The export tests write a song with LyricsFileText or
 * SaveLyricsFile, read it back, feed it to SaveEditorText and expect every syllable back; a
 * failing write must leave the old file untouched.
 */
#include "lyrics/LyricsImport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "song/TimeMap.h"
#include "support/RecordingHooks.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

using Lines = std::vector<std::string>;

// Writes each UTF-16 code unit as two bytes in the chosen order, after an optional byte order
// mark. A character outside the BMP arrives as a surrogate pair in the u16 literal, so it yields
// four bytes. Passing mark as false lets the tests check detection without a mark.
std::string Utf16(std::u16string_view text, bool bigEndian, bool mark = true) {
  std::string out = !mark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    // For U+2019, hi is 0x20 and lo is 0x19; little endian writes lo first.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

// One table row: a trace name, the file name whose extension steers text or RTF reading, the raw
// bytes, and the lines expected on success.
struct ImportCase {
  const char* name;
  std::string file;
  std::string bytes;
  Lines expected;
};

// Every row must import as Ok. Results are UTF-8, and any of CR, LF or CRLF ends a line. Leading
// and trailing blank lines go, and whitespace-only lines count as blank, so a run of them shrinks
// to one empty line. Tabs pad to the next multiple of eight columns, so "1234567\ty" gets one
// space. A trailing NUL pad is tolerated.
TEST(LyricsImport, TextFilesTable) {
  const ImportCase cases[] = {
      {"UTF-8", "a.txt", "Title\nArtist\nGr\xC3\xBC\xC3\x9F " "dich", {"Title", "Artist", "Gr\xC3\xBC\xC3\x9F dich"}},
      {"UTF-8 with BOM", "a.txt", "\xEF\xBB\xBFOne\nTwo", {"One", "Two"}},
      {"UTF-16 LE", "a.txt", Utf16(u"It\u2019s \u00E9t\u00E9\r\n\U0001F3B5", false), {"It's \xC3\xA9t\xC3\xA9", "\xF0\x9F\x8E\xB5"}},
      {"UTF-16 BE", "a.txt", Utf16(u"Caf\u00E9\nx", true), {"Caf\xC3\xA9", "x"}},
      {"0/1 byte before a UTF-16 LE mark", "a.txt", "\x01" + Utf16(u"don\u2019t \u00FC", false), {"don't \xC3\xBC"}},
      {"Windows-1252", "a.txt", "Gr\xFC\xDF\n\x93hi\x94 it\x92s", {"Gr\xC3\xBC\xC3\x9F", "\xE2\x80\x9Chi\xE2\x80\x9D it's"}},
      {"CR, LF and CRLF", "a.txt", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"blank runs and blank ends", "a.txt", "\n  \n a\n\n \n\nb\n\n\n", {" a", "", "b"}},
      {"tabs stop every eight characters", "a.txt", "\tx\n1234567\ty", {"        x", "1234567 y"}},
      {"apostrophes", "a.txt", "a\xC2\xB4" "b`c\xE2\x80\x9A" "d\xE2\x80\x98" "e\xE2\x80\x99", {"a'b'c'd'e'"}},
      {"upper-case .TXT is text, even with RTF inside", "A.TXT", "{\\rtf1 x}", {"{\\rtf1 x}"}},
      {"any other extension is read as RTF", "a.Rtf", "{\\rtf1\\ansi {\\b bold}\\par line}", {"bold", "line"}},
      {"RTF chosen as text without RTF content", "a.doc", "plain\ntext", {"plain", "text"}},
      {"UTF-16 LE without a mark", "a.txt", Utf16(u"Gr\u00FC\u00DF\r\nIt\u2019s \u20AC5", false, false),
       {"Gr\xC3\xBC\xC3\x9F", "It's \xE2\x82\xAC" "5"}},
      {"UTF-16 BE without a mark", "a.txt", Utf16(u"Caf\u00E9\nx", true, false), {"Caf\xC3\xA9", "x"}},
      {"UTF-16 without a mark, RTF inside", "a.rtf", Utf16(u"{\\rtf1 A\\par B}", false, false), {"{\\rtf1 A\\par B}"}},
      {"8-bit text padded with a NUL", "a.txt", std::string("Hello\0", 6), {"Hello"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ImportLyricsBytes(c.file, c.bytes);
    ASSERT_EQ(r.Status, TImportStatus::Ok);
    EXPECT_EQ(r.Lines, c.expected);
  }
}

// A file with nothing but a mark and whitespace is Empty, and so is an RTF whose only group is a
// destination. Raw size over kMaxImportFileBytes, or RTF text just over 1 MiB, is TooLarge. A
// \bin99 with only a few bytes after it, 200000 unclosed braces and a missing path are each
// Unreadable.
TEST(LyricsImport, EmptyLargeAndUnreadableFiles) {
  for (const char* bytes : {"", " \r\n \t\n", "\xEF\xBB\xBF\n\n"})
    EXPECT_EQ(ImportLyricsBytes("a.txt", bytes).Status, TImportStatus::Empty) << bytes;
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 {\\*\\generator x}\\par }").Status, TImportStatus::Empty);
  EXPECT_EQ(ImportLyricsBytes("a.txt", std::string(kMaxImportFileBytes + 1, 'x')).Status, TImportStatus::TooLarge);
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 " + std::string((1u << 20) + 1, 'x') + "}").Status,
            TImportStatus::TooLarge);
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 \\bin99 x}").Status, TImportStatus::Unreadable);
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 " + std::string(200000, '{') + "x").Status,
            TImportStatus::Unreadable);
  EXPECT_EQ(ImportLyricsFile("/nonexistent/lyrics.txt").Status, TImportStatus::Unreadable);

  // The messages quote the path and break the line with a bare CR; true selects the German text.
  EXPECT_EQ(EmptyFileMessage("/x/a.txt", false), "The file \"/x/a.txt\"\ris empty - converting aborted!");
  EXPECT_EQ(EmptyFileMessage("/x/a.txt", true), "Die Datei \"/x/a.txt\"\rist leer - Vorgang wird abgebrochen!");
  EXPECT_EQ(UnreadableTextFileMessage("/x/a.rtf", false), "The text file cannot be read:\r/x/a.rtf");
  EXPECT_EQ(UnreadableTextFileMessage("/x/a.rtf", true), "Die Textdatei kann nicht gelesen werden:\r/x/a.rtf");

  // A real file with an upper-case .TXT name goes through ImportLyricsFile; its final newline adds
  // no empty line.
  test::TempDir dir;
  const auto path = dir.Write("Lied.TXT", "Titel\nInterpret\nla la\n");
  const auto r = ImportLyricsFile(path.string());
  ASSERT_EQ(r.Status, TImportStatus::Ok);
  EXPECT_EQ(r.Lines, (Lines{"Titel", "Interpret", "la la"}));
}

// The bound comes from kMaxEditorTextBytes and is applied after blank thinning and tab expansion,
// with one byte counted per line end. Worked case: "T\nA\n" plus bound-5 x's gives 1+1+(bound-5)
// characters plus three line ends, exactly the bound, so Ok; one more x is TooLarge. bound/8 tabs
// expand to bound columns before the "a".
TEST(LyricsImport, TextsTheEditorWouldRefuseAreTooLarge) {
  const std::size_t bound = kMaxEditorTextBytes;
  struct Case {
    const char* name;
    std::string bytes;
    TImportStatus expected;
  };
  const Case cases[] = {
      {"one line of 5 MB", std::string(5u << 20, 'a'), TImportStatus::TooLarge},
      {"lines and their ends at the bound", "T\nA\n" + std::string(bound - 5, 'x'), TImportStatus::Ok},
      {"one byte more", "T\nA\n" + std::string(bound - 4, 'x'), TImportStatus::TooLarge},
      {"blank runs the editor thins away", std::string(2 * bound, '\n') + "a", TImportStatus::Ok},
      {"TABs that grow past the bound", std::string(bound / 8, '\t') + "a", TImportStatus::TooLarge},
      {"RTF text of 5 MB", "{\\rtf1 " + std::string(5u << 20, 'a') + "}", TImportStatus::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Case names starting with R are read with an RTF extension.
    const auto r = ImportLyricsBytes(c.name[0] == 'R' ? "a.rtf" : "a.txt", c.bytes);
    EXPECT_EQ(r.Status, c.expected);
    // Lines are filled exactly when the status is Ok.
    EXPECT_EQ(r.Lines.empty(), r.Status != TImportStatus::Ok);
  }
}

// A NUL inside the content gives HoldsNul and no lines: raw in 8-bit or UTF-8, as U+0000 in UTF-16
// with or without a mark, or produced by an RTF escape. Unlike the single trailing pad accepted
// above, these NULs sit between characters.
TEST(LyricsImport, TextsHoldingNulBytesAreRefused) {
  using namespace std::string_literals;
  const std::pair<const char*, std::string> cases[] = {
      {"8-bit text", "Title\nArtist\nla\0la\n"s},
      {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F\0dich"s},
      {"UTF-8 with a mark", "\xEF\xBB\xBFla\0la"s},
      {"UTF-16 with a mark and U+0000", Utf16(u"la\0la"s, false)},
      {"UTF-16 without a mark and U+0000", Utf16(u"la\0la"s, false, false)},
      {"NULs on every other byte with control characters", Utf16(u"ab\x01\x02\x03", false, false)},
      {"NULs on both sides, half each", "a\0b\0\0c\0d"s},
      {"RTF with \\'00", "{\\rtf1 la\\'00la}"s},
      {"RTF with \\u0", "{\\rtf1 la\\u0 la}"s},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const auto r = ImportLyricsBytes(name[0] == 'R' ? "a.rtf" : "a.txt", bytes);
    EXPECT_EQ(r.Status, TImportStatus::HoldsNul);
    EXPECT_TRUE(r.Lines.empty());
  }
  EXPECT_EQ(NulBytesMessage("/x/a.txt", false),
            "The file \"/x/a.txt\"\rcontains zero bytes and is not a text file - converting aborted!");
  EXPECT_EQ(NulBytesMessage("/x/a.txt", true),
            "Die Datei \"/x/a.txt\"\renth\xC3\xA4lt Null-Bytes und ist keine Textdatei - Vorgang wird abgebrochen!");
}

// Title and artist lines, syllables of words and a blank line.
void MakeSong(TSongStore& song) {
  song.SourceTimeBase = 480;
  song.MaxSongPosition = 7680;
  SetTimeZones(song);
  // Each pair is a syllable text and its tick. "\r" is a line break, so two in a row make a blank
  // line. A hyphen or space inside a title or artist syllable is part of that syllable's text.
  const std::pair<const char*, std::int32_t> entries[] = {
      {"My Song", 108}, {"\r", 112}, {"Art-ist", 116}, {"\r", 120}, {"Hel", 960}, {"lo ", 1440}, {"world", 1920},
      {"\r", 1924}, {"\r", 1928}, {"it's ", 2400}, {"fine", 2880}};
  song.HyphenArray.clear();
  for (const auto& [text, pos] : entries) {
    THyphens h;
    h.Text = text;
    h.SongPosition = pos;
    song.HyphenArray.push_back(h);
  }
  // The count covers only the real entries; the default entry pushed next lies past it.
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  song.HyphenArray.emplace_back();
}

// The export marks joins inside a word with '-', a hyphen inside a syllable with '=', a space
// inside a syllable with '_', and the double break with an empty line. Importing the saved file
// and saving it into a fresh copy of the song must restore each text and tick.
TEST(LyricsExport, ExportLoadAndOkGiveTheSameSyllables) {
  TSongStore song;
  MakeSong(song);
  const std::string text = LyricsFileText(song);
  EXPECT_EQ(text, "My_Song\nArt=ist\nHel-lo world\n\nit's fine\n");

  test::TempDir dir;
  const std::string path = (dir.Path() / "song.txt").string();
  ASSERT_TRUE(SaveLyricsFile(song, path).Ok());
  const auto imported = ImportLyricsFile(path);
  ASSERT_EQ(imported.Status, TImportStatus::Ok);

  TSongStore again;
  MakeSong(again);
  test::RecordingHooks hooks;
  TEditSaveInput in;
  in.Lines = imported.Lines;
  ASSERT_TRUE(SaveEditorText(again, hooks, in).Ok());
  ASSERT_EQ(again.HyphenArrayElements, song.HyphenArrayElements);
  for (std::size_t i = 0; i < static_cast<std::size_t>(song.HyphenArrayElements); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(again.HyphenArray[i].Text, song.HyphenArray[i].Text);
    EXPECT_EQ(again.HyphenArray[i].SongPosition, song.HyphenArray[i].SongPosition);
  }
}

// Every write fails with errno set to ENOSPC, as on a full disk.
class FailingWrite : public IFileOps {
 public:
  ssize_t Write(int, const void*, std::size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

// The save must fail, the old bytes must remain, and the directory must hold only that one file
// afterwards, so nothing else the save wrote is left behind.
TEST(LyricsExport, AFailedWriteLeavesTheOldFile) {
  TSongStore song;
  MakeSong(song);
  test::TempDir dir;
  const auto path = dir.Write("song.txt", "old lyrics\n");
  FailingWrite ops;
  EXPECT_FALSE(SaveLyricsFile(song, path.string(), ops).Ok());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old lyrics\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
}  // namespace lyrivo

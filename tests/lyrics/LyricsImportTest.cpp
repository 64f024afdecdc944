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

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

struct ImportCase {
  const char* name;
  std::string file;
  std::string bytes;
  Lines expected;
};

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ImportLyricsBytes(c.file, c.bytes);
    ASSERT_EQ(r.Status, TImportStatus::Ok);
    EXPECT_EQ(r.Lines, c.expected);
  }
}

TEST(LyricsImport, EmptyLargeAndUnreadableFiles) {
  for (const char* bytes : {"", " \r\n \t\n", "\xEF\xBB\xBF\n\n"})
    EXPECT_EQ(ImportLyricsBytes("a.txt", bytes).Status, TImportStatus::Empty) << bytes;
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 {\\*\\generator x}\\par }").Status, TImportStatus::Empty);
  EXPECT_EQ(ImportLyricsBytes("a.txt", std::string(kMaxImportFileBytes + 1, 'x')).Status, TImportStatus::TooLarge);
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 " + std::string((1u << 20) + 1, 'x') + "}").Status,
            TImportStatus::TooLarge);
  EXPECT_EQ(ImportLyricsBytes("a.rtf", "{\\rtf1 \\bin99 x}").Status, TImportStatus::Unreadable);
  EXPECT_EQ(ImportLyricsFile("/nonexistent/lyrics.txt").Status, TImportStatus::Unreadable);

  EXPECT_EQ(EmptyFileMessage("/x/a.txt", false), "The file \"/x/a.txt\"\ris empty - converting aborted!");
  EXPECT_EQ(EmptyFileMessage("/x/a.txt", true), "Die Datei \"/x/a.txt\"\rist leer - Vorgang wird abgebrochen!");

  test::TempDir dir;
  const auto path = dir.Write("Lied.TXT", "Titel\nInterpret\nla la\n");
  const auto r = ImportLyricsFile(path.string());
  ASSERT_EQ(r.Status, TImportStatus::Ok);
  EXPECT_EQ(r.Lines, (Lines{"Titel", "Interpret", "la la"}));
}

// Title and artist lines, syllables of words and a blank line.
void MakeSong(TSongStore& song) {
  song.SourceTimeBase = 480;
  song.MaxSongPosition = 7680;
  SetTimeZones(song);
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
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  song.HyphenArray.emplace_back();
}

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

class FailingWrite : public IFileOps {
 public:
  ssize_t Write(int, const void*, std::size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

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

/*
 * Tests the XF information header, which is stored as a common text and a language text.
 * XFInfoFieldsOfSong reads the song's parsed header into editable fields, and ApplyXFInfoHeader
 * builds both texts from edited fields and writes them into the song and its events.
 * XFInfoTextAllowed decides which typed texts the file can hold, and XFInfoDate formats the date.
 * The last test opens a file, applies new fields and saves in both formats. It then reads the
 * result back with mido in a Python process and with OpenSong.
 */
#include "app/XFInfoHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "song/Cp1252.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/RunCommand.h"

namespace lyrivo {
namespace {

using test::SmfBuilder;
using test::SmfTrack;

// Stores both parsed blocks and returns the song, so a case can build and read it in one
// expression.
TSongStore& WithHeader(TSongStore& song, TXF_IHDCommonData common, TXF_IHDLangData lang) {
  song.XF_IHDCommonData = std::move(common);
  song.XF_IHDLangData = std::move(lang);
  return song;
}

// A person field shows the language value unless that value is empty or "-", and then shows the
// common value. A resulting "-" is shown as empty, while the song name keeps its stored "-".
TEST(XFInfoHeaderTest, OpeningFillTakesTheLanguageBlockElseTheCommonOne) {
  struct Case {
    const char* Name;
    std::string Language, Common, Shown;
  } cases[] = {
      {"language name", "Lang", "Common", "Lang"},
      {"language dash, common name", "-", "Common", "Common"},
      {"language empty, common name", "", "Common", "Common"},
      {"both dash", "-", "-", ""},
      {"language dash, common empty", "-", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSongStore song;
    TXF_IHDCommonData common;
    common.Composer = common.Lyricist = common.Arranger = common.Performer = common.Programmer =
        c.Common;
    TXF_IHDLangData lang;
    lang.SongName = "-";
    lang.Composer = lang.Lyricist = lang.Arranger = lang.Performer = lang.Programmer = c.Language;
    const TXFInfoFields f = XFInfoFieldsOfSong(WithHeader(song, common, lang));
    EXPECT_EQ(f.SongName, "-");  // a stored "-" shows as it is
    for (const std::string* field :
         {&f.Composer, &f.Lyricist, &f.Arranger, &f.Performer, &f.Programmer})
      EXPECT_EQ(*field, c.Shown);
  }
}

// Empty fields become "-" in both texts, and the common text gets the given date with DE and no.
// The stored texts are cp1252, where ü is byte 0xFC, while the parsed data keeps UTF-8. The
// existing events get the new text, and DLength is set to its byte count.
TEST(XFInfoHeaderTest, OnlyAComposerGivesTheTwoTexts) {
  TSongStore song;
  TypMidiEvent common, lang;
  common.Meta = "XFhd:old";
  lang.Meta = "XFln:old";
  song.XF_IHDCommonEvent = &common;
  song.XF_IHDLangEvent = &lang;
  TXFInfoFields f;
  f.SongName = "Song";
  f.Composer = "Müller";
  ApplyXFInfoHeader(song, f, "2026.12.12");
  EXPECT_EQ(song.XF_IHDCommonAStr, "XFhd:2026.12.12:DE:-:-:-:no:M\xFCller:-:-:-:-:-");
  EXPECT_EQ(song.XF_IHDLangAStr, "XFln:L1:Song:M\xFCller:-:-:-:-");
  EXPECT_EQ(common.Meta, song.XF_IHDCommonAStr);
  EXPECT_EQ(common.DLength, static_cast<std::int32_t>(common.Meta.size()));
  EXPECT_EQ(lang.Meta, song.XF_IHDLangAStr);
  EXPECT_EQ(song.XF_IHDLangData.Composer, "Müller");
  EXPECT_EQ(song.XF_IHDCommonData.Keyword, "-");
  // Both events are locals, so the song's pointers to them are cleared before the scope ends.
  song.XF_IHDCommonEvent = song.XF_IHDLangEvent = nullptr;
}

TEST(XFInfoHeaderTest, EmptyFieldsBecomeDashes) {
  TSongStore song;
  ApplyXFInfoHeader(song, {}, "2026/01/02");
  EXPECT_EQ(song.XF_IHDCommonAStr, "XFhd:2026/01/02:DE:-:-:-:no:-:-:-:-:-:-");
  EXPECT_EQ(song.XF_IHDLangAStr, "XFln:L1:-:-:-:-:-:-");
}

// A text is allowed if every character has a cp1252 byte and there is no colon, CR or LF, because
// colons separate the header fields. € and Œ have cp1252 bytes; ř and the emoji have none.
TEST(XFInfoHeaderTest, TypedTextsAreRefusedWhereTheFileCouldNotHoldThem) {
  struct Case {
    const char* Text;
    bool Allowed;
  } cases[] = {{"Müller", true}, {"€", true},    {"Œuvre", true}, {"a?b", true}, {"", true},
               {"a:b", false},   {"a\nb", false}, {"a\rb", false}, {"ř", false}, {"😀", false}};
  for (const Case& c : cases) EXPECT_EQ(XFInfoTextAllowed(c.Text), c.Allowed) << c.Text;
}

TEST(XFInfoHeaderTest, DateUsesTheSeparatorWhereItCanStand) {
  EXPECT_EQ(XFInfoDate(2026, 3, 7, "."), "2026.03.07");
  EXPECT_EQ(XFInfoDate(2026, 12, 31, "/"), "2026/12/31");
  // A colon or empty separator is replaced by "/", since a colon would split a header field.
  EXPECT_EQ(XFInfoDate(2026, 12, 31, ":"), "2026/12/31");
  EXPECT_EQ(XFInfoDate(2026, 12, 31, ""), "2026/12/31");
}

// ---- round trip through the writers, read by our reader and by mido

using test::RunCommand;

// Tick and bytes (hex) of every text event beginning with "XFhd" or "XFln".
std::vector<std::string> MidoHeaderTexts(const std::string& path) {
  // The script decodes texts as cp1252 and encodes them back, so the printed hex is the raw file
  // bytes. m.time is summed per track to give absolute ticks.
  const std::string script =
      "import sys, mido\n"
      "for tr in mido.MidiFile(sys.argv[1], charset='cp1252').tracks:\n"
      "    t = 0\n"
      "    for m in tr:\n"
      "        t += m.time\n"
      "        if m.type == 'text' and m.text[:4] in ('XFhd', 'XFln'):\n"
      "            print(t, m.text.encode('cp1252').hex())\n";
  // stderr is merged into the output, so a Python error appears as an unexpected line in the
  // comparison.
  std::istringstream out(RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Lower-case hex of each byte, the same form as Python's bytes.hex().
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An existing header keeps its track and tick, and a song without one gets both texts at tick 0.
// Each case is saved in format 0 and format 1.
TEST(XFInfoHeaderTest, NewTextsSurviveBothWritersInPlaceOrAtTheStart) {
  const std::string common = "XFhd:1999/01/01:JP:-:-:-:no:Old:-:-:-:-:-";
  const std::string lang = "XFln:L1:Old song:Old:-:-:-:-";
  struct Case {
    const char* Name;
    test::Bytes File;
    std::int32_t Tick;  // where the events stand after the save
  } cases[] = {
      {"in track 0",
       SmfBuilder(1, 480)
           .Track(SmfTrack().TrackName(0, "Song").Text(0, common).Text(0, lang).Tempo(0, 500000).End(1920))
           .Track(SmfTrack().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
           .Build(),
       0},
      {"in a later track at a later tick",
       SmfBuilder(1, 480)
           .Track(SmfTrack().Tempo(0, 500000).End(1920))
           .Track(SmfTrack().NoteOn(0, 0, 60, 100).Text(240, common).Text(0, lang).NoteOff(240, 0, 60).End())
           .Build(),
       240},
      {"none", SmfBuilder(1, 480)
                   .Track(SmfTrack().TrackName(0, "Song").Tempo(0, 500000).End(1920))
                   .Track(SmfTrack().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
                   .Build(),
       0},
  };
  test::TempDir dir;
  TVoiceNames voices;
  for (const Case& c : cases) {
    for (int format : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + ", format " + std::to_string(format));
      // The input is rewritten and reopened on every pass, so the format 1 save never sees the
      // edits from the format 0 pass.
      const std::string path =
          dir.Write("song.mid", std::string(c.File.begin(), c.File.end())).string();
      TSongStore song;
      TNullSongHooks hooks;
      ASSERT_TRUE(OpenSong(song, path, voices, hooks).Loaded);
      TXFInfoFields f = XFInfoFieldsOfSong(song);
      f.SongName = "Neu";
      f.Composer = "Müller €";
      ApplyXFInfoHeader(song, f, "2026/12/12");
      const std::string out = dir.File("out.mid").string();
      ASSERT_TRUE(format == 0 ? SaveToFileFormat0(song, out, hooks) : SaveToFileFormat1(song, out, hooks));

      // The € sign is byte 0x80 in cp1252.
      const std::string wantCommon = "XFhd:2026/12/12:DE:-:-:-:no:M\xFCller \x80:-:-:-:-:-";
      const std::string wantLang = "XFln:L1:Neu:M\xFCller \x80:-:-:-:-";
      const std::vector<std::string> want = {std::to_string(c.Tick) + " " + Hex(wantCommon),
                                             std::to_string(c.Tick) + " " + Hex(wantLang)};
      EXPECT_EQ(MidoHeaderTexts(out), want);

      TSongStore again;
      // Reopening must find both events again and decode the composer back to UTF-8.
      ASSERT_TRUE(OpenSong(again, out, voices, hooks).Loaded);
      ASSERT_NE(again.XF_IHDCommonEvent, nullptr);
      ASSERT_NE(again.XF_IHDLangEvent, nullptr);
      EXPECT_EQ(again.XF_IHDCommonEvent->Meta, wantCommon);
      EXPECT_EQ(again.XF_IHDLangEvent->Meta, wantLang);
      EXPECT_EQ(again.XF_IHDLangData.Composer, "Müller €");
    }
  }
}

}  // namespace
}  // namespace lyrivo

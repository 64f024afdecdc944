/*
 * Tests the settings store: the "##," hex form for device names and its lenient decoder, the
 * data-folder paths, the start-up read with its defaults and range checks, and the ini writers.
 * The SettingsFile fixture gives each test a fresh folder with a Settings.ini path. ReadWith
 * writes a [Settings] section and reads it back with "en-GB" as the fallback language and "/docs/"
 * as the documents path. Writers are checked by reading the file text back and by reading values
 * through a store.
 */
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace lyrivo {
namespace {

using test::TempDir;

// ---- device-name form --------------------------------------------------------

TEST(DeviceNameForm, EncodesOnlyNamesThatNeedIt) {
  struct Case {
    std::string name;
    std::string stored;
  };
  // Plain names are stored as given. These cases show names with a control character, non-ASCII
  // text or an encoded-looking start turning into "##," plus two-digit hex bytes of UTF-16 code
  // units, low byte first, so "A\t" becomes 41,00 and then 09,00.
  const std::vector<Case> cases = {
      {"IAC Driver Bus 1", "IAC Driver Bus 1"},
      {"", ""},
      {"A\t", "##,41,00,09,00"},
      {"\xC3\x9C\x01", "##,DC,00,01,00"},                 // U+00DC, then code 1
      {"\x1F\xF0\x9F\x8E\xB9", "##,1F,00,3C,D8,B9,DF"},  // a surrogate pair
      // A plain name that looks encoded would be decoded on the next start.
      {"##,41", "##,23,00,23,00,2C,00,34,00,31,00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDeviceName(c.name), c.stored) << c.name;
    // Only encoded forms are decoded back; a plain stored name is used as it stands.
    if (c.stored.starts_with("##,")) {
      EXPECT_EQ(DecodeHexByteList(c.stored), c.name) << c.name;
    }
  }
}

TEST(DeviceNameForm, DecodesLooseAndDamagedLists) {
  struct Case {
    std::string stored;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"##,41,00", "A"},
      {"##,41,0", "A"},         // a single digit gets its leading 0
      {"##,4100", "A"},         // longer groups are read in pairs
      {"##,41000,0", std::string("A\0", 2)},  // the odd digit left over is padded
      {"##,41,,00,", "A"},      // empty items are dropped
      {"##,c4,00", "\xC3\x84"},  // lower-case digits
      {"##,41,00,42", "A"},     // an odd byte at the end is dropped
      {"##,00,D8,41,00", "\xEF\xBF\xBD" "A"},  // an unpaired surrogate
      {"##,", ""},
      {"##", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeHexByteList(c.stored), c.name) << c.stored;
  }
  // Junk yields something, never a crash or a read past the text.
  for (const std::string junk : {"##,zz,!!", "##,\xFF\xFE,\x80", "##,,,,", "##,G"}) {
    (void)DecodeHexByteList(junk);
  }
}

TEST(DeviceNameForm, HexPairToByte) {
  // At most the first two characters count. A single digit is its own value, empty text gives 0,
  // and anything after the pair is ignored.
  const std::vector<std::pair<std::string, int>> cases = {
      {"41", 0x41}, {"00", 0}, {"FF", 255}, {"ff", 255}, {"0a", 10}, {"A0", 160},
      {"9", 9},     {"", 0},   {"41junk", 0x41},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(HexPairToByte(text), value) << text;
}

// ---- paths -------------------------------------------------------------------

TEST(SettingsPaths, BuildsTheDataFolderAndFallsBackToHome) {
  // A trailing slash is added only when it is missing.
  EXPECT_EQ(DocumentsPath("/home/u/Docs"), "/home/u/Docs/");
  EXPECT_EQ(DocumentsPath("/home/u/Docs/"), "/home/u/Docs/");
  // An empty folder gives an empty ini name rather than a bare "Settings.ini".
  EXPECT_EQ(ProductDataPath("/home/u/Docs/"), "/home/u/Docs/Lyrivo 3/");
  EXPECT_EQ(SettingsIniFileName("/home/u/Docs/Lyrivo 3/"), "/home/u/Docs/Lyrivo 3/Settings.ini");
  EXPECT_EQ(SettingsIniFileName(""), "");

  // HOME is saved and restored so later tests see it unchanged. An empty documents path falls back
  // to $HOME/Documents/, and to "" when HOME is not set.
  const char* old = std::getenv("HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DocumentsPath(""), "/home/someone/Documents/");
  ::unsetenv("HOME");
  EXPECT_EQ(DocumentsPath(""), "");
  if (saved) ::setenv("HOME", saved->c_str(), 1);
}

// ---- start-up read -----------------------------------------------------------

class SettingsFile : public ::testing::Test {
 protected:
  // Each call returns a new store on the same ini path.
  std::string Ini() const { return Dir.File("Settings.ini").string(); }
  TSettingsStore Store() const { return TSettingsStore(Ini()); }
  void Write(const std::string& body) const { Dir.Write("Settings.ini", body); }
  // Prepends the section header, so each case supplies only key lines.
  TSettings ReadWith(const std::string& lines) const {
    Write("[Settings]\n" + lines);
    return Store().ReadStartupSettings("en-GB", "/docs/");
  }
  std::string Text() const { return Dir.Read("Settings.ini"); }

  TempDir Dir;
};

TEST_F(SettingsFile, MissingFileGivesEveryDefault) {
  // Both an ini path with no file behind it and an empty path give the defaults. The locale passed
  // in becomes Lang, and the documents path fills both path defaults.
  for (const std::string& name : {Ini(), std::string()}) {
    const TSettings s = TSettingsStore(name).ReadStartupSettings("de-DE", "/docs/");
    EXPECT_EQ(s.Lang, "de-DE");
    EXPECT_TRUE(s.FontBold);
    EXPECT_EQ(s.FontSize, 16);
    EXPECT_EQ(s.ImportChordsFormLeft, 100);
    EXPECT_EQ(s.ImportChordsFormTop, 50);
    EXPECT_TRUE(s.LastMidifilesList.empty());
    EXPECT_EQ(s.LastMidiPathSource, "/docs/");
    EXPECT_EQ(s.LastTextPath, "/docs/");
    EXPECT_EQ(s.MainFormHeight, 480);
    EXPECT_EQ(s.MainFormWidth, 640);
    EXPECT_EQ(s.PrevCommandMode, 1);
    EXPECT_EQ(s.QuantizeFactor, 1);
    EXPECT_TRUE(s.ShowXFChords);
    EXPECT_EQ(s.ScaleIndex, 1);
    EXPECT_EQ(s.StyleIndex, 11);
    EXPECT_TRUE(s.TitleArtistInText);
    EXPECT_EQ(s.VolumeValue, 100);
    EXPECT_TRUE(s.VSTiEnabled);  // the software synthesizer sounds out of the box
    EXPECT_EQ(s.XFChordsFormLeft, 100);
    EXPECT_EQ(s.XFChordsFormTop, 50);
    EXPECT_EQ(s.ChordTextArrayElm, 5);
    EXPECT_EQ(s.ChordTextArray, (std::vector<std::string>{"*", "Instrumental:", "Intro:",
                                                           "Refrain:", "Solo:"}));
    EXPECT_EQ(s.InfoTextArrayElm, 5);
    EXPECT_EQ(s.InfoTextArray, (std::vector<std::string>{"Bridge:", "Intro:", "Refrain:", "Solo:",
                                                          "Strophe:"}));
  }
  EXPECT_FALSE(std::filesystem::exists(Ini())) << "reading never creates the file";
}

// A stored value outside what the program can use reads as the key's default.
TEST_F(SettingsFile, OutOfRangeValuesReadAsDefault) {
  struct Case {
    std::string line;
    std::function<long long(const TSettings&)> field;
    long long expected;
  };
  // Each lambda widens its field to long long, so one Case type fits every key.
  const auto melody = [](const TSettings& s) { return s.MelodyChannel; };
  const auto speed = [](const TSettings& s) { return s.PlaybackSpeed; };
  const auto quantize = [](const TSettings& s) { return s.QuantizeFactor; };
  const auto scale = [](const TSettings& s) { return s.ScaleIndex; };
  const auto font = [](const TSettings& s) { return s.FontSize; };
  const auto volume = [](const TSettings& s) { return s.VolumeValue; };
  const auto prev = [](const TSettings& s) { return s.PrevCommandMode; };
  const auto chords = [](const TSettings& s) { return s.ChordTextArrayElm; };
  const auto infos = [](const TSettings& s) { return s.InfoTextArrayElm; };
  // By these cases, MelodyChannel takes 0 to 15, PlaybackSpeed up to 5, QuantizeFactor up to 3 but
  // not -2, FontSize 6 to 96, VolumeValue 30 and 130 but not 131, and ChordTextArrayElm up to
  // 1000. A refused value gives the key's default: 0, 0, 1, 16, 100 or 5.
  const std::vector<Case> cases = {
      {"MelodyChannel=15", melody, 15},   {"MelodyChannel=16", melody, 0},
      {"MelodyChannel=-1", melody, 0},    {"MelodyChannel=265", melody, 0},
      {"PlaybackSpeed=5", speed, 5},      {"PlaybackSpeed=6", speed, 0},
      {"QuantizeFactor=3", quantize, 3},  {"QuantizeFactor=4", quantize, 1},
      {"QuantizeFactor=-2", quantize, 1}, {"ScaleIndex=0", scale, 0},
      {"ScaleIndex=4", scale, 1},         {"FontSize=6", font, 6},
      {"FontSize=96", font, 96},          {"FontSize=5", font, 16},
      {"FontSize=400", font, 16},         {"FontSize=-12", font, 16},
      {"VolumeValue=130", volume, 130},   {"VolumeValue=30", volume, 30},
      {"VolumeValue=131", volume, 100},   {"VolumeValue=-1", volume, 100},
      {"PrevCommandMode=0", prev, 0},     {"PrevCommandMode=256", prev, 1},
      {"ChordTextArrayElm=-2", chords, 5}, {"ChordTextArrayElm=1001", chords, 5},
      {"ChordTextArrayElm=1000", chords, 1000}, {"InfoTextArrayElm=-7", infos, 5},
      // Not a 32-bit decimal number at all.
      {"FontSize=abc", font, 16},         {"FontSize=12pt", font, 16},
      {"VolumeValue=4294967396", volume, 100}, {"ScaleIndex=", scale, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field(ReadWith(c.line + "\n")), c.expected) << c.line;
  }
}

TEST_F(SettingsFile, BooleansAreIntegers) {
  struct Case {
    std::string line;
    bool fontBold;
  };
  // Any nonzero number is true. Text is not a number, so even "false" yields the default, which is
  // true.
  const std::vector<Case> cases = {
      {"FontBold=0", false}, {"FontBold=1", true},     {"FontBold=2", true},
      {"FontBold=-1", true}, {"FontBold=true", true},  // not a number: the default
      {"FontBold=false", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWith(c.line + "\n").FontBold, c.fontBold) << c.line;
  EXPECT_TRUE(ReadWith("MP11Chords=7\n").MP11Chords);
}

TEST_F(SettingsFile, SplitsTheRecentFileList) {
  struct Case {
    std::string value;
    std::vector<std::string> entries;
  };
  // The value is split at each tab. An empty value gives no entries and a trailing tab adds none,
  // but two tabs in a row keep an empty entry between them.
  const std::vector<Case> cases = {
      {"/m/a.mid\t/m/b.mid", {"/m/a.mid", "/m/b.mid"}},
      {"", {}},
      {"/m/a.mid", {"/m/a.mid"}},
      {"/m/a.mid\t", {"/m/a.mid"}},
      {"/m/a.mid\t\t/m/b.mid", {"/m/a.mid", "", "/m/b.mid"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWith("LastMidifilesList=" + c.value + "\n").LastMidifilesList, c.entries)
        << c.value;
  }
}

TEST_F(SettingsFile, ReadsWordLists) {
  // A count of 0 gives an empty list rather than the five defaults.
  TSettings s = ReadWith("ChordTextArrayElm=0\n");
  EXPECT_EQ(s.ChordTextArrayElm, 0);
  EXPECT_TRUE(s.ChordTextArray.empty());

  s = ReadWith("ChordTextArrayElm=2\nChordText0=*\nInfoTextArrayElm=1\nInfoText0=Coda:\n");
  // The count sets the list length; ChordText1 is missing, so that entry reads as "".
  EXPECT_EQ(s.ChordTextArray, (std::vector<std::string>{"*", ""}));
  EXPECT_EQ(s.InfoTextArray, (std::vector<std::string>{"Coda:"}));
}

TEST_F(SettingsFile, DecodesTheOutputNameAndFallsBackForLanguage) {
  // A value that starts with "##," is decoded, while "##," later in the text is kept literally. An
  // empty Lang falls back to the locale given to the read.
  TSettings s = ReadWith("MidiOutputDeviceName=##,41,00,09,00\nLang=\n");
  EXPECT_EQ(s.MidiOutputDeviceName, "A\t");
  EXPECT_EQ(s.Lang, "en-GB");
  s = ReadWith("MidiOutputDeviceName=IAC ##,41\nLang=de\n");
  EXPECT_EQ(s.MidiOutputDeviceName, "IAC ##,41");
  EXPECT_EQ(s.Lang, "de");
}

TEST_F(SettingsFile, ReadsFilesWrittenElsewhere) {
  // A byte-order mark, CRLF line ends, a key in other letter case, another
  // section holding the same key.
  Write("\xEF\xBB\xBF[Other]\r\nFontSize=40\r\n[Settings]\r\nfontsize=20\r\nLang=de\r\n");
  // Key lookup ignores letter case and stays inside its section: 20 comes from [Settings], and 40
  // only when [Other] is asked for directly.
  const TSettings s = Store().ReadStartupSettings("en", "/d/");
  EXPECT_EQ(s.FontSize, 20);
  EXPECT_EQ(s.Lang, "de");
  EXPECT_EQ(Store().ReadIntegerFromIniFile("Other", "FontSize", 0), 40);
}

// ---- writers -----------------------------------------------------------------

TEST_F(SettingsFile, FirstWriteCreatesFolderAndFile) {
  // The "Lyrivo 3" folder does not exist yet; the first write creates it along with the file.
  const std::string name = Dir.File("Lyrivo 3/Settings.ini").string();
  const TSettingsStore store(name);
  ASSERT_TRUE(store.WriteIntToIniFile(SettingsSection, "VolumeValue", 120));
  ASSERT_TRUE(store.WriteBoolToIniFile(SettingsSection, "VSTiEnabled", true));
  ASSERT_TRUE(store.WriteBoolToIniFile(SettingsSection, "MP11Chords", false));
  // The file gets one section header, keys in write order, booleans as 1 and 0, and LF line ends.
  EXPECT_EQ(Dir.Read("Lyrivo 3/Settings.ini"),
            "[Settings]\nVolumeValue=120\nVSTiEnabled=1\nMP11Chords=0\n");
}

TEST_F(SettingsFile, WriteReplacesOneKeyAndKeepsTheRest) {
  // The section holds Lang twice, once spelled lang. Counting "ang=" catches both spellings, so
  // exactly one line for the key must remain, while the comment, the other section and other keys
  // are kept.
  Write("; kept\n[Other]\nA=1\n\n[Settings]\nLang=de\nFontSize=20\nlang=en\n");
  ASSERT_TRUE(Store().WriteStrToIniFile(SettingsSection, "Lang", "de"));
  ASSERT_TRUE(Store().WriteStrToIniFile(SettingsSection, "Lang", "en"));
  const std::string text = Text();
  std::size_t langLines = 0;
  for (std::size_t p = text.find("ang="); p != std::string::npos; p = text.find("ang=", p + 1)) {
    ++langLines;
  }
  EXPECT_EQ(langLines, 1u) << text;
  EXPECT_NE(text.find("Lang=en\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FontSize=20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Other]\nA=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; kept"), std::string::npos) << text;

  // Deleting removes the line, so reads give the caller's default. Deleting a key that was never
  // there still reports success.
  ASSERT_TRUE(Store().DeleteFromIniFile(SettingsSection, "FontSize"));
  EXPECT_EQ(Text().find("FontSize"), std::string::npos);
  EXPECT_EQ(Store().ReadIntegerFromIniFile(SettingsSection, "FontSize", 16), 16);
  EXPECT_TRUE(Store().DeleteFromIniFile(SettingsSection, "NeverThere"));

  // Only the settings file is left: no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Settings.ini"});
}

TEST_F(SettingsFile, RefusedWritesLeaveTheFileAlone) {
  Write("[Settings]\nLang=de\n");
  // A line break would start a line of its own, a key the user never set.
  EXPECT_FALSE(Store().WriteStrToIniFile(SettingsSection, "CopyrightString", "x\nVolumeValue=0"));
  // A lone CR is refused too, and neither refusal touches the file.
  EXPECT_FALSE(Store().WriteStrToIniFile(SettingsSection, "CopyrightString", "x\ry"));
  EXPECT_EQ(Text(), "[Settings]\nLang=de\n");

  // No file chosen yet: readers give defaults, writers do nothing.
  const TSettingsStore none;
  EXPECT_FALSE(none.WriteIntToIniFile(SettingsSection, "FontSize", 20));
  EXPECT_EQ(none.ReadIntegerFromIniFile(SettingsSection, "FontSize", 16), 16);
  EXPECT_EQ(none.ReadStringFromIniFile(SettingsSection, "Lang", "x"), "x");

  // A settings path that cannot be read is never replaced by a fresh file.
  std::filesystem::create_directory(Dir.File("Blocked.ini"));
  // A folder at the ini path stands for a settings file that cannot be read.
  const TSettingsStore blocked(Dir.File("Blocked.ini").string());
  EXPECT_FALSE(blocked.WriteIntToIniFile(SettingsSection, "FontSize", 20));
  EXPECT_TRUE(std::filesystem::is_directory(Dir.File("Blocked.ini")));
  EXPECT_EQ(blocked.ReadIntegerFromIniFile(SettingsSection, "FontSize", 16), 16);
}

// Every key goes through its writer and comes back through the start-up read.
TEST_F(SettingsFile, EveryKeyRoundTrips) {
  // The values stress the file format: non-ASCII text, negative positions, an "=" inside a value,
  // text starting with ";" or "#" that must not read as a comment, a tab-separated list, and an
  // encoded device name that the read decodes.
  const TSettingsStore st = Store();
  const auto str = [&](const char* key, const std::string& v) {
    ASSERT_TRUE(st.WriteStrToIniFile(SettingsSection, key, v)) << key;
  };
  const auto num = [&](const char* key, std::int32_t v) {
    ASSERT_TRUE(st.WriteIntToIniFile(SettingsSection, key, v)) << key;
  };
  const auto flag = [&](const char* key, bool v) {
    ASSERT_TRUE(st.WriteBoolToIniFile(SettingsSection, key, v)) << key;
  };
  str("Lang", "de");
  str("CopyrightString", "(c) 2024 Jörg");
  flag("FontBold", false);
  num("FontSize", 22);
  num("ImportChordsFormLeft", -1200);
  num("ImportChordsFormTop", 9000);
  str("LastMidifilesList", "/m/Ä.mid\t/m/b c.mid");
  str("LastMidiPathSource", "/m/");
  str("LastTextPath", "/t/");
  num("MainFormHeight", 700);
  num("MainFormLeft", -5);
  num("MainFormTop", 12);
  num("MainFormWidth", 900);
  num("MelodyChannel", 9);
  flag("MP11Chords", true);
  str("MidiOutputDeviceName", EncodeDeviceName("Port\t2"));
  str("AudioOutDeviceName", "Built-in = Output");
  num("PrevCommandMode", 0);
  num("PlaybackSpeed", 3);
  num("QuantizeFactor", 2);
  flag("ShowXFChords", false);
  num("ScaleIndex", 3);
  num("StyleIndex", 26);
  flag("TitleArtistInText", false);
  flag("UseGermanChords", true);
  num("VolumeValue", 75);
  flag("VSTiEnabled", true);
  num("XFChordsFormHeight", 300);
  num("XFChordsFormLeft", 1);
  num("XFChordsFormTop", 2);
  num("XFChordsFormWidth", 400);
  num("ChordTextArrayElm", 2);
  str("ChordText0", "Bridge:");
  str("ChordText1", "; not a comment");
  num("InfoTextArrayElm", 1);
  str("InfoText0", "#1");
  str("MultiSourcePath", "/batch/");
  num("VSTiFormLeft", 33);
  num("VSTiFormTop", -4);

  // MultiSourcePath, VSTiFormLeft and VSTiFormTop are not checked through this result but through
  // the direct readers further down.
  const TSettings s = st.ReadStartupSettings("en", "/docs/");
  EXPECT_EQ(s.Lang, "de");
  EXPECT_EQ(s.CopyrightString, "(c) 2024 Jörg");
  EXPECT_FALSE(s.FontBold);
  EXPECT_EQ(s.FontSize, 22);
  EXPECT_EQ(s.ImportChordsFormLeft, -1200);
  EXPECT_EQ(s.ImportChordsFormTop, 9000);
  EXPECT_EQ(s.LastMidifilesList, (std::vector<std::string>{"/m/Ä.mid", "/m/b c.mid"}));
  EXPECT_EQ(s.LastMidiPathSource, "/m/");
  EXPECT_EQ(s.LastTextPath, "/t/");
  EXPECT_EQ(s.MainFormHeight, 700);
  EXPECT_EQ(s.MainFormLeft, -5);
  EXPECT_EQ(s.MainFormTop, 12);
  EXPECT_EQ(s.MainFormWidth, 900);
  EXPECT_EQ(s.MelodyChannel, 9);
  EXPECT_TRUE(s.MP11Chords);
  EXPECT_EQ(s.MidiOutputDeviceName, "Port\t2");
  EXPECT_EQ(s.AudioOutDeviceName, "Built-in = Output");
  EXPECT_EQ(s.PrevCommandMode, 0);
  EXPECT_EQ(s.PlaybackSpeed, 3);
  EXPECT_EQ(s.QuantizeFactor, 2);
  EXPECT_FALSE(s.ShowXFChords);
  EXPECT_EQ(s.ScaleIndex, 3);
  EXPECT_EQ(s.StyleIndex, 26);
  EXPECT_FALSE(s.TitleArtistInText);
  EXPECT_TRUE(s.UseGermanChords);
  EXPECT_EQ(s.VolumeValue, 75);
  EXPECT_TRUE(s.VSTiEnabled);
  EXPECT_EQ(s.XFChordsFormHeight, 300);
  EXPECT_EQ(s.XFChordsFormLeft, 1);
  EXPECT_EQ(s.XFChordsFormTop, 2);
  EXPECT_EQ(s.XFChordsFormWidth, 400);
  EXPECT_EQ(s.ChordTextArray, (std::vector<std::string>{"Bridge:", "; not a comment"}));
  EXPECT_EQ(s.InfoTextArray, (std::vector<std::string>{"#1"}));
  EXPECT_EQ(st.ReadStringFromIniFile(SettingsSection, "MultiSourcePath", ""), "/batch/");
  EXPECT_EQ(st.ReadIntegerFromIniFile(SettingsSection, "VSTiFormLeft", 0), 33);
  EXPECT_EQ(st.ReadIntegerFromIniFile(SettingsSection, "VSTiFormTop", 0), -4);
  EXPECT_TRUE(st.ReadBoolFromIniFile(SettingsSection, "VSTiEnabled", false));
}

}  // namespace
}  // namespace lyrivo

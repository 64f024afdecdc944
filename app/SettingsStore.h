// The settings file: one INI file, section "Settings", key=value lines,
// Booleans stored as 1 and 0. Every write is on disk at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrivo {

inline constexpr std::string_view SettingsSection = "Settings";

// The software synthesizer ships with the program, so it is on unless the user
// switched it off: most desktops have no synthesizer on a MIDI port.
inline constexpr bool kVSTiEnabledDefault = true;

// Everything the main window reads at start-up, already decoded. Window
// positions are as stored; fitting them to the screen is the window's job.
struct TSettings {
  std::string Lang;  // language code; the system language when none is stored
  std::string CopyrightString;
  bool FontBold = true;
  std::int32_t FontSize = 16;
  std::int32_t ImportChordsFormLeft = 100;
  std::int32_t ImportChordsFormTop = 50;
  std::vector<std::string> LastMidifilesList;
  std::string LastMidiPathSource;  // DocPath when none is stored
  std::string LastTextPath;        // DocPath when none is stored
  std::int32_t MainFormHeight = 480;
  std::int32_t MainFormLeft = 0;
  std::int32_t MainFormTop = 0;
  std::int32_t MainFormWidth = 640;
  std::uint8_t MelodyChannel = 0;
  bool MP11Chords = false;
  std::string MidiOutputDeviceName;  // decoded
  std::string AudioOutDeviceName;
  std::uint8_t PrevCommandMode = 1;
  std::uint8_t PlaybackSpeed = 0;
  std::uint8_t QuantizeFactor = 1;
  bool ShowXFChords = true;
  std::int32_t ScaleIndex = 1;
  std::int32_t StyleIndex = 11;
  bool TitleArtistInText = true;
  bool UseGermanChords = false;
  std::int32_t VolumeValue = 100;
  bool VSTiEnabled = kVSTiEnabledDefault;
  std::int32_t XFChordsFormHeight = 480;
  std::int32_t XFChordsFormLeft = 100;
  std::int32_t XFChordsFormTop = 50;
  std::int32_t XFChordsFormWidth = 640;
  std::int32_t ChordTextArrayElm = 0;
  std::vector<std::string> ChordTextArray;
  std::int32_t InfoTextArrayElm = 0;
  std::vector<std::string> InfoTextArray;
};

// Reads and writes one settings file. With an empty file name the readers
// give their defaults and the writers do nothing (as before start-up has
// chosen the file).
class TSettingsStore {
 public:
  explicit TSettingsStore(std::string iniFileName = {});

  // A missing file, key or unreadable number gives the default. Booleans are
  // integers: any non-zero value reads true.
  bool ReadBoolFromIniFile(std::string_view section, std::string_view keyName,
                           bool keyDefault) const;
  std::int32_t ReadIntegerFromIniFile(std::string_view section, std::string_view keyName,
                                      std::int32_t keyDefault) const;
  std::string ReadStringFromIniFile(std::string_view section, std::string_view keyName,
                                    std::string_view keyDefault) const;

  // Each write replaces one key and saves the whole file through a temporary
  // file renamed over it. False when nothing was saved: no file name, a file
  // that exists but cannot be read (it is left alone), a value holding a line
  // break (it would split into a line of its own), or a failed save.
  bool WriteBoolToIniFile(std::string_view section, std::string_view keyName, bool keyValue) const;
  bool WriteIntToIniFile(std::string_view section, std::string_view keyName,
                         std::int32_t keyValue) const;
  bool WriteStrToIniFile(std::string_view section, std::string_view keyName,
                         std::string_view keyValue) const;
  bool DeleteFromIniFile(std::string_view section, std::string_view keyName) const;

  // The start-up read in one opening of the file. systemLanguage stands in
  // for an empty "Lang"; docPath is the default of the two folder keys.
  TSettings ReadStartupSettings(std::string_view systemLanguage, std::string_view docPath) const;

 private:
  bool Update(std::string_view section, std::string_view keyName, const std::string* value) const;

  std::string IniFileName_;
};

// The documents folder ("/" appended): the given one, else $HOME/Documents;
// empty when neither is known.
std::string DocumentsPath(std::string_view documentsFolder);
// DocPath + "Lyrivo 3/".
std::string ProductDataPath(std::string_view docPath);
// DataPath + "Settings.ini"; empty for an empty DataPath.
std::string SettingsIniFileName(std::string_view dataPath);

// A device name holding control characters, stored as "##," and the bytes of
// its UTF-16LE form in hexadecimal ("41,00,09,00"); other names stay as they
// are.
std::string EncodeDeviceName(std::string_view name);
// The inverse of EncodeDeviceName for a text that begins with "##,". Junk
// gives arbitrary characters, never a failure.
std::string DecodeHexByteList(std::string_view text);
// Two hexadecimal digits (either case) as a byte; other characters give
// arbitrary values.
std::uint8_t HexPairToByte(std::string_view text);

}  // namespace lyrivo

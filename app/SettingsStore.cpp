/*
 * Keeps the settings in one INI file read and written through SimpleIni. Each single-key read
 * loads the whole file afresh, and each write goes through Update. Update reloads the file,
 * changes one key and saves all of it through SafeSaveFile, refusing to touch a file that exists
 * but cannot be read. ReadStartupSettings loads the file once and reads every start-up key through
 * TStartupReader, which falls back to a default for missing, unparsable or out-of-range values.
 * Device names holding control characters are stored as hexadecimal bytes of their UTF-16LE form
 * and decoded on the next start.
 */
#include "song/Cp1252.h"
#include "app/SettingsStore.h"

// Only the char interface is used, so no wide-character converter is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "song/SafeSave.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// The marker of an encoded device name; DecodeHexByteList skips exactly its three characters.
constexpr std::string_view HexPrefix = "##,";

// Word-list counts above this are damage, not lists anyone keeps.
constexpr std::int32_t MaxWordListCount = 1000;

// Makes an owned copy, needed wherever SimpleIni wants a NUL-terminated string.
std::string S(std::string_view v) { return std::string(v); }

// ---- text conversion -------------------------------------------------------

// Malformed sequences become U+FFFD so that every name has a UTF-16 form.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    std::size_t need = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      need = 1, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      need = 2, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      need = 3, cp = b0 & 0x07u, min = 0x10000;
    } else {
      cp = 0xFFFD;
    }
    if (need > 0) {
      // All continuation bytes must lie inside the text; a lead byte cut off at the end becomes
      // one U+FFFD and consumes only itself.
      bool ok = i + need < s.size();
      for (std::size_t k = 1; ok && k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
          ok = false;
        } else {
          // Six payload bits per continuation byte: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
          cp = (cp << 6) | (b & 0x3Fu);
        }
      }
      // Overlong forms, values past 0x10FFFF and surrogate code points are refused. Only the lead
      // byte is skipped then, so a stray continuation byte that follows becomes its own U+FFFD.
      if (ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    i += len;
    // Code points above the basic plane become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // giving 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}


// A trailing odd byte is dropped; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) {
    // Little-endian: the first byte of each pair is the low half of the unit.
    return static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t v = unit(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // A high surrogate joins a following low one into one code point; a high surrogate at the
        // end or before anything else falls through to U+FFFD.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  }
  return out;
}

// ---- numbers ---------------------------------------------------------------

std::optional<std::int32_t> ParseInt32(std::string_view v) {
  std::int32_t n = 0;
  const char* first = v.data();
  const char* last = v.data() + v.size();
  if (first == last) return std::nullopt;
  // from_chars takes no spaces or plus sign and fails on values beyond 32 bits, and the end check
  // refuses trailing text, so "12abc" and " 5" give no value.
  const auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last) return std::nullopt;
  return n;
}

// ---- the file --------------------------------------------------------------

enum class LoadResult { Loaded, Missing, Unreadable };

void ConfigureIni(CSimpleIniA& ini) {
  ini.SetUnicode(true);  // accepts and drops a UTF-8 byte-order mark
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);  // key=value, exactly
  ini.SetQuotes(false);
}

LoadResult LoadIni(const std::string& fileName, CSimpleIniA& ini) {
  ConfigureIni(ini);
  std::error_code ec;
  // The not-found case is tested before the error code, so a missing file is Missing whatever code
  // status reports.
  const fs::file_status st = fs::status(fileName, ec);
  if (st.type() == fs::file_type::not_found) return LoadResult::Missing;
  // A folder or other non-regular file at the path is Unreadable, which also stops Update from
  // overwriting it.
  if (ec || st.type() != fs::file_type::regular) return LoadResult::Unreadable;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return LoadResult::Unreadable;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return LoadResult::Unreadable;
  // The data is read in binary so that SimpleIni sees the bytes exactly as stored.
  if (ini.LoadData(data.data(), data.size()) < 0) return LoadResult::Unreadable;
  return LoadResult::Loaded;
}

bool SaveSettingsFile(const std::string& fileName, const std::string& data) {
  std::error_code ec;
  const fs::path folder = fs::path(fileName).parent_path();
  // A failure to create the folder is not reported here; the save that follows then fails and
  // returns false.
  if (!folder.empty()) fs::create_directories(folder, ec);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  return SafeSaveFile(fileName, std::span<const std::uint8_t>(bytes, data.size())).Ok();
}

bool HasLineBreak(std::string_view v) { return v.find_first_of("\r\n") != std::string_view::npos; }

// Keys of the start-up read, over one loaded file.
class TStartupReader {
 public:
  explicit TStartupReader(const CSimpleIniA* ini) : Ini(ini) {}

  // With no loaded file every getter returns its default.
  std::string Str(const char* key, std::string_view def) const {
    const char* v = Ini ? Ini->GetValue(Section.c_str(), key, nullptr) : nullptr;
    return v ? std::string(v) : std::string(def);
  }
  std::int32_t Int(const char* key, std::int32_t def) const {
    const char* v = Ini ? Ini->GetValue(Section.c_str(), key, nullptr) : nullptr;
    if (!v) return def;
    return ParseInt32(v).value_or(def);
  }
  // A value outside [lo, hi] reads as the default.
  std::int32_t Ranged(const char* key, std::int32_t def, std::int32_t lo, std::int32_t hi) const {
    const std::int32_t n = Int(key, def);
    // FontSize 100 is outside 6..96 and reads as 16; the stored value is never clamped to the
    // nearest bound.
    return (n < lo || n > hi) ? def : n;
  }
  std::uint8_t Byte(const char* key, std::uint8_t def, std::uint8_t hi) const {
    return static_cast<std::uint8_t>(Ranged(key, def, 0, hi));
  }
  bool Bool(const char* key, bool def) const { return Int(key, def ? 1 : 0) != 0; }

  // A count of -1 (or a damaged one) gives the built-in words.
  std::vector<std::string> Words(const char* countKey, const std::string& itemKey,
                                 std::vector<std::string> defaults, std::int32_t& count) const {
    // The count key decides the length: 3 reads ChordText0..ChordText2, each missing item giving
    // an empty word, and a count above 1000 or below -1 gives the built-in list.
    const std::int32_t n = Ranged(countKey, -1, -1, MaxWordListCount);
    if (n == -1) {
      // The count reported with the built-in words is their size, 5 for both lists read at
      // start-up.
      count = static_cast<std::int32_t>(defaults.size());
      return defaults;
    }
    count = n;
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) words.push_back(Str((itemKey + std::to_string(i)).c_str(), ""));
    return words;
  }

 private:
  const CSimpleIniA* Ini;
  const std::string Section = S(SettingsSection);
};

// The recent-file list is stored with TAB between entries; a trailing TAB
// ends the last entry rather than starting an empty one.
std::vector<std::string> SplitTabList(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // "a\tb\t" gives a and b, "a\t\tb" keeps an empty middle entry, and an empty value gives an
  // empty list.
  while (start < v.size()) {
    const std::size_t tab = v.find('\t', start);
    if (tab == std::string_view::npos) {
      out.emplace_back(v.substr(start));
      break;
    }
    out.emplace_back(v.substr(start, tab - start));
    start = tab + 1;
  }
  return out;
}

}  // namespace

// ---- store -----------------------------------------------------------------

TSettingsStore::TSettingsStore(std::string iniFileName) : IniFileName_(std::move(iniFileName)) {}

bool TSettingsStore::ReadBoolFromIniFile(std::string_view section, std::string_view keyName,
                                         bool keyDefault) const {
  // Goes through the integer reader, so "2" reads true and "yes" gives the default.
  return ReadIntegerFromIniFile(section, keyName, keyDefault ? 1 : 0) != 0;
}

std::int32_t TSettingsStore::ReadIntegerFromIniFile(std::string_view section,
                                                    std::string_view keyName,
                                                    std::int32_t keyDefault) const {
  // Each call opens and parses the whole file again; ReadStartupSettings avoids this for the many
  // keys read at start.
  if (IniFileName_.empty()) return keyDefault;
  CSimpleIniA ini;
  if (LoadIni(IniFileName_, ini) != LoadResult::Loaded) return keyDefault;
  const char* v = ini.GetValue(S(section).c_str(), S(keyName).c_str(), nullptr);
  if (!v) return keyDefault;
  return ParseInt32(v).value_or(keyDefault);
}

std::string TSettingsStore::ReadStringFromIniFile(std::string_view section,
                                                  std::string_view keyName,
                                                  std::string_view keyDefault) const {
  if (IniFileName_.empty()) return S(keyDefault);
  CSimpleIniA ini;
  if (LoadIni(IniFileName_, ini) != LoadResult::Loaded) return S(keyDefault);
  const char* v = ini.GetValue(S(section).c_str(), S(keyName).c_str(), nullptr);
  return v ? std::string(v) : S(keyDefault);
}

bool TSettingsStore::WriteBoolToIniFile(std::string_view section, std::string_view keyName,
                                        bool keyValue) const {
  const std::string v = keyValue ? "1" : "0";
  return Update(section, keyName, &v);
}

bool TSettingsStore::WriteIntToIniFile(std::string_view section, std::string_view keyName,
                                       std::int32_t keyValue) const {
  const std::string v = std::to_string(keyValue);
  return Update(section, keyName, &v);
}

bool TSettingsStore::WriteStrToIniFile(std::string_view section, std::string_view keyName,
                                       std::string_view keyValue) const {
  if (HasLineBreak(keyValue)) return false;
  const std::string v = S(keyValue);
  return Update(section, keyName, &v);
}

bool TSettingsStore::DeleteFromIniFile(std::string_view section, std::string_view keyName) const {
  return Update(section, keyName, nullptr);
}

// A null value deletes the key. A file that is missing is started afresh for a set, since only
// Unreadable stops the write.
bool TSettingsStore::Update(std::string_view section, std::string_view keyName,
                            const std::string* value) const {
  if (IniFileName_.empty() || keyName.empty() || HasLineBreak(keyName) || HasLineBreak(section)) {
    return false;
  }
  CSimpleIniA ini;
  const LoadResult loaded = LoadIni(IniFileName_, ini);
  // Never replace a file we could not read with one that lost its keys.
  if (loaded == LoadResult::Unreadable) return false;
  const std::string sec = S(section);
  const std::string key = S(keyName);
  if (value) {
    if (ini.SetValue(sec.c_str(), key.c_str(), value->c_str()) < 0) return false;
  } else {
    // Deleting from a missing file or a missing key succeeds without saving anything.
    if (loaded == LoadResult::Missing || !ini.GetValue(sec.c_str(), key.c_str(), nullptr)) return true;
    ini.Delete(sec.c_str(), key.c_str(), false);
  }
  std::string data;
  // Saved without a byte-order mark, then written through the temporary-file save.
  if (ini.Save(data, false) < 0) return false;
  return SaveSettingsFile(IniFileName_, data);
}

TSettings TSettingsStore::ReadStartupSettings(std::string_view systemLanguage,
                                              std::string_view docPath) const {
  CSimpleIniA ini;
  const bool loaded = !IniFileName_.empty() && LoadIni(IniFileName_, ini) == LoadResult::Loaded;
  const TStartupReader r(loaded ? &ini : nullptr);

  TSettings s;
  s.Lang = r.Str("Lang", "");
  // An empty stored language counts as none, so the system language is used.
  if (s.Lang.empty()) s.Lang = S(systemLanguage);
  s.CopyrightString = r.Str("CopyrightString", "");
  s.FontBold = r.Bool("FontBold", true);
  s.FontSize = r.Ranged("FontSize", 16, 6, 96);
  s.ImportChordsFormLeft = r.Int("ImportChordsFormLeft", 100);
  s.ImportChordsFormTop = r.Int("ImportChordsFormTop", 50);
  s.LastMidifilesList = SplitTabList(r.Str("LastMidifilesList", ""));
  s.LastMidiPathSource = r.Str("LastMidiPathSource", docPath);
  s.LastTextPath = r.Str("LastTextPath", docPath);
  s.MainFormHeight = r.Int("MainFormHeight", 480);
  s.MainFormLeft = r.Int("MainFormLeft", 0);
  s.MainFormTop = r.Int("MainFormTop", 0);
  s.MainFormWidth = r.Int("MainFormWidth", 640);
  s.MelodyChannel = r.Byte("MelodyChannel", 0, 15);
  s.MP11Chords = r.Bool("MP11Chords", false);
  s.MidiOutputDeviceName = r.Str("MidiOutputDeviceName", "");
  // Only names carrying the prefix are decoded; names stored in plain form are used as they are.
  if (s.MidiOutputDeviceName.starts_with(HexPrefix)) {
    s.MidiOutputDeviceName = DecodeHexByteList(s.MidiOutputDeviceName);
  }
  s.AudioOutDeviceName = r.Str("AudioOutDeviceName", "");
  s.PrevCommandMode = r.Byte("PrevCommandMode", 1, 255);
  s.PlaybackSpeed = r.Byte("PlaybackSpeed", 0, 5);
  s.QuantizeFactor = r.Byte("QuantizeFactor", 1, 3);
  s.ShowXFChords = r.Bool("ShowXFChords", true);
  s.ScaleIndex = r.Ranged("ScaleIndex", 1, 0, 3);
  s.StyleIndex = r.Int("StyleIndex", 11);
  s.TitleArtistInText = r.Bool("TitleArtistInText", true);
  s.UseGermanChords = r.Bool("UseGermanChords", false);
  // The volume slider stores 130 minus its position (0..100).
  s.VolumeValue = r.Ranged("VolumeValue", 100, 0, 130);
  s.VSTiEnabled = r.Bool("VSTiEnabled", kVSTiEnabledDefault);
  s.XFChordsFormHeight = r.Int("XFChordsFormHeight", 480);
  s.XFChordsFormLeft = r.Int("XFChordsFormLeft", 100);
  s.XFChordsFormTop = r.Int("XFChordsFormTop", 50);
  s.XFChordsFormWidth = r.Int("XFChordsFormWidth", 640);
  s.ChordTextArray = r.Words("ChordTextArrayElm", "ChordText",
                             {"*", "Instrumental:", "Intro:", "Refrain:", "Solo:"},
                             s.ChordTextArrayElm);
  s.InfoTextArray = r.Words("InfoTextArrayElm", "InfoText",
                            {"Bridge:", "Intro:", "Refrain:", "Solo:", "Strophe:"},
                            s.InfoTextArrayElm);
  return s;
}

// ---- paths -----------------------------------------------------------------

std::string DocumentsPath(std::string_view documentsFolder) {
  std::string doc = S(documentsFolder);
  if (doc.empty()) {
    const char* home = std::getenv("HOME");
    // Without a folder or a non-empty HOME there is no path, and the callers below pass the empty
    // result on.
    if (!home || !*home) return {};
    doc = std::string(home) + "/Documents";
  }
  // Exactly one slash is added, so "/x" and "/x/" both give "/x/".
  if (doc.back() != '/') doc.push_back('/');
  return doc;
}

std::string ProductDataPath(std::string_view docPath) {
  if (docPath.empty()) return {};
  std::string data = S(docPath);
  if (data.back() != '/') data.push_back('/');
  return data + "Lyrivo 3/";
}

std::string SettingsIniFileName(std::string_view dataPath) {
  if (dataPath.empty()) return {};
  std::string name = S(dataPath);
  if (name.back() != '/') name.push_back('/');
  return name + "Settings.ini";
}

// ---- device names ----------------------------------------------------------

std::string EncodeDeviceName(std::string_view name) {
  bool control = false;
  // Any byte below 32 forces encoding, so a tab in a name does.
  for (const char c : name) control = control || static_cast<unsigned char>(c) < 32;
  // A plain name that happens to begin with the prefix is encoded too, or it
  // would be decoded into something else on the next start.
  if (!control && !name.starts_with(HexPrefix)) return S(name);
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string r;
  for (const char16_t u : Utf8ToUtf16(name)) {
    // Each UTF-16 unit is written low byte first, so U+00E9 becomes E9,00.
    for (const unsigned b : {u & 0xFFu, (u >> 8) & 0xFFu}) {
      if (!r.empty()) r.push_back(',');
      r.push_back(Digits[b >> 4]);
      r.push_back(Digits[b & 0xF]);
    }
  }
  return S(HexPrefix) + r;
}

std::string DecodeHexByteList(std::string_view text) {
  // The first three characters are skipped without checking them; a text of three or fewer
  // characters decodes to an empty string.
  const std::string_view s = text.size() > 3 ? text.substr(3) : std::string_view{};
  std::vector<std::uint8_t> bytes;
  std::size_t start = 0;
  while (start <= s.size()) {
    // Commas, carriage returns and line feeds all separate groups; a trailing comma adds an empty
    // group that adds no byte.
    std::size_t end = s.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = s.size();
    // Groups of more than two digits are read two at a time; a single digit
    // left over gets its leading "0".
    for (std::string_view line = s.substr(start, end - start); !line.empty();) {
      // "4100" is read as 41 and 00, and a lone "5" becomes byte 5.
      const std::size_t take = line.size() == 1 ? 1 : 2;
      bytes.push_back(HexPairToByte(line.substr(0, take)));
      line.remove_prefix(take);
    }
    start = end + 1;
  }
  return Utf16LeToUtf8(bytes);
}

std::uint8_t HexPairToByte(std::string_view text) {
  auto digit = [](char ch) {
    int c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    // After uppercasing, digits map through their ASCII offset and letters through 'A' less ten,
    // so "e9" gives 14 * 16 + 9 = 233.
    return c < 58 ? c - 48 : c - 55;
  };
  // One character is the low digit, as the decoder pads it.
  if (text.empty()) return 0;
  if (text.size() == 1) return static_cast<std::uint8_t>(digit(text[0]) & 0xFF);
  return static_cast<std::uint8_t>((16 * digit(text[0]) + digit(text[1])) & 0xFF);
}

}  // namespace lyrivo

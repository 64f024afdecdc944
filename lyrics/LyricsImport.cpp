/*
 * Turns the bytes of a lyrics file into the lines the editor's plain mode takes, and writes the
 * song's lyrics back out as a text file. ImportLyricsFile checks the size, reads the whole file
 * and hands the bytes to ImportLyricsBytes. That function sends RTF through RtfToText and
 * everything else through DecodeLyricsFile's encoding detection, then splits lines, thins blank
 * lines and expands tabs while keeping within the editor's byte bound. The message functions build
 * the text the window shows for each failing status, and SaveLyricsFile writes the plain editor
 * form through SafeSaveFile.
 */
#include "lyrics/LyricsImport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "lyrics/LyricsEditText.h"
#include "lyrics/RtfReader.h"
#include "song/Cp1252.h"

namespace lyrivo {

namespace {


// Each high surrogate waits for a low one and the two combine, so D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. A lone low surrogate, a high one followed by anything else, or a high
// one at the end each become U+FFFD. An odd last byte is ignored because the loop needs two bytes.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  char32_t high = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Two high surrogates in a row: the first has no partner and is replaced.
      if (high != 0) AppendUtf8(out, 0xFFFD);
      high = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(out, high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
      high = 0;
      continue;
    }
    if (high != 0) AppendUtf8(out, 0xFFFD);
    high = 0;
    AppendUtf8(out, unit);
  }
  if (high != 0) AppendUtf8(out, 0xFFFD);
  return out;
}

// Well-formed UTF-8 only: no overlong forms, surrogates or values past U+10FFFF.
bool IsStrictUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Malformed sequences of a file marked as UTF-8 become U+FFFD.
std::string LenientUtf8(std::string_view s) {
  // Valid input is returned as a plain copy, without the byte-by-byte walk.
  if (IsStrictUtf8(s)) return std::string(s);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length to try. Bytes 0x80 to 0xBF keep length 1 and become U+FFFD
    // below. For "A\xE9B", E9 asks for three bytes, but only two remain, so it becomes U+FFFD and
    // "B" follows unchanged.
    if (c >= 0xC0) len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (len > 1 && i + len <= s.size() && IsStrictUtf8(s.substr(i, len))) {
      out.append(s.substr(i, len));
      i += len;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      AppendUtf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

// UTF-16 without a byte-order mark, as some editors save it: more than half
// of the code units hold a NUL byte on the same side (the high byte of Latin
// text), none is U+0000, and none is a control character but TAB, CR and LF.
// Endianness first, then the text; nullopt when the bytes are no such text.
std::optional<std::string> UnmarkedUtf16(std::string_view bytes) {
  // UTF-16 needs whole code units, so an odd or too short length rules it out.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  const std::size_t units = bytes.size() / 2;
  std::size_t highFirst = 0, highSecond = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return std::nullopt;
    if (bytes[i] == '\0') ++highFirst;
    if (bytes[i + 1] == '\0') ++highSecond;
  }
  bool bigEndian;
  // Little-endian is tried first. For "Hi" stored as 48 00 69 00, both second bytes are zero, so
  // highSecond = 2 > 1.
  if (2 * highSecond > units) {
    bigEndian = false;
  } else if (2 * highFirst > units) {
    bigEndian = true;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto high = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto low = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    // A NUL high byte with a control character below 0x20 means binary data rather than text.
    if (high == 0 && low < 0x20 && low != '\t' && low != '\r' && low != '\n') return std::nullopt;
  }
  return FromUtf16(bytes, bigEndian);
}

// Bytes of 32 and below include spaces, TAB, CR and LF. UTF-8 continuation and lead bytes are all
// 0x80 or above, so no multibyte character is cut.
void TrimTrailingControls(std::string& s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
}

std::string LowerExtension(std::string_view fileName) {
  // The extension keeps its dot, so "Song.TXT" gives ".txt".
  std::string ext = std::filesystem::path(std::string(fileName)).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

}  // namespace

std::string DecodeLyricsFile(std::string_view bytes) {
  // A UTF-16 LE text behind a stray 0 or 1 byte.
  if (bytes.size() >= 3 && (bytes[0] == '\0' || bytes[0] == '\x01') && bytes[1] == '\xFF' && bytes[2] == '\xFE')
    bytes.remove_prefix(1);
  std::string text;
  // UTF-16 without a mark is tested before UTF-8 because NUL bytes are valid UTF-8, so UTF-16
  // Latin text would otherwise pass as UTF-8.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text = LenientUtf8(bytes.substr(3));
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    text = FromUtf16(bytes.substr(2), false);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    text = FromUtf16(bytes.substr(2), true);
  } else if (std::optional<std::string> utf16 = UnmarkedUtf16(bytes)) {
    text = std::move(*utf16);
  } else if (IsStrictUtf8(bytes)) {
    text = std::string(bytes);
  } else {
    text = Cp1252ToUtf8(bytes);
  }
  TrimTrailingControls(text);
  return text;
}

TImportResult ImportLyricsBytes(std::string_view fileName, std::string_view bytes) {
  TImportResult result;
  // The bound is checked before any decoding, so no work is spent on oversized input.
  if (bytes.size() > kMaxImportFileBytes) {
    result.Status = TImportStatus::TooLarge;
    return result;
  }
  std::string text;
  // A ".txt" name forces text decoding even when the content begins like RTF.
  if (LowerExtension(fileName) != ".txt" && LooksLikeRtf(bytes)) {
    TRtfText rtf = RtfToText(bytes);
    if (rtf.Status == TRtfStatus::TooLarge) {
      result.Status = TImportStatus::TooLarge;
      return result;
    }
    // Any other RTF failure keeps the default status, Unreadable.
    if (rtf.Status != TRtfStatus::Ok) return result;
    text = std::move(rtf.Text);
    TrimTrailingControls(text);
  } else {
    text = DecodeLyricsFile(bytes);
  }
  // The check runs on the decoded text, so it catches NULs from any encoding, U+0000 included.
  if (text.find('\0') != std::string::npos) {
    result.Status = TImportStatus::HoldsNul;
    return result;
  }
  // Only CR, LF and CRLF end a line of a file.
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // CRLF counts as one line end, so "a\r\nb" gives "a" and "b". "a\n" gives "a" and "", and the
    // blank line clean-up then drops the trailing empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  // An empty text gives no lines at all and ends up Empty.
  if (!text.empty()) lines.push_back(std::move(line));
  lines = CleanBlankLines(std::move(lines));
  if (lines.empty()) {
    result.Status = TImportStatus::Empty;
    return result;
  }
  // The editor's save refuses more; a memo of megabytes also freezes the window.
  std::size_t editorBytes = 0;
  for (std::string& l : lines) {
    l = ExpandTabs(l, 8);
    // The sum is taken after tab expansion, which can only lengthen a line, and counts one byte
    // per line end, as the editor's save does.
    editorBytes += l.size() + 1;
    if (editorBytes > kMaxEditorTextBytes) {
      result.Status = TImportStatus::TooLarge;
      return result;
    }
  }
  result.Status = TImportStatus::Ok;
  result.Lines = std::move(lines);
  return result;
}

TImportResult ImportLyricsFile(const std::string& fileName) {
  TImportResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileName, ec);
  // A missing or unreadable file keeps the default status, Unreadable.
  if (ec) return result;
  if (size > kMaxImportFileBytes) {
    result.Status = TImportStatus::TooLarge;
    return result;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return result;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A short read also ends as Unreadable, not as a partial import.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return result;
  // The file name goes along because its extension decides whether RTF is tried.
  return ImportLyricsBytes(fileName, bytes);
}

std::string EmptyFileMessage(const std::string& fileName, bool german) {
  // Inside a message, "\r" breaks the line before the rest of the text.
  if (german) return "Die Datei " + Quoted(fileName) + "\rist leer - Vorgang wird abgebrochen!";
  return "The file " + Quoted(fileName) + "\ris empty - converting aborted!";
}

std::string FileTooLargeMessage(const std::string& fileName, bool german) {
  if (german) return "Die Datei " + Quoted(fileName) + "\rist zu gro\xC3\x9F - Vorgang wird abgebrochen!";
  return "The file " + Quoted(fileName) + "\ris too large - converting aborted!";
}

std::string NulBytesMessage(const std::string& fileName, bool german) {
  if (german)
    return "Die Datei " + Quoted(fileName) + "\renth\xC3\xA4lt Null-Bytes und ist keine Textdatei - Vorgang wird abgebrochen!";
  return "The file " + Quoted(fileName) + "\rcontains zero bytes and is not a text file - converting aborted!";
}

std::string UnreadableTextFileMessage(const std::string& fileName, bool german) {
  if (german) return "Die Textdatei kann nicht gelesen werden:\r" + fileName;
  return "The text file cannot be read:\r" + fileName;
}

std::string LyricsFileText(const TSongStore& song) {
  // No caret is needed, so no syllable is named (-1).
  std::string text = BuildPlainEditText(song, -1).Text;
  // Adds a final line end when the text lacks one; an empty text stays empty.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

TSaveResult SaveLyricsFile(const TSongStore& song, const std::string& fileName, IFileOps& ops) {
  const std::string text = LyricsFileText(song);
  // The span views the local text, which lives until SafeSaveFile returns.
  return SafeSaveFile(fileName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), ops);
}

}  // namespace lyrivo

/*
 * Converts between Windows-1252 bytes and UTF-8 without using the locale. Decoding maps each byte
 * to one code point, through the 32-entry table for bytes 0x80–0x9F and by identity elsewhere,
 * then encodes it with AppendUtf8. Encoding decodes UTF-8 by hand, turns malformed sequences,
 * overlong forms and characters outside the code page into '?', and looks the rest up in the same
 * table. Utf8Length counts code points by skipping continuation bytes.
 */
#include "song/Cp1252.h"

#include <array>
#include <cstdint>

namespace lyrivo {
namespace {

// Code points of bytes 0x80-0x9F; the rest equal their byte value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


char EncodeChar(char32_t c) {
  // Below 0x80 and from 0xA0 to 0xFF a character is its own byte: U+00E9 becomes byte 0xE9.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // A linear search; a character found at index i becomes byte 0x80 + i, so each table entry
  // encodes back to the byte it decodes from.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two bytes carry 11 bits: U+00E9 gives 0xC3 (0xC0 | 0x03) and 0xA9 (0x80 | 0x29).
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Each input byte yields at least one output byte, so the input size is a lower bound.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      AppendUtf8(out, kHigh[b - 0x80]);
    } else {
      // Bytes 0xA0–0xFF are code points of the same value and take two UTF-8 bytes each.
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto b = static_cast<std::uint8_t>(utf8[i]);
    char32_t c = 0;
    std::size_t len = 0;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      // A stray continuation byte or an invalid lead byte costs one '?' and one input byte.
      out += '?';
      ++i;
      continue;
    }
    // A truncated sequence, or one with a byte that is not 10xxxxxx, is malformed; only its lead
    // byte is skipped, so the bytes after it are read again as new characters.
    bool ok = i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<std::uint8_t>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // An overlong form would smuggle in a control character such as a line break.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // 0xC0 0x8A decodes to 0x0A, below the 0x80 minimum for two bytes, so the whole sequence
    // becomes a single '?'.
    if (c < kLeast[len]) {
      out += '?';
      i += len;
      continue;
    }
    out += EncodeChar(c);
    i += len;
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (char ch : utf8)
    if ((static_cast<std::uint8_t>(ch) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace lyrivo

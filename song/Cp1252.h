// Windows-1252, the 8-bit text of lyric, text and name events. The program's
// own strings are UTF-8; the conversion never depends on the locale.
#pragma once

#include <string>
#include <string_view>

namespace lyrivo {

// Every byte maps to one character (the five unassigned bytes map to the C1
// control of the same value, so that any byte string survives a round trip).
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters that Windows-1252 cannot hold become "?"; malformed UTF-8 too.
std::string Utf8ToCp1252(std::string_view utf8);

// Appends one code point as UTF-8 (the caller passes a valid one).
void AppendUtf8(std::string& out, char32_t cp);

// Number of characters (code points) in a UTF-8 string.
std::size_t Utf8Length(std::string_view utf8);

}  // namespace lyrivo

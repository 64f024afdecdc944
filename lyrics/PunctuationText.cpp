#include "lyrics/PunctuationText.h"

#include <algorithm>
#include <cstdint>

#include "lyrics/LyricsEditText.h"
#include "song/TimeMap.h"

namespace lyrivo {
namespace {

bool KeptAscii(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view(" #'()*-/:_|").find(c) != std::string_view::npos;
}

// Letters beyond ASCII: Latin-1 letters, Latin Extended A and B, Greek,
// Cyrillic and Latin Extended Additional.
bool KeptLetter(char32_t c) {
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return (c >= 0x100 && c <= 0x24F) || (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) ||
         (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1EFF);
}

}  // namespace

std::string WithoutPunctuation(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (KeptAscii(text[i])) out += text[i];
      ++i;
      continue;
    }
    // One UTF-8 sequence; a broken one is dropped byte by byte.
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = len == 4 ? b & 0x07u : len == 3 ? b & 0x0Fu : b & 0x1Fu;
    bool ok = len > 1 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3Fu);
    }
    if (!ok) {
      ++i;
      continue;
    }
    if (KeptLetter(c)) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::vector<std::string> PunctuationFreeEditLines(const TSongStore& song) {
  const std::int32_t n = std::clamp<std::int32_t>(song.HyphenArrayElements, 0,
                                                  static_cast<std::int32_t>(song.HyphenArray.size()));
  std::vector<std::string> lines;
  if (n == 0) return lines;
  const AHyphens& h = song.HyphenArray;
  TZoneCursor cursor(song);
  auto prefix = [&](std::size_t i) { return SongPositionToMTC(song, h[i].SongPosition, cursor) + " "; };
  const std::string mark(kNewLineMark);
  lines.reserve(static_cast<std::size_t>(n));
  // The save puts the title at 108 whatever its line says.
  const std::size_t second = h.size() > 1 ? 1 : 0;
  lines.push_back(prefix(second) + (h[0].Text == "\r" ? mark : h[0].Text));
  // The last syllable line that keeps text: the save drops emptied ones, so
  // its continuation mark must go before a line break.
  std::size_t lastText = 0;
  for (std::size_t i = 1; i < static_cast<std::size_t>(n); ++i) {
    if (h[i].Text == "\r") {
      if (lastText > 0 && lines[lastText].ends_with('-')) lines[lastText].pop_back();
      lastText = 0;
      lines.push_back(prefix(i) + mark);
      continue;
    }
    std::string kept = EscapeSyllable(WithoutPunctuation(h[i].Text));
    if (!kept.empty() && !kept.ends_with(' ')) kept += '-';
    if (!kept.empty()) lastText = lines.size();
    lines.push_back(prefix(i) + kept);
  }
  return lines;
}

}  // namespace lyrivo

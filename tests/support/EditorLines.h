// The lines that the editor window's memo makes of a text, for callers
// without a text control.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyrivo::test {

// "\r\n", "\r", "\n", U+2028 and U+2029 end a line; a final line end opens no
// empty line.
inline std::vector<std::string> SplitEditorLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::size_t endLength = 0;
    if (c == '\n') {
      endLength = 1;
    } else if (c == '\r') {
      endLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      endLength = 3;
    }
    if (endLength == 0) {
      line += c;
      continue;
    }
    lines.push_back(std::move(line));
    line.clear();
    i += endLength - 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace lyrivo::test

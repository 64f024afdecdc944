/*
 * Applies hyphenation line by line: the first two lines and "_Takt" lines are only trimmed, blank
 * lines become empty, and other lines are split at runs of spaces, each word going through
 * HyphenateTextWord while the spaces between words are copied unchanged.
 */
#include "lyrics/Hyphenation.h"

#include <algorithm>

#include "song/Lyrics.h"

namespace lyrivo {
namespace {

// A line of spaces alone becomes empty.
std::string TrimRight(const std::string& line) {
  const std::size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// prefix marks the end of the leading spaces, which are kept as they are.
std::string HyphenateLine(std::string line, THyphenation& engine, bool removeUnderscores) {
  line = TrimRight(line);
  const std::size_t prefix = line.find_first_not_of(' ');
  if (removeUnderscores) {
    // The "_" ending a line stay: as spaces a second run would trim them.
    const std::size_t end = line.find_last_not_of('_') + 1;
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(prefix), line.begin() + static_cast<std::ptrdiff_t>(end),
                 '_', ' ');
  }
  std::string out = line.substr(0, prefix);
  std::size_t i = prefix;
  while (i < line.size()) {
    // A word runs to the next space or the line's end; the spaces up to the next word are appended
    // verbatim.
    const std::size_t wordEnd = std::min(line.find(' ', i), line.size());
    out += HyphenateTextWord(engine, std::string_view(line).substr(i, wordEnd - i));
    const std::size_t next = std::min(line.find_first_not_of(' ', wordEnd), line.size());
    out.append(line, wordEnd, next - wordEnd);
    i = next;
  }
  return out;
}

}  // namespace

const char* HyphenFileName(THyphenLanguage language) {
  switch (language) {
    case THyphenLanguage::English: return "Lang_eng.hyp";
    case THyphenLanguage::French: return "Lang_fre.hyp";
    case THyphenLanguage::German: return "Lang_ger.hyp";
    case THyphenLanguage::Italian: return "Lang_ita.hyp";
    case THyphenLanguage::Spanish: return "Lang_spa.hyp";
  }
  // A value outside the enum gives an empty name.
  return "";
}

std::vector<std::string> HyphenateLines(const std::vector<std::string>& lines,
                                        THyphenation& engine, bool removeUnderscores) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (isBlankLine(line)) {
      out.emplace_back();
    } else if (n < 2 || line.find("_Takt") != std::string::npos) {
      out.push_back(TrimRight(line));
    } else {
      out.push_back(HyphenateLine(line, engine, removeUnderscores));
    }
  }
  return out;
}

}  // namespace lyrivo

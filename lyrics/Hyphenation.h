// The hyphenation command over the lines of the lyrics editor's plain text:
// the title and artist lines and count-in lines are only trimmed, every word
// of the other lines goes through the hyphenation engine.
#pragma once

#include <string>
#include <vector>

#include "lyrics/Hyphen.h"

namespace lyrivo {

enum class THyphenLanguage { English, French, German, Italian, Spanish };

// "Lang_eng.hyp" and so on, in the application folder.
const char* HyphenFileName(THyphenLanguage language);

// Lines 0 and 1 lose their trailing spaces; a line holding "_Takt" too; a
// blank line becomes empty; any other line keeps its leading spaces, loses
// its trailing ones and has each word hyphenated, the spaces between words
// kept. With removeUnderscores every "_" of such a line but those ending it
// is first a space. A second run over its own result changes nothing.
// The engine must hold a loaded pattern file.
std::vector<std::string> HyphenateLines(const std::vector<std::string>& lines,
                                        THyphenation& engine, bool removeUnderscores);

}  // namespace lyrivo

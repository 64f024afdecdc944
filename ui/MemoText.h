// Lines as the plain text of a memo.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace lyrivo {

// One line break between lines and none after the last, so the memo shows
// exactly these lines.
inline QString MemoText(const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += QChar('\n');
    text += QString::fromStdString(lines[i]);
  }
  return text;
}

}  // namespace lyrivo

/*
 * Decides whether a fetched software list names a newer release than the running one.
 * EvaluateSoftwareList splits the body into lines, checks the header and takes the first product
 * line. It checks that line's version field with IsVersionText and compares it through
 * CompareVersions, which compares dot fields with AllDigits and CompareNumbers.
 */
#include "app/UpdateCheck.h"

#include <algorithm>
#include <vector>

#include "song/Cp1252.h"

namespace lyrivo {

namespace {

// Always yields at least one part: empty text gives one empty part, and a trailing separator gives
// an empty last part, so "3.0." splits into "3", "0" and "".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers of any length, without converting them.
int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // With leading zeros gone, the longer digit string is the larger number, and equal lengths
  // compare by character. For example, "010" against "9" becomes "10" against "9", size 2 over 1,
  // so the result is 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> fa = Split(a, '.'), fb = Split(b, '.');
  for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
    int c = 0;
    if (AllDigits(fa[i]) && AllDigits(fb[i])) {
      c = CompareNumbers(fa[i], fb[i]);
    } else {
      const int r = fa[i].compare(fb[i]);
      c = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (c != 0) return c;
  }
  if (fa.size() == fb.size()) return 0;
  return fa.size() < fb.size() ? -1 : 1;
}

bool IsVersionText(std::string_view v) {
  if (v.empty() || v.size() > 32) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+' || c == '_';
  });
}

TUpdateAnswer EvaluateSoftwareList(std::string_view body, std::string_view versionRoot) {
  TUpdateAnswer answer;
  if (body.empty()) return answer;
  std::vector<std::string_view> lines = Split(body, '\n');
  for (std::string_view& line : lines)
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Without the header it is no list at all (an error page, say).
  if (lines.front().substr(0, kSoftwareListHeader.size()) != kSoftwareListHeader) return answer;
  std::string_view product;
  bool found = false;
  for (std::size_t i = 2; i < lines.size() && !found; ++i) {
    if (lines[i].substr(0, kProductKey.size()) == kProductKey) {
      product = lines[i];
      found = true;
    }
  }
  if (!found) {
    answer.Verdict = TUpdateVerdict::NoUpdate;
    return answer;
  }
  const std::vector<std::string_view> fields = Split(product, '\t');
  // A product line with fewer than four fields, or a version field that fails IsVersionText,
  // leaves the verdict at Error.
  if (fields.size() <= 3 || !IsVersionText(fields[3])) return answer;
  // Plain ASCII by the check above: the Windows-1252 text is the UTF-8 one.
  answer.Version = Cp1252ToUtf8(fields[3]);
  // Newer only when the running version sorts before the listed one, e.g. 3.0.9 against 3.0.10. On
  // NoUpdate the listed version is kept as well.
  answer.Verdict = CompareVersions(versionRoot, answer.Version) < 0 ? TUpdateVerdict::Newer : TUpdateVerdict::NoUpdate;
  return answer;
}

}  // namespace lyrivo

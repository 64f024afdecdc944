// The software list of the update check: a Windows-1252 text whose line 0
// begins "Software-Liste" and whose product line (from line 2 on) begins with
// the product key; its fourth TAB field is the newest version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lyrivo {

inline constexpr std::string_view kSoftwareListHeader = "Software-Liste";
inline constexpr std::string_view kProductKey = "Qx48";
// The most the check reads of a list.
inline constexpr std::int64_t kSoftwareListMaxBytes = 1024 * 1024;

enum class TUpdateVerdict {
  Newer,     // Version names a newer release
  NoUpdate,  // no product line, or no newer version
  Error,     // empty, not a software list, or no usable version field
};

struct TUpdateAnswer {
  TUpdateVerdict Verdict = TUpdateVerdict::Error;
  std::string Version;  // UTF-8; set for Newer and for a listed version
};

// Compares dot-separated versions field by field: fields of digits as
// numbers (3.0.10 after 3.0.9), others by character code; a version that
// runs out first is the older one. Negative, 0 or positive.
int CompareVersions(std::string_view a, std::string_view b);

// 1 to 32 characters of letters, digits and ". - + _".
bool IsVersionText(std::string_view v);

// Evaluates a fetched list against the running version.
TUpdateAnswer EvaluateSoftwareList(std::string_view body, std::string_view versionRoot);

}  // namespace lyrivo

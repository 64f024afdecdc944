// Feeds arbitrary bytes to the update check's list evaluation. Any crash or
// undefined behaviour is a finding, as is a version that escapes its checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const char* root : {"3.0.0", "3.0.10", ""}) {
    const lyrivo::TUpdateAnswer a = lyrivo::EvaluateSoftwareList(body, root);
    if (a.Verdict == lyrivo::TUpdateVerdict::Newer && !lyrivo::IsVersionText(a.Version)) std::abort();
  }
  // The version order must be antisymmetric on any text.
  const std::size_t half = size / 2;
  const int ab = lyrivo::CompareVersions(body.substr(0, half), body.substr(half));
  const int ba = lyrivo::CompareVersions(body.substr(half), body.substr(0, half));
  if ((ab > 0) != (ba < 0) || (ab == 0) != (ba == 0)) std::abort();
  return 0;
}

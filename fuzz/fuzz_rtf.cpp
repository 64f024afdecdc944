// Feeds arbitrary bytes to the RTF reader and to the whole lyrics import, as
// RTF and as text. Any crash, hang or undefined behaviour is a finding, and
// so is text beyond the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lyrics/LyricsImport.h"
#include "lyrics/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const lyrivo::TRtfText rtf = lyrivo::RtfToText(bytes, 4096);
  if (rtf.Status == lyrivo::TRtfStatus::Ok && rtf.Text.size() > 4096) std::abort();
  if (rtf.Status != lyrivo::TRtfStatus::Ok && !rtf.Text.empty()) std::abort();
  for (const char* name : {"lyrics.rtf", "lyrics.txt"}) {
    const lyrivo::TImportResult imported = lyrivo::ImportLyricsBytes(name, bytes);
    if (imported.Status == lyrivo::TImportStatus::Ok && imported.Lines.empty()) std::abort();
  }
  return 0;
}

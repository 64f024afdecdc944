// The text of an RTF document, for lyrics that come as word-processor files.
// A small reader over the raw bytes: groups, control words and the escapes
// that carry characters; everything that is not body text (tables of fonts,
// colours and styles, document info, pictures, objects, headers, footers,
// footnotes, field instructions, list labels, and every "{\*" group) is
// skipped. Formatting is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrivo {

// Nesting deeper than this makes a document unreadable.
inline constexpr int kMaxRtfGroupDepth = 256;
// Most text taken out of one document.
inline constexpr std::size_t kMaxRtfTextBytes = 1u << 20;

enum class TRtfStatus { Ok, Unreadable, TooLarge };

struct TRtfText {
  TRtfStatus Status = TRtfStatus::Ok;
  std::string Text;  // UTF-8; "\n" after every paragraph, line, section, page and table cell
};

// True when the bytes begin (after a UTF-8 byte-order mark) with "{\rtf".
bool LooksLikeRtf(std::string_view bytes);

// Paragraph, line, section, page and cell ends give "\n", \tab a TAB, \~ a
// no-break space; \- is dropped. \'hh is Windows-1252, \uN a signed 16-bit
// code unit (surrogate pairs joined) followed by \ucN fallback characters,
// which are skipped. Text without a closing brace ends where the bytes end.
// Unreadable: nesting beyond kMaxRtfGroupDepth, or a \binN running past the
// end. TooLarge: more than `maxText` bytes of text.
TRtfText RtfToText(std::string_view bytes, std::size_t maxText = kMaxRtfTextBytes);

}  // namespace lyrivo

#include "lyrics/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/Cp1252.h"

namespace lyrivo {

namespace {

// Control words with more letters than this are consumed but compared as empty, so they match no
// known word.
constexpr std::size_t kMaxWordLetters = 32;
constexpr int kMaxFallback = 16;
constexpr char32_t kReplacement = 0xFFFD;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex character, which makes the \' escape that contains it produce nothing.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// All 256 byte translations are built once, on first use, so each text byte costs a table lookup
// instead of a conversion call.
const std::array<std::string, 256>& Cp1252Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    return t;
  }();
  return table;
}


// Destinations that hold no body text although they come without "\*".
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::array<std::string_view, 22> kSkipped = {
      "fonttbl", "colortbl", "stylesheet", "info",    "listtable", "listoverridetable",
      "pict",    "nonshppict", "object",   "footnote", "fldinst",  "listtext",
      "pntext",  "header",   "headerl",   "headerr",  "headerf",  "footer",
      "footerl", "footerr",  "footerf",   "annotation"};
  return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

// Maps the control words for dashes, quotes and the bullet to their code points; the two space
// widths become a plain space. Any other word gives 0, which Word reads as no character.
char32_t NamedCharacter(std::string_view word) {
  struct TNamed {
    std::string_view Word;
    char32_t Cp;
  };
  static constexpr std::array<TNamed, 9> kNamed = {{{"emdash", 0x2014},
                                                    {"endash", 0x2013},
                                                    {"lquote", 0x2018},
                                                    {"rquote", 0x2019},
                                                    {"ldblquote", 0x201C},
                                                    {"rdblquote", 0x201D},
                                                    {"bullet", 0x2022},
                                                    {"emspace", 0x20},
                                                    {"enspace", 0x20}}};
  for (const auto& n : kNamed)
    if (n.Word == word) return n.Cp;
  return 0;
}

class TRtfParser {
 public:
  // groups_ starts with one entry for the level outside any brace, and it never grows beyond the
  // depth limit plus that entry.
  TRtfParser(std::string_view bytes, std::size_t maxText) : b_(bytes), maxText_(maxText) {
    groups_.reserve(kMaxRtfGroupDepth + 1);
    groups_.push_back({});
  }

  // Text is returned only when the status is Ok; Unreadable and TooLarge come back with empty
  // Text.
  TRtfText Run() {
    TRtfText result;
    while (i_ < b_.size() && status_ == TRtfStatus::Ok && !ended_) Step();
    // A high surrogate still pending at the end becomes U+FFFD.
    FlushSurrogate();
    result.Status = status_;
    if (status_ == TRtfStatus::Ok) result.Text = std::move(out_);
    return result;
  }

 private:
  struct TGroup {
    bool Skip = false;
    int Uc = 1;
  };

  TGroup& Group() { return groups_.back(); }

  void Step() {
    const char c = b_[i_];
    if (c == '{') {
      ++i_;
      // groups_.size() - 1 is the number of open braces; with 256 open, the next '{' fails.
      if (static_cast<int>(groups_.size()) - 1 >= kMaxRtfGroupDepth) {
        status_ = TRtfStatus::Unreadable;
        return;
      }
      groups_.push_back(Group());
      // A brace ends any pending fallback characters.
      fallback_ = 0;
      return;
    }
    if (c == '}') {
      ++i_;
      fallback_ = 0;
      // The bottom entry is never popped. Reaching it means the outermost group just closed, or a
      // '}' came before any '{'.
      if (groups_.size() > 1) groups_.pop_back();
      // What follows the document's own group is not part of it.
      if (groups_.size() == 1) ended_ = true;
      return;
    }
    if (c == '\\') {
      ++i_;
      Control();
      return;
    }
    ++i_;
    // Raw line ends and NUL bytes are not text and do not use up fallback characters.
    if (c == '\r' || c == '\n' || c == '\0') return;
    Character(static_cast<unsigned char>(c));
  }

  // A character of the text (a raw byte or \'hh): Windows-1252.
  void Character(unsigned char byte) {
    if (fallback_ > 0) {
      --fallback_;
      return;
    }
    if (Group().Skip) return;
    // A high surrogate not followed by its low half is written as U+FFFD before this character.
    FlushSurrogate();
    Append(Cp1252Table()[byte]);
  }

  void Emit(char32_t cp) {
    if (Group().Skip) return;
    FlushSurrogate();
    std::string s;
    AppendUtf8(s, cp);
    Append(s);
  }

  // The limit is checked after appending, so out_ can pass maxText_ by one character's bytes; Run
  // then returns no text.
  void Append(const std::string& s) {
    out_ += s;
    if (out_.size() > maxText_) status_ = TRtfStatus::TooLarge;
  }

  // Writes straight to out_, without Append's size check, and only when the current group is not
  // skipped.
  void FlushSurrogate() {
    if (high_ == 0) return;
    high_ = 0;
    if (!Group().Skip) {
      std::string s;
      AppendUtf8(s, kReplacement);
      out_ += s;
    }
  }

  void Unicode(std::int64_t n) {
    fallback_ = Group().Uc;
    if (n < 0) n += 65536;
    if (n < 0 || n > 0xFFFF) {
      Emit(kReplacement);
      return;
    }
    const auto unit = static_cast<char32_t>(n);
    // A second high surrogate replaces the first, which is flushed as U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      FlushSurrogate();
      high_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (high_ == 0) {
        Emit(kReplacement);
        return;
      }
      // Example: high 0xD83D and then low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
      high_ = 0;
      Emit(cp);
      return;
    }
    Emit(unit);
  }

  void Control() {
    if (i_ >= b_.size()) return;
    const char d = b_[i_];
    if (IsLetter(d)) {
      Word();
      return;
    }
    ++i_;
    switch (d) {
      case '\'': {
        // A \' without two hex digits consumes only the quote; the bytes after it are read as
        // ordinary text.
        const int hi = i_ < b_.size() ? HexValue(b_[i_]) : -1;
        const int lo = i_ + 1 < b_.size() ? HexValue(b_[i_ + 1]) : -1;
        if (hi < 0 || lo < 0) return;
        i_ += 2;
        // Goes through Character, so an escaped byte counts as one fallback character and is
        // decoded as Windows-1252.
        Character(static_cast<unsigned char>(hi * 16 + lo));
        return;
      }
      case '*':
        // Marks the group that holds \*; nested groups copy the flag when they open.
        Group().Skip = true;
        return;
      case '\\':
      case '{':
      case '}':
        Character(static_cast<unsigned char>(d));
        return;
      case '~':
        Symbol(0xA0);
        return;
      case '_':
        Symbol('-');
        return;
      case '-':
        Symbol(0);  // a soft hyphen is only a place to break
        return;
      case '\r':
      case '\n':
        Symbol('\n');
        return;
      default:
        // Other control symbols produce nothing but still use up one fallback character.
        Symbol(0);
        return;
    }
  }

  // A control symbol counts as one fallback character.
  void Symbol(char32_t cp) {
    if (fallback_ > 0) {
      --fallback_;
      return;
    }
    if (cp != 0) Emit(cp);
  }

  void Word() {
    const std::size_t start = i_;
    while (i_ < b_.size() && IsLetter(b_[i_])) ++i_;
    // Over-long words are read whole and match nothing.
    const std::string_view word =
        i_ - start <= kMaxWordLetters ? b_.substr(start, i_ - start) : std::string_view();
    bool hasParam = false;
    std::int64_t param = 0;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows; otherwise it is left for the next Step.
    if (i_ < b_.size() && b_[i_] == '-' && i_ + 1 < b_.size() && IsDigit(b_[i_ + 1])) {
      negative = true;
      ++i_;
    }
    while (i_ < b_.size() && IsDigit(b_[i_])) {
      hasParam = true;
      // Digits past the tenth are read but change nothing.
      if (param < 10000000000) param = param * 10 + (b_[i_] - '0');
      ++i_;
    }
    if (negative) param = -param;
    if (i_ < b_.size() && b_[i_] == ' ') ++i_;
    if (word.empty()) return;

    if (word == "bin") {
      // \bin skips that many raw bytes; a missing or negative count skips none.
      const std::int64_t skip = std::max<std::int64_t>(param, 0);
      if (static_cast<std::uint64_t>(skip) > b_.size() - i_) {
        status_ = TRtfStatus::Unreadable;
        return;
      }
      i_ += static_cast<std::size_t>(skip);
      return;
    }
    if (word == "u" && hasParam) {
      Unicode(param);
      return;
    }
    if (word == "uc" && hasParam) {
      // Stored in the current group only, so the outer value returns when the group closes.
      Group().Uc = static_cast<int>(std::clamp<std::int64_t>(param, 0, kMaxFallback));
      return;
    }
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "cell") {
      Emit('\n');
      return;
    }
    if (word == "tab") {
      Emit('\t');
      return;
    }
    // Sets Skip on the current group wherever in the group the word appears.
    if (IsSkippedDestination(word)) {
      Group().Skip = true;
      return;
    }
    if (const char32_t named = NamedCharacter(word)) Emit(named);
  }

  std::string_view b_;
  std::size_t maxText_;
  std::size_t i_ = 0;
  std::vector<TGroup> groups_;
  std::string out_;
  TRtfStatus status_ = TRtfStatus::Ok;
  bool ended_ = false;
  int fallback_ = 0;
  char32_t high_ = 0;
};

}  // namespace

bool LooksLikeRtf(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes.substr(0, 5) == "{\\rtf";
}

TRtfText RtfToText(std::string_view bytes, std::size_t maxText) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return TRtfParser(bytes, maxText).Run();
}

}  // namespace lyrivo

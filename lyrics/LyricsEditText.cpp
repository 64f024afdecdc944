#include "lyrics/LyricsEditText.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "song/Cp1252.h"
#include "song/Lyrics.h"
#include "song/TimeMap.h"

namespace lyrivo {

namespace {

const std::string kLineBreak = "\r";

bool IsLineBreak(std::string_view text) { return text == "\r"; }
bool EndsWithSpace(std::string_view text) { return !text.empty() && text.back() == ' '; }

std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ElementCount(const TSongStore& song) {
  return std::clamp<std::int32_t>(song.HyphenArrayElements, 0,
                                  static_cast<std::int32_t>(song.HyphenArray.size()));
}

// UTF-16 units of UTF-8 text (what a Qt string counts).
std::int32_t Utf16Units(std::string_view s) {
  std::int32_t units = 0;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;
    units += u >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Byte offset after the first `count` characters.
std::size_t AfterCharacters(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  while (i < s.size() && count > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return i;
}

void DropTrailingSpaces(std::string& s) {
  while (EndsWithSpace(s)) s.pop_back();
}

// "_" is a space and "=" a hyphen of the syllable's own text.
void Unescape(std::string& s) {
  for (char& c : s) {
    if (c == '_') c = ' ';
    else if (c == '=') c = '-';
  }
}

// What the event will hold: characters Windows-1252 lacks show as "?" now.
std::string AsStored(std::string_view text) { return Cp1252ToUtf8(Utf8ToCp1252(text)); }

void StoreTexts(AHyphens& list) {
  for (THyphens& h : list)
    if (!IsLineBreak(h.Text)) h.Text = AsStored(h.Text);
}

bool ContainsMark(std::string_view line) { return line.find(kNewLineMark) != std::string_view::npos; }

// ---------------------------------------------------------------- plain parse

void AddEntry(AHyphens& list, std::string text) {
  THyphens h;
  h.Text = std::move(text);
  list.push_back(std::move(h));
}

void AddBreak(AHyphens& list) { AddEntry(list, kLineBreak); }

// A plain line into syllables: a "-" between syllables is dropped, the first
// space after a word stays with it, further spaces lead the next syllable.
void SplitSyllables(const std::string& line, AHyphens& list) {
  const std::size_t L = line.size();
  auto at = [&line](std::size_t j) { return line[j - 1]; };  // 1-based
  std::size_t j = 0;
  while (j < L) {
    std::string syllable;
    ++j;
    while (j < L && at(j) == ' ') {
      syllable += ' ';
      ++j;
    }
    syllable += at(j);
    ++j;
    while (j < L && at(j) != ' ' && at(j) != '-') {
      syllable += at(j);
      ++j;
    }
    if (j < L && at(j) == ' ') syllable += ' ';
    if (j == L) syllable += at(j);
    Unescape(syllable);
    AddEntry(list, std::move(syllable));
  }
}

AHyphens BuildPlainList(const std::vector<std::string>& lines) {
  AHyphens list;
  list.reserve(lines.size() * 4 + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i < 2) {
      if (!isBlankLine(line)) {
        DropTrailingSpaces(line);
        Unescape(line);
        AddEntry(list, std::move(line));
      }
      AddBreak(list);
      continue;
    }
    if (isBlankLine(line)) {
      AddBreak(list);
      continue;
    }
    DropTrailingSpaces(line);
    while (line.rfind("----", 0) == 0) {
      const auto space = line.find(' ');
      std::string token = line.substr(0, space);
      if (line != "----") token += ' ';
      AddEntry(list, std::move(token));
      const auto dashes = line.find_first_not_of('-');
      line.erase(0, dashes == std::string::npos ? line.size() : dashes);
      const auto spaces = line.find_first_not_of(' ');
      line.erase(0, spaces == std::string::npos ? line.size() : spaces);
    }
    SplitSyllables(line, list);
    if (i + 1 < lines.size()) AddBreak(list);
  }
  return list;
}

// The old syllables as the editor showed them and gives them back: empty
// entries, trailing line breaks and line breaks beyond two in a row are gone;
// "_" reads as a space, "=" as "-", a line's last syllable has no trailing
// spaces.
struct TShownEntry {
  std::string Text;
  std::int64_t Position;
};

std::vector<TShownEntry> ShownOldList(const TSongStore& song) {
  const std::int32_t m = ElementCount(song);
  std::vector<TShownEntry> old;
  old.reserve(static_cast<std::size_t>(m));
  int breaksInRow = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    if (h.Text.empty()) continue;
    if (IsLineBreak(h.Text)) {
      if (++breaksInRow > 2) continue;
    } else {
      breaksInRow = 0;
    }
    old.push_back({h.Text, h.SongPosition});
  }
  while (!old.empty() && IsLineBreak(old.back().Text)) old.pop_back();
  for (std::size_t i = 0; i < old.size(); ++i) {
    std::string& t = old[i].Text;
    if (IsLineBreak(t)) continue;
    t = AsStored(NormaliseApostrophes(t));
    Unescape(t);
    if (i + 1 == old.size() || IsLineBreak(old[i + 1].Text)) DropTrailingSpaces(t);
  }
  return old;
}

// Plain text carries no positions: new entries keep the positions of
// unchanged old ones, a short changed stretch is spread between its
// neighbours, the rest is parked at the song's end.
void AlignPlain(const TSongStore& song, const AHyphens& list, std::vector<std::int64_t>& pos) {
  const std::vector<TShownEntry> old = ShownOldList(song);
  const auto n = static_cast<std::int64_t>(list.size());
  const auto m = static_cast<std::int64_t>(old.size());
  const std::int64_t maxPos = song.MaxSongPosition;
  auto park = [&](std::int64_t i) { return maxPos - 4 * (n - i) - 4; };
  auto isBreak = [&](std::int64_t i) { return i < n && IsLineBreak(list[static_cast<std::size_t>(i)].Text); };
  auto text = [&](std::int64_t i) -> const std::string& { return list[static_cast<std::size_t>(i)].Text; };
  auto P = [&](std::int64_t i) -> std::int64_t& { return pos[static_cast<std::size_t>(i)]; };
  auto oldText = [&](std::int64_t o) -> const std::string& { return old[static_cast<std::size_t>(o)].Text; };
  auto oldPosition = [&](std::int64_t o) { return old[static_cast<std::size_t>(o)].Position; };

  std::int64_t d = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i < m && (text(i) == oldText(i) || n == m)) {
      P(i) = oldPosition(i);
    } else {
      P(i) = park(i);
      if (i < m && d < 0) d = i;
    }
  }
  if (d < 0) return;

  // The changed run from..to lies between two placed neighbours, line
  // breaks stepped over: spread evenly, line breaks 4 after their
  // predecessor.
  auto spread = [&](std::int64_t from, std::int64_t to) {
    const std::int64_t p = isBreak(from - 1) ? from - 2 : from - 1;
    const std::int64_t q = isBreak(to + 1) ? to + 2 : to + 1;
    std::int64_t c = 0;
    for (std::int64_t j = from; j <= to; ++j)
      if (!isBreak(j)) ++c;
    const std::int64_t step = (P(q) - P(p)) / (c + 1);
    std::int64_t s = 0;
    for (std::int64_t j = from; j <= to; ++j) P(j) = isBreak(j) ? P(j - 1) + 4 : P(p) + ++s * step;
    if (isBreak(to + 1)) P(to + 1) = P(to) + 4;
  };

  if (d < 4) {
    // The title or artist line changed. The header lines (the first two
    // lines, each with its line break) take the header ticks; the lyrics
    // after them still match the old syllables from the end.
    std::int64_t h = 0;
    for (int breaks = 0; h < n && breaks < 2; ++h)
      if (isBreak(h)) ++breaks;
    for (std::int64_t i = 0; i < h; ++i) P(i) = kTitlePosition + 4 * i;
    std::int64_t k = n - 1, o = m - 1;
    while (k >= h && o >= 0 && text(k) == oldText(o)) P(k--) = oldPosition(o--);
    if (k < h) return;
    for (std::int64_t j = h; j <= k; ++j) P(j) = park(j);
    if (k < n - 2 && k - h <= 4) spread(h, k);
    return;
  }

  std::int64_t k = n - 1, o = m - 1;
  while (k > 0 && o > 0) {
    if (k == d) {
      const std::int64_t p = isBreak(d - 1) ? d - 2 : d - 1;
      const std::int64_t q = isBreak(k + 1) ? k + 2 : k + 1;
      // Without an entry after it the change keeps its parking place.
      if (q >= n) return;
      P(k) = P(p) + (P(q) - P(p)) / 2;
      if (isBreak(k + 1)) P(k + 1) = P(k) + 10;
      return;
    }
    if (text(k) == oldText(o)) {
      P(k) = oldPosition(o);
      --k;
      --o;
      continue;
    }
    if (k >= n - 2 || k - d > 4) return;
    spread(d, k);
    return;
  }
}

// ---------------------------------------------------------------- position parse

// The tick of the position text that heads a position line, nullopt when it
// does not read as one.
std::optional<std::int32_t> LinePosition(const TSongStore& song, std::string_view line, int w) {
  return MTCToSongPosition(song, line.substr(0, AfterCharacters(line, static_cast<std::size_t>(w - 1))));
}

std::vector<std::string> CleanPositionLines(const TSongStore& song, std::vector<std::string> lines, int w) {
  // A line with nothing after a readable position is a syllable the user
  // emptied. Without a readable position it is no such thing (a short line,
  // a mistyped prefix): it stays, and the save names it.
  auto blankAfterPrefix = [&song, w](const std::string& line) {
    return isBlankLine(std::string_view(line).substr(AfterCharacters(line, static_cast<std::size_t>(w)))) &&
           LinePosition(song, line, w).has_value();
  };
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (i >= 2) {
      const std::size_t k = out.size();
      if (k >= 2 && ContainsMark(out[k - 2]) && ContainsMark(out[k - 1]) && ContainsMark(line)) continue;
      if (isBlankLine(line) || blankAfterPrefix(line)) continue;
    }
    out.push_back(std::move(line));
  }
  while (!out.empty() &&
         (isBlankLine(out.back()) || blankAfterPrefix(out.back()) || ContainsMark(out.back())))
    out.pop_back();
  return out;
}

// One entry per position line; false with `invalid` set at the first line
// whose position does not read, or lies after the song's end (after the last
// syllable where the song already has some past its end): the order rule
// would pack every syllable after such a line there.
bool BuildPositionList(const TSongStore& song, const std::vector<std::string>& lines, int w,
                       AHyphens& list, std::vector<std::int64_t>& pos, std::int32_t& invalid) {
  std::int32_t lastPosition = song.MaxSongPosition;
  for (std::int32_t i = 0; i < ElementCount(song); ++i)
    lastPosition = std::max(lastPosition, song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
  list.reserve(lines.size() + 1);
  pos.reserve(lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t prefixEnd = AfterCharacters(line, static_cast<std::size_t>(w));
    std::string s = line.substr(prefixEnd);
    const auto at = LinePosition(song, line, w);
    if (!at || *at > lastPosition) {
      invalid = static_cast<std::int32_t>(i) + 1;
      return false;
    }
    if (ContainsMark(s)) {
      if (!list.empty() && !IsLineBreak(list.back().Text) && EndsWithSpace(list.back().Text))
        list.back().Text.pop_back();
      AddBreak(list);
    } else {
      DropTrailingSpaces(s);
      if (s.empty()) {
        // A title or artist line with nothing after its position: no text.
      } else if (s == "----" || s == "-----") {
        s += ' ';
      } else if (s.back() == '-' && s.size() > 1) {
        s.pop_back();
      } else {
        s += ' ';
      }
      s = NormaliseApostrophes(s);
      Unescape(s);
      AddEntry(list, std::move(s));
    }
    pos.push_back(*at);
  }
  return true;
}

// ---------------------------------------------------------------- both modes

// Header ticks of a list that opens with a title line: the title at 108, the
// line break after it at 112, and a run of line breaks from entry 2 just
// before the entry that follows it. Only entries of the list are read or
// written.
void PlaceHeader(const AHyphens& list, std::vector<std::int64_t>& pos) {
  const std::size_t n = list.size();
  auto isBreak = [&](std::size_t i) { return i < n && IsLineBreak(list[i].Text); };
  if (!OpensWithTitleLine(list, static_cast<std::int64_t>(n))) return;
  pos[0] = kTitlePosition;
  pos[1] = kTitlePosition + 4;
  if (isBreak(2) && isBreak(3) && isBreak(4)) {
    if (n > 5) {
      pos[2] = pos[5] - 12;
      pos[3] = pos[5] - 8;
      pos[4] = pos[5] - 4;
    }
  } else if (isBreak(2) && isBreak(3)) {
    if (n > 4) {
      pos[2] = pos[4] - 8;
      pos[3] = pos[4] - 4;
    }
  } else if (isBreak(2)) {
    if (n > 3) pos[2] = pos[3] - 4;
  }
}

// The order rule: a syllable earlier than its predecessor moves 4 ticks after it.
void OrderPositions(std::vector<std::int64_t>& pos) {
  for (std::size_t i = 1; i < pos.size(); ++i)
    if (pos[i] < pos[i - 1]) pos[i] = pos[i - 1] + 4;
}

void Finalise(const TSongStore& song, AHyphens& list, const std::vector<std::int64_t>& pos) {
  for (std::size_t i = 0; i < list.size(); ++i) list[i].SongPosition = Saturate(pos[i]);
  THyphens closing;
  closing.Text = kLineBreak;
  closing.SongPosition = Saturate(std::int64_t{song.MaxSongPosition} + 100000);
  list.push_back(std::move(closing));
  TZoneCursor cursor(song);
  for (THyphens& h : list) {
    h.MTC = SongPositionToMTC(song, h.SongPosition, cursor);
    h.TimePosition = SongPositionToTime(song, h.SongPosition, cursor);
    h.UndoSongPosition = h.SongPosition;
  }
}

std::size_t TextBytes(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  return bytes;
}

}  // namespace

std::string ExpandTabs(std::string_view line, int every) {
  std::string out;
  out.reserve(line.size());
  std::int64_t column = 1;  // 1-based character position of the next character
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      out += ' ';
      ++column;
      while ((column - 1) % every != 0) {
        out += ' ';
        ++column;
      }
      continue;
    }
    out += c;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  return NormaliseApostrophes(out);
}

std::vector<std::string> CleanBlankLines(std::vector<std::string> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::size_t i = 0;
  while (i < lines.size() && isBlankLine(lines[i])) ++i;
  for (; i < lines.size(); ++i) {
    if (out.size() >= 2 && isBlankLine(lines[i]) && isBlankLine(out.back())) continue;
    out.push_back(std::move(lines[i]));
  }
  while (!out.empty() && isBlankLine(out.back())) out.pop_back();
  return out;
}

std::string EscapeSyllable(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && i + 1 < out.size()) out[i] = '_';
    else if (out[i] == '-') out[i] = '=';
  }
  return out;
}

int PositionPrefixWidth(const TSongStore& song) { return MTCWidth(song) + 1; }

TPlainEditText BuildPlainEditText(const TSongStore& song, std::int32_t hyphen) {
  const std::int32_t n = ElementCount(song);
  const auto& h = song.HyphenArray;
  // Empty syllables are not written, so "next" and "last" skip them.
  std::vector<std::int32_t> written;
  written.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    if (!h[static_cast<std::size_t>(i)].Text.empty()) written.push_back(i);

  TPlainEditText out;
  std::int32_t units = 0;
  bool caretSet = hyphen < 0;
  auto setCaret = [&] {
    out.Caret = units;
    caretSet = true;
  };
  for (std::size_t w = 0; w < written.size(); ++w) {
    const std::int32_t i = written[w];
    if (!caretSet && i > hyphen) setCaret();  // the current syllable is an empty one
    const std::string& text = h[static_cast<std::size_t>(i)].Text;
    std::string part;
    if (IsLineBreak(text)) {
      // A break's caret stands at the end of its line.
      if (!caretSet && i == hyphen) setCaret();
      part = "\n";
    } else {
      part = EscapeSyllable(text);
      const bool last = w + 1 == written.size();
      if (!EndsWithSpace(text) && !last && !IsLineBreak(h[static_cast<std::size_t>(written[w + 1])].Text))
        part += '-';
    }
    out.Text += part;
    units += Utf16Units(part);
    if (!caretSet && i == hyphen) setCaret();
  }
  if (!caretSet) setCaret();
  return out;
}

TPositionEditText BuildPositionEditText(const TSongStore& song, std::int32_t hyphen) {
  const std::int32_t n = ElementCount(song);
  TPositionEditText out;
  out.Lines.reserve(static_cast<std::size_t>(n));
  std::int32_t hyphenLine = -1;
  TZoneCursor cursor(song);
  for (std::int32_t i = 0; i < n; ++i) {
    const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    if (h.Text.empty()) continue;
    if (i <= hyphen) hyphenLine = static_cast<std::int32_t>(out.Lines.size());
    std::string line = SongPositionToMTC(song, h.SongPosition, cursor) + " ";
    if (IsLineBreak(h.Text)) {
      // No syllable before a line break carries a continuation mark.
      if (!out.Lines.empty() && out.Lines.back().back() == '-' && !ContainsMark(out.Lines.back()))
        out.Lines.back().pop_back();
      line += kNewLineMark;
    } else {
      line += EscapeSyllable(h.Text);
      if (!EndsWithSpace(h.Text)) line += '-';
    }
    out.Lines.push_back(std::move(line));
  }
  if (hyphen >= 0 && !out.Lines.empty())
    out.CurrentLine = std::clamp<std::int32_t>(hyphenLine, 0, static_cast<std::int32_t>(out.Lines.size()) - 1);
  return out;
}

std::string RulesQuestion(bool german) {
  if (german)
    return "Formatierungsregeln zu beachten:\r\r - Erste Zeile  = Songname.\r - Zweite Zeile = Interpret.\r"
           " - ab der dritter Zeile beginnt der Text.\r\rHaben Sie dies eingehalten?";
  return "Three rules:\r\r - First line  = song name.\r - Second line = artist.\r"
         " - Lyrics after the third line.\r\rDid you follow these rules?";
}

std::string InvalidPositionMessage(std::int32_t line, bool german) {
  if (german) return "Die MTC Angabe in Zeile " + std::to_string(line) + " ist falsch!\rBitte korigieren...";
  return "The MTC entry in line " + std::to_string(line) + " is invalid!\rPlease correct...";
}

std::string EditorTextTooLargeMessage(bool german) {
  if (german) return "Der Text ist zu lang (mehr als 1 MiB)!";
  return "The text is too long (more than 1 MiB)!";
}

TEditParse ParseEditorText(const TSongStore& song, int mode, std::vector<std::string> lines) {
  TEditParse out;
  std::vector<std::int64_t> pos;
  if (mode == emPlain) {
    lines = CleanBlankLines(std::move(lines));
    for (std::string& line : lines)
      if (line.find_first_of("\t`\xC2\xE2") != std::string::npos) line = ExpandTabs(line, 5);
    out.Lines = lines;
    if (lines.size() < 2) return out;
    out.Hyphens = BuildPlainList(lines);
    StoreTexts(out.Hyphens);
    pos.assign(out.Hyphens.size(), 0);
    AlignPlain(song, out.Hyphens, pos);
  } else if (mode == emPositions) {
    const int w = PositionPrefixWidth(song);
    lines = CleanPositionLines(song, std::move(lines), w);
    out.Lines = lines;
    if (lines.empty()) return out;
    if (!BuildPositionList(song, lines, w, out.Hyphens, pos, out.InvalidLine)) {
      out.Hyphens.clear();
      return out;
    }
    StoreTexts(out.Hyphens);
  } else {
    out.Lines = std::move(lines);
    return out;
  }
  PlaceHeader(out.Hyphens, pos);
  OrderPositions(pos);
  Finalise(song, out.Hyphens, pos);
  out.Ok = true;
  return out;
}

TEditSaveResult SaveEditorText(TSongStore& song, ISongHooks& hooks, const TEditSaveInput& input,
                               const TEditSaveSteps& steps) {
  TEditSaveResult result;
  result.Lines = input.Lines;
  const bool german = song.Settings.German();
  if (input.Mode != emPlain && input.Mode != emPositions) return result;
  if (TextBytes(input.Lines) > kMaxEditorTextBytes) {
    result.Status = TEditSaveStatus::TooLarge;
    result.Message = EditorTextTooLargeMessage(german);
    return result;
  }
  if (input.Lines.size() < 3) return result;

  const bool unchanged = input.ShownLines != nullptr && *input.ShownLines == input.Lines;
  TEditParse parse;
  if (!unchanged) {
    if (input.Mode == emPlain && input.QuerryForRules) {
      if (steps.ConfirmRules && !steps.ConfirmRules()) {
        result.Status = TEditSaveStatus::RulesDeclined;
        return result;
      }
      result.RulesAnswered = true;
    }
    parse = ParseEditorText(song, input.Mode, input.Lines);
    result.LinesChanged = parse.Lines != input.Lines;
    result.Lines = std::move(parse.Lines);
    if (!parse.Ok) {
      if (parse.InvalidLine > 0) {
        result.Status = TEditSaveStatus::InvalidPosition;
        result.InvalidLine = parse.InvalidLine;
        result.Message = InvalidPositionMessage(parse.InvalidLine, german);
      }
      return result;
    }
  }

  // Taps not yet written back belong to syllables this save replaces or
  // keeps as the text showed them: the stop must not write them over.
  song.TextChanged = false;
  if (steps.StopPlayer) steps.StopPlayer();
  if (unchanged) {
    result.Status = TEditSaveStatus::Unchanged;
    const auto n = static_cast<std::size_t>(ElementCount(song));
    if (song.HyphenArray.size() < n + 1) song.HyphenArray.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) song.HyphenArray[i].UndoSongPosition = song.HyphenArray[i].SongPosition;
    UpdateHyphenTimes(song);
  } else {
    result.Status = TEditSaveStatus::Saved;
    song.HyphenArrayElements = static_cast<std::int32_t>(parse.Hyphens.size()) - 1;
    song.HyphenArray = std::move(parse.Hyphens);
  }
  if (steps.Redisplay) steps.Redisplay();
  hooks.SelectHyphenAtPosition(hooks.PlayerTimePosition());
  InsertLyrics(song, hooks);
  if (!unchanged) {
    const std::int32_t n = ElementCount(song);
    bool lineWise = true;
    for (std::int32_t i = 1; i < n && lineWise; ++i)
      if (!IsLineBreak(song.HyphenArray[static_cast<std::size_t>(i)].Text) &&
          !IsLineBreak(song.HyphenArray[static_cast<std::size_t>(i - 1)].Text))
        lineWise = false;
    song.LyricsOnlyLines = lineWise;
    if (lineWise) hooks.ShowMessage(LineWiseMessage(german));
  }
  return result;
}

}  // namespace lyrivo

// The lyrics editor's text: the two forms the edit commands write (plain
// lines, or one position-text line per syllable) and the save that turns an
// edited text back into the song's syllables. Plain C++; the editor window
// only moves text between its memo and these functions, and a command may
// run the save on a text it built itself without showing the editor.
//
// Editor conventions: "_" is a space inside a syllable, "=" a hyphen that
// belongs to the syllable's text, "-" joins the syllables of a word, and in
// the position-text form a line break is a line "<position> ***_Neue_Zeile_***".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

inline constexpr std::string_view kNewLineMark = "***_Neue_Zeile_***";

// The editor window's Tag: which form it holds.
enum TEditMode : int { emClosed = 0, emPlain = 1, emPositions = 2 };

// Most bytes of editor text a save takes (lines plus one line end each); the
// largest real lyrics are a few dozen kilobytes.
inline constexpr std::size_t kMaxEditorTextBytes = 1u << 20;

// A syllable's text as the editor shows it: every space but a last one
// becomes "_", every "-" becomes "=".
std::string EscapeSyllable(std::string_view text);

// Leading and trailing blank lines go, and from the third line on a blank
// line after a blank line, in one pass.
std::vector<std::string> CleanBlankLines(std::vector<std::string> lines);

// Each TAB becomes spaces up to the next stop (every `every` characters);
// typographic apostrophes become "'".
std::string ExpandTabs(std::string_view line, int every);

// Characters of the position-text prefix (position text plus one space).
int PositionPrefixWidth(const TSongStore& song);

// The plain form with the caret after the syllable `hyphen` (an index into
// HyphenArray, -1 for none). The caret counts UTF-16 units and one per line
// end, as a Qt text control does.
struct TPlainEditText {
  std::string Text;  // lines ended by "\n"
  std::int32_t Caret = 0;
};
TPlainEditText BuildPlainEditText(const TSongStore& song, std::int32_t hyphen);

// The position-text form: one line per non-empty syllable, and the line of
// the syllable `hyphen` (clamped to the last line; -1 for none).
struct TPositionEditText {
  std::vector<std::string> Lines;
  std::int32_t CurrentLine = -1;
};
TPositionEditText BuildPositionEditText(const TSongStore& song, std::int32_t hyphen);

// The texts a save shows, in the song's language.
std::string RulesQuestion(bool german);
std::string InvalidPositionMessage(std::int32_t line, bool german);
std::string EditorTextTooLargeMessage(bool german);

// Parsing alone (no song change): the cleaned lines and the new syllable
// list, n entries plus the closing line break, with positions, MTC and times.
struct TEditParse {
  bool Ok = false;
  std::vector<std::string> Lines;  // the text after the clean-ups
  AHyphens Hyphens;                // n + 1 entries when Ok
  std::int32_t InvalidLine = 0;    // 1-based line of the cleaned text, 0 when none
};
TEditParse ParseEditorText(const TSongStore& song, int mode, std::vector<std::string> lines);

enum class TEditSaveStatus {
  Saved,           // the song holds the parsed syllables
  Unchanged,       // the text was as the edit command wrote it: syllables kept
  TooFewLines,     // silent stop
  RulesDeclined,   // silent stop
  TooLarge,        // stop with Message
  InvalidPosition  // stop with Message
};

struct TEditSaveInput {
  int Mode = emPlain;
  std::vector<std::string> Lines;
  // The lines as the edit command wrote them; a text equal to them keeps
  // every syllable as it is. Null when the text has no such origin.
  const std::vector<std::string>* ShownLines = nullptr;
  bool QuerryForRules = false;  // plain mode asks the three-rules question
};

// What a save needs of its window; empty members are skipped (a null
// ConfirmRules answers Yes).
struct TEditSaveSteps {
  std::function<bool()> ConfirmRules;
  std::function<void()> StopPlayer;  // before the song changes
  std::function<void()> Redisplay;   // the new syllables stand; may add placeholders
};

struct TEditSaveResult {
  TEditSaveStatus Status = TEditSaveStatus::TooFewLines;
  std::vector<std::string> Lines;  // the editor's text after the clean-ups
  bool LinesChanged = false;       // the editor must show Lines
  std::int32_t InvalidLine = 0;
  std::string Message;             // to show for TooLarge and InvalidPosition
  bool RulesAnswered = false;      // Yes was given: the question is not asked again
  bool Ok() const { return Status == TEditSaveStatus::Saved || Status == TEditSaveStatus::Unchanged; }
};

// The editor's OK: parses the text, and on success drops taps not yet
// written back (TextChanged), stops the player, replaces HyphenArray
// (UndoSongPosition = SongPosition, times, MTC), has the view redrawn,
// selects the syllable at the player's time, writes the lyric events and sets
// LyricsOnlyLines, showing the line-wise warning through `hooks`. Every stop
// leaves the song, its pending taps included, untouched.
TEditSaveResult SaveEditorText(TSongStore& song, ISongHooks& hooks, const TEditSaveInput& input,
                               const TEditSaveSteps& steps = {});

}  // namespace lyrivo

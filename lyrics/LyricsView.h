// The lyrics view: the two layouts of the song's syllables (lines with chord
// names above them, or plain lines) and the karaoke highlight that walks the
// display list they leave behind. Plain C++; the main window mirrors
// TLyricsDisplay into its text control.
//
// Offsets into the display text count two characters per line break, as the
// stored line offsets always have; TwoCharToOneCharOffset converts for text
// controls that count one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/Song.h"

namespace lyrivo {

// The placeholder syllable of chord helper lyrics.
inline constexpr const char* XFChordHelperString = "**** ";

// Most bar-mark copies one chord layout adds for empty measures.
inline constexpr std::int32_t kMaxBarCopies = 10000;

// The memo: its lines, line offsets, scroll position and selection, plus the
// highlight's state.
struct TLyricsDisplay {
  std::vector<std::string> Lines;                // UTF-8, without line breaks
  std::vector<std::int32_t> LyricsLineLength;    // line start offsets; size = lines + 2
  std::int32_t TopLine = 0;
  std::int32_t SelStart = 0;                     // two characters per line break
  std::int32_t SelLength = 0;

  std::int32_t CurrentHyphen = -1;
  std::int32_t FirstVisibleLine = 0;
  std::int32_t MemoSelectLine = 0;
  std::int32_t MemoSelectLength = 0;
  std::int32_t LyricsSpotLine = 4;
  bool RecordingTiming = false;

  void Clear();
};

// Chord of the chord layout, exposed for the offset rule.
struct TLayoutChord {
  std::string Name;
  std::int32_t Offset = 0;
  std::int32_t Position = 0;
  std::string ChordMark = "yyyy";
};

// Ticks of pause after which a chord may get a placeholder syllable, and the
// length of one measure, both by the time signature in force at `pos`.
std::int32_t PauseThresholdTicks(const TSongStore& song, std::int32_t pos);
std::int32_t MeasureLengthTicks(const TSongStore& song, std::int32_t pos);

// True when the position text of `pos` names beat 1.
bool IsFirstBeat(const TSongStore& song, std::int32_t pos);

// Fills `Offset` of each chord and returns the average snap B of the chords
// near a downbeat (0 when none is).
std::int32_t AverageChordOffset(const TSongStore& song, std::vector<TLayoutChord>& chords);

// Recomputes LyricsLineLength from the current lines.
void ComputeLyricsLineLength(TLyricsDisplay& view);

// One display line per lyric line, no chords.
void ShowLyricsPlain(TSongStore& song, TLyricsDisplay& view,
                     const std::vector<std::string>& hyphensOnlyMemo);

// Chord lines above text lines. May write placeholder syllables and removed
// doubled line breaks back into HyphenArray and `hyphensOnlyMemo`;
// `songLength` (ms) times the closing syllable then.
void ShowLyricsWithChords(TSongStore& song, TLyricsDisplay& view,
                          std::vector<std::string>& hyphensOnlyMemo, std::int32_t songLength);

// Where the chord-line text names a chord: its line pair (0 the first) and
// the column of the name in the chord line without its leading space; Pair
// -1 when the text does not show the chord.
struct TChordPlace {
  std::int32_t Pair = -1;
  std::int32_t Column = 0;

  friend bool operator==(const TChordPlace&, const TChordPlace&) = default;
};

// The XF chords editor's chord-line text: per lyric line a chord line (" "
// and the names at their syllables' columns, counted in code points) and the
// lyric line in brackets. With `places`, one entry per chord of the song.
// Changes nothing in the song.
std::vector<std::string> XFChordLineText(const TSongStore& song,
                                         const std::vector<std::string>& hyphensOnlyMemo,
                                         std::vector<TChordPlace>* places = nullptr);

// The display for an opened song without syllables: no lines, no entries.
void ShowNoLyrics(TSongStore& song, TLyricsDisplay& view);

// The layout the song calls for: chord lines when the lyrics are synchronised
// syllable by syllable, `showXFChords` is on and the song has XF chords; plain
// lines otherwise; nothing without syllables. Refills `hyphensOnlyMemo`.
void LayOutLyrics(TSongStore& song, TLyricsDisplay& view, std::vector<std::string>& hyphensOnlyMemo,
                  bool showXFChords, std::int32_t songLength);

// Highlight of the entry sung at `ms`, and of the entry CurrentHyphen.
void SelectHyphenAtPosition(const TSongStore& song, TLyricsDisplay& view, std::int32_t ms);
void SelectCurrentHyphen(const TSongStore& song, TLyricsDisplay& view);

// Moves CurrentHyphen one entry on while syllable times are tapped; false at
// the last entry, where the caller presses Play instead.
bool AdvanceRecordedHyphen(const TSongStore& song, TLyricsDisplay& view);

// Offset into the text with two characters per line break -> offset with one.
std::int32_t TwoCharToOneCharOffset(const TLyricsDisplay& view, std::int32_t offset);

}  // namespace lyrivo

// The syllable list and the lyric events it is stored as: extraction from a
// freshly read song, the synchronisation test and the write-back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

// Text (type 1) and lyric (type 5) meta events per track, the lyrics track
// included. A track index of -1 means no track holds any.
struct TTextEventCounts {
  std::int32_t TextTrack = -1;
  std::int32_t TextCount = 0;
  std::int32_t LyricTrack = -1;
  std::int32_t LyricCount = 0;
};
TTextEventCounts CountTextEventsPerTrack(const TSongStore& song);

// Builds HyphenArray from the lyric events (or, for karaoke text files, from
// the text events) of a song just read and timed. Drops karaoke header and
// copyright events from their track and rewrites "@T" title events in place.
// Shows the line-wise warning through `hooks`. The list gets room for the
// closing line break but not the closing line break itself.
void ExtractLyrics(TSongStore& song, ISongHooks& hooks);

// The warning of lyrics synchronised line by line.
std::string LineWiseMessage(bool german);

// True for an empty text or one of spaces only (a tab is not blank).
bool isBlankLine(std::string_view text);

// The tick of the title line.
inline constexpr std::int32_t kTitlePosition = 108;

// True when the first `count` entries of `list` open with a title line:
// entry 1 is a line break. Only then does entry 0 belong at the title's tick;
// otherwise it is a sung syllable and keeps its own.
bool OpensWithTitleLine(const AHyphens& list, std::int64_t count);

// True unless 10 or more syllables from index 4 on lie exactly 4 ticks after
// their predecessor (line breaks excepted): the mark of line-wise lyrics.
bool CheckLyricsSync(const TSongStore& song);

// Removes the song's lyric events (and, for lyrics read from text events,
// every text event of that track); every song field naming a removed event
// is cleared. Lyric events of the file that gave no syllable stay.
void DeleteLyrics(TSongStore& song);

// Rewrites the lyric events of the lyrics track from HyphenArray, with the
// copyright setting as a hidden first lyric, and moves the player back to
// where it was. Places open header lines (entries 2 and 3 at -1). Every
// syllable before the closing line break gets an event; those at or after
// MaxSongPosition are written at MaxSongPosition.
void InsertLyrics(TSongStore& song, ISongHooks& hooks);

// The plain lyric lines: every syllable joined, split at the line breaks.
std::vector<std::string> HyphensOnlyLines(const TSongStore& song);

// U+00B4, U+0060, U+201A, U+2018 and U+2019 become "'".
std::string NormaliseApostrophes(std::string_view text);

}  // namespace lyrivo

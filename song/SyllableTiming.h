// The commands that change when the syllables are sung without touching what
// they say: assignment to the melody notes, hiding a note from it, quantizing,
// moving, deleting, and writing tapped times back. Each is one operation on
// the song store; the caller has brought the player to rest.
//
// Every operation that moves syllables leaves them in order (each at or after
// its predecessor) between tick 0 and MaxSongPosition, parks what does not
// fit at the song's end, gives them their position texts and times, lets the
// window lay the view out again and writes them back as lyric events.
#pragma once

#include <cstdint>
#include <vector>

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

// The parking place of syllable i of n: 4 ticks apart, the last one 8 ticks
// before the song's end (never below tick 0).
std::int32_t ParkingPosition(const TSongStore& song, std::int32_t i, std::int32_t n);

// The order rule over positions of one syllable list: negative positions
// become 0; a position earlier than its predecessor (with `strict`, not later
// than it) moves 4 ticks after it; then the syllables from the first one past
// MaxSongPosition on are parked, and those before that would now lie after a
// parked one are parked too.
void KeepInOrder(const TSongStore& song, std::vector<std::int32_t>& positions, bool strict);

// A syllable whose lower-cased text contains "_takt": placed just before the
// syllable after it.
bool IsCountInSyllable(const std::string& text);

// Puts every syllable on a note of the melody channel (a title line's
// header at 108, 112, 120, 124; count-ins just before their next syllable;
// the rest parked once the melody is used up) and makes the positions the
// quantize baseline.
// False, changing nothing, without syllables or with under 10 melody events.
bool AssignHyphensToNotes(TSongStore& song, ISongHooks& hooks);

// Hides the first melody note at or after the time (ms) from the assignment
// and assigns again. False when there is no such note (or no assignment).
bool HideNoteAt(TSongStore& song, ISongHooks& hooks, std::int32_t timeMs);

// Shows the note hidden last again and assigns again. False without one.
bool UndoHideNote(TSongStore& song, ISongHooks& hooks);

// Grid divisions of a quarter note by QuantizeFactor: 0 quarter, 1 eighth,
// 2 eighth triplet, 3 sixteenth, others eighth.
std::int32_t QuantizeDivisions(int quantizeFactor);

// Snaps every syllable to the nearest k × SourceTimeBase / divisions, rounded
// to a tick, keeping the old positions as the undo baseline. False, changing
// nothing, without syllables or when the grid is below one tick.
bool QuantizeLyrics(TSongStore& song, ISongHooks& hooks, int quantizeFactor);

// Puts the syllables back on the baseline. False without syllables.
bool UndoQuantizeLyrics(TSongStore& song, ISongHooks& hooks);

// Moves every syllable from entry 4 on (title, artist and their line breaks
// stay) by `ms` of song time, through as many tempo zones as it takes. False
// without syllables.
bool MoveLyrics(TSongStore& song, ISongHooks& hooks, std::int32_t ms);

// Empties every lyric event of the song and the syllable lists. False when
// there were no syllables and no lyric events.
bool DeleteAllLyrics(TSongStore& song, ISongHooks& hooks);

// Turns the tapped times of the display list into the syllables' ticks,
// position texts and lyric events; a syllable's time becomes that of its
// tick, and the positions become the quantize baseline. Does nothing unless
// TextChanged is set.
bool WriteBackTappedTimes(TSongStore& song, ISongHooks& hooks);

}  // namespace lyrivo

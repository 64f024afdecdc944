// Opening a song without a window: a file in, a complete song store out.
//
// The main window stops the player, clears its lyrics view and closes the
// chord import, text editor and XF chords windows, then calls OpenSong. The
// lyrics view is laid out from inside OpenSong through
// ISongHooks::ShowOpenedLyrics, after the syllables are fixed up and before
// they are written back as lyric events (the chord layout may add
// placeholder syllables that must be written too). Afterwards the window
// enables its menus, sets its title and recent-file list on success, or shows
// OpenSongErrorMessage with the result's reason on failure.
#pragma once

#include <string>

#include "song/Song.h"
#include "song/SongHooks.h"
#include "song/VoiceNames.h"

namespace lyrivo {

struct TOpenSongResult {
  bool Loaded = false;
  // Why it failed: the reader's text with the byte offset where it stopped,
  // or the system's text for a file that cannot be read.
  std::string Error;
};

// Replaces the song in `song` with the file `fileToOpen` (a full path): reads
// and parses it, completes the tempo and signature maps, builds the time map,
// reads the XF chords, extracts and fixes up the syllables, writes them back
// as lyric events and sets every play cursor to its track's head. Never
// throws: on any failure the store is left as an empty song (MidiFileLoaded
// false, no tracks) and the result says why.
// Precondition: the player is at rest.
TOpenSongResult OpenSong(TSongStore& song, const std::string& fileToOpen, const IVoiceNames& voices,
                         ISongHooks& hooks);

// The same with the file's bytes already in memory (batch runs, benchmarks).
TOpenSongResult OpenSongData(TSongStore& song, const std::string& fileToOpen, AByte data,
                             const IVoiceNames& voices, ISongHooks& hooks);

// The conventions of a freshly extracted syllable list (HyphenArrayElements
// above 0): a title line's title at 108, line breaks 4 ticks after the entry
// before them, position texts, plain apostrophes, the closing line break at
// MaxSongPosition + 100000, and every time that of its tick.
void FixUpSyllables(TSongStore& song);

// "Error opening midi file" (German "Fehler beim Öffnen des Midifiles"), a
// carriage return and the file name without its folder; a reason follows on a
// line of its own.
std::string OpenSongErrorMessage(const std::string& fileToOpen, bool german, const std::string& reason = {});

}  // namespace lyrivo

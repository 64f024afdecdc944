// The melody: copies of the note-ons of the melody channel in a list of their
// own, so that the syllable assignment steps from note to note without
// walking the song's tracks.
#pragma once

#include "song/Song.h"

namespace lyrivo {

// Rebuilds `MelodyTrack` from the first source track (in track order) that
// holds note-ons of `Settings.MelodyChannel`, and clears `UpdateMelodyTrack`.
// The old copies go, so `LastHiddenNote` (one of them) is cleared too.
void BuildMelodyTrack(TSongStore& song);

}  // namespace lyrivo

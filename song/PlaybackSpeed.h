// The practice speed: every tempo event of the first track and its entry of
// the tempo map are rewritten from the tempo as read (`OriginalTempoLongint`),
// so playback and the time map follow the setting and speeds never compound.
// The map's default 120 bpm entry follows the setting as well, so a song
// without a tempo event at tick 0 slows down too. A saved file never carries
// the practice speed (SavedTempos).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

// Microseconds per quarter of a tempo as read at a `PlaybackSpeed` setting
// (0 = 100 %, 1..5 = 90..50 %, anything else acts as 0): o * 100 div percent.
std::int32_t ScaledTempo(std::int32_t tempoAsRead, std::uint8_t playbackSpeed);

// Beats per minute of a tempo in microseconds per quarter, rounded half to
// even and held to 16 bits; 0 for a tempo of 0 or less.
std::uint16_t TempoToBpm(std::int32_t microsPerQuarter);

// The 120 bpm that a song plays at before its first tempo event (or all
// through without one) at a practice speed: slowed down like every tempo,
// though no event carries it and no file gets it.
std::int32_t DefaultTempo(std::uint8_t playbackSpeed);

// Scales every tempo event and the default entry of the map by
// `Settings.PlaybackSpeed` while a song is being opened (before the maps are
// completed); changes no times. Like every speed change it drops a tempo
// window offset.
void SetWorkingTempo(TSongStore& song);

// A tempo event of the first track and the three data bytes that a saved
// file holds for it instead of its own.
struct TSavedTempo {
  const TypMidiEvent* Event;
  std::string Data;
};

// What the writers put in place of tempo events that carry the practice
// speed: the tempo as read with the tempo window's offset (`TempoOffset`),
// which is the user's own change. Empty at 100 %, where the events hold
// exactly that.
std::vector<TSavedTempo> SavedTempos(const TSongStore& song);

// Applies a changed `PlaybackSpeed` to the loaded song and rebuilds all times
// (zones, event times, syllable times) and resets the highlight, the position
// label and the slider to the song start. Does nothing without a song.
// Precondition: the player is at rest; the caller stops it first and moves it
// afterwards, because the player reads the event times while it plays.
void SlowDownTempo(TSongStore& song, ISongHooks& hooks);

// Microseconds per quarter of a tempo as read at a practice speed, offset by
// `bpmOffset` beats per minute: the scaled tempo itself for an offset of 0
// (so offsets never drift), else its rounded beats per minute plus the offset,
// held at 4 bpm or more so the value fits the event's 24 bits. A tempo of 0
// or less stays as it is.
std::int32_t OffsetTempo(std::int32_t tempoAsRead, std::uint8_t playbackSpeed, int bpmOffset);

// Sets every tempo event of the first track and its map entry to OffsetTempo
// of its tempo as read, keeps the offset in `TempoOffset` and rebuilds as
// SlowDownTempo does. The offset is the user's change of the file's tempo
// events, so the default entry keeps DefaultTempo. Same precondition.
void SetTempoOffset(TSongStore& song, ISongHooks& hooks, int bpmOffset);

// Puts the tempo as read back into every tempo event and map entry (120 bpm
// into the default entry) and rebuilds as SlowDownTempo does. Same
// precondition.
void RestoreTempo(TSongStore& song, ISongHooks& hooks);

}  // namespace lyrivo

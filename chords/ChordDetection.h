// Finds the chords played on one MIDI channel of the song.
#pragma once

#include <cstdint>

#include "chords/ChordsData.h"
#include "song/Song.h"

namespace lyrivo {

// Lists the chords of channel `chordMidiChannel` (0-based) in time order:
// a chord is named at the first release after three or more notes sounded
// together for a 64th note, and equal chords in a row make one record.
// Only the first track holding notes of the channel is read.
//
// True when at least one chord was found; `chordsArray` then holds exactly the
// records and `chordsArrayElements` their number. False leaves both as they
// were. Uses `song.XF_Track` as a scratch chain and releases it again.
// `handOverPattern` also keeps each record's note pattern in `Topology`
// (one character per key from C of octave 0); without it `Topology` stays
// empty.
bool DetectChordsFromChannel(const TChordTable& table, TSongStore& song, std::int32_t chordMidiChannel,
                             ASChords& chordsArray, std::int32_t& chordsArrayElements,
                             bool handOverPattern = false);

// The steps of the detection, each over `song.XF_Track`.

// Head node, copies of the channel's note events of the first track that has
// any, closing node at MaxSongPosition.
void BuildChordChannelTrack(TSongStore& song, std::int32_t chordMidiChannel);
// A key struck again before its release ends at the second strike; of the
// releases that follow, the first is dropped.
void CloseRetriggeredNotes(TSongStore& song, std::int32_t chordMidiChannel);
// Drops notes released within half a 64th note of their start.
void RemoveShortNotes(TSongStore& song, std::int32_t chordMidiChannel);
void FreeChordChannelTrack(TSongStore& song);

}  // namespace lyrivo

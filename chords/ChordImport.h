// Recognising a song's chords channel by channel and laying them on a beat
// grid as XF chords to be written: the channel analysis, the import (one
// chord per beat, slash basses, chord changes only) and the supporting
// lyrics that let a song without lyrics show its chords.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chords/ChordsData.h"
#include "chords/XFChordWriter.h"
#include "song/Song.h"

namespace lyrivo {

// The chords found on one channel, in the order of the detection.
struct TChordsOnChannel {
  ASChords ChordsArray;
  std::int32_t Count = 0;
  std::int64_t Coverage = 0;         // ticks covered by the chords
};

// What the analysis of a song leaves for the import window.
struct TChannelAnalysis {
  std::array<TChordsOnChannel, 16> ChordsOnChannel;
  std::int32_t BassChannel = -1;     // 0-based; its chords are never used
  std::array<std::string, 16> Captions;
};

// The lowest channel with a bass voice, else the lowest with a tuba
// (program 58), else -1.
std::int32_t FindBassChannel(const TSongStore& song);

// "01" .. "16", the voice name when the channel has a program change, and
// " - " count " Akkorde" (" Noten" on a bass voice) when chords were found.
std::string ChannelCaption(const TSongStore& song, std::int32_t channel, std::int32_t count);

// Runs the chord detection on every melodic channel except the bass channel
// (channel 10 and drum banks 120, 126, 127 are skipped). `handOverPattern`
// keeps each chord's note pattern, which the import's bass steps read.
// Reads the event lists only (the detection's scratch chain aside).
TChannelAnalysis AnalyseChannels(TSongStore& song, bool handOverPattern = false);

// One bar of the grid.
struct TMeasureRec {
  std::int32_t BassNote = -1;        // pitch class, -1 none
  std::string BassStr;
  // As many as the bar's signature says; a beat's chord is its Name (empty:
  // none), its tick TicksLeft (-1: past the song).
  ASChords Beats;
  std::int32_t SongPosition = 0;
  std::string Topology;
};

// The grid holds at most this many beats (14 hours at 120 bpm); later beats
// get no chord.
inline constexpr std::int32_t kMaxGridBeats = 100000;

// The user's choice in the import window.
struct TImportChoice {
  std::array<bool, 16> Channels{};   // channels the import may take chords from
  std::int32_t BassNoteChannel = 1;  // where bass notes come from (0-based)
  TXFChordSpelling Spelling;
};

enum class TImportOutcome { Imported, NoChannel, NoUsableChords, TooFewChords, NoChords };

struct TChordImportResult {
  TImportOutcome Outcome = TImportOutcome::NoChannel;
  std::int32_t SourceChannel = -1;
  std::vector<TMeasureRec> MeasuresArray;
  AXFArrayRec XFNewArray;            // rising TickPosition, all inside the song
};

// Fixes one chord per beat from the analysis and turns the chord changes
// into XF chord data. Reads the song, changes nothing in it.
TChordImportResult ImportChords(const TSongStore& song, const TChannelAnalysis& analysis,
                           const TImportChoice& choice);

// The message of an outcome other than Imported, in the song's language.
std::string ImportMessage(TImportOutcome outcome, bool german);

// Replaces the syllables with supporting lyrics: the file name, "Artist",
// and a placeholder "**** " on every beat from bar 3 on with a line break
// at every bar change. False, with no syllables left, when the song ends
// before bar 3. The caller stops the player first and writes the syllables
// back as lyric events afterwards.
bool MakeSupportingLyrics(TSongStore& song);

}  // namespace lyrivo

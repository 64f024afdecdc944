// Tap timing: while the song plays in record mode, each tap gives the next
// sung syllable of the display list the current song time. Lines that are
// not sung (title and artist, info and chord lines, line breaks) are passed
// over with times a few milliseconds apart. The write-back into the song is
// WriteBackTappedTimes (song/SyllableTiming.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lyrics/LyricsView.h"
#include "song/Song.h"

namespace lyrivo {

struct TTapSettings {
  // The lyrics begin with the title and artist lines.
  bool TitleArtistInText = true;
  // True for a line that is not sung: an info line ("Refrain:") or a line
  // of chord names.
  std::function<bool(const std::string&)> IsPassedOver;
};

// One tap at `t` ms on the display list: times entries from CurrentHyphen on
// and highlights the syllable tapped. `fromTop` is set when the recording
// started at the top and no tap has been made since; the first tap then
// times the head lines at the times of their ticks (or, when the setting is
// off or the lyrics do not open with a title line, the first syllable),
// counting only entries that stand for syllables (the chord view puts chord
// lines before the title and the artist). Returns false when the tap ran out
// of entries or timed the last one: the recording ends there.
bool TapSyllable(TSongStore& song, TLyricsDisplay& view, std::int32_t t, const TTapSettings& settings,
                 bool& fromTop);

}  // namespace lyrivo

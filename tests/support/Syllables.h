// The syllable list as (text, tick) pairs that print readably in failures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "song/Song.h"

namespace lyrivo::test {

// A line break shows as "|".
inline std::string ShowSyllable(const std::string& text) { return text == "\r" ? "|" : text; }

struct SyllableAt {
  std::string text;
  std::int32_t tick;
  friend bool operator==(const SyllableAt&, const SyllableAt&) = default;
  friend std::ostream& operator<<(std::ostream& os, const SyllableAt& e) {
    return os << e.text << "@" << e.tick;
  }
};

// The syllables without the closing sentinel.
inline std::vector<SyllableAt> Syllables(const TSongStore& song) {
  std::vector<SyllableAt> out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const auto& h = song.HyphenArray[static_cast<std::size_t>(i)];
    out.push_back({ShowSyllable(h.Text), h.SongPosition});
  }
  return out;
}

// Counts the syllables set so far and closes the list with the sentinel line
// break past the song's end, as the reader leaves it.
inline void CloseSyllables(TSongStore& song) {
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  THyphens closing;
  closing.Text = "\r";
  closing.SongPosition = song.MaxSongPosition + 100000;
  song.HyphenArray.push_back(closing);
}

}  // namespace lyrivo::test

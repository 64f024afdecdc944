// Feeds arbitrary bytes to the whole opening of a song, then saves, reopens
// and rewrites the lyrics. Any crash, leak or undefined behaviour, and any
// opened syllable list that breaks its conventions, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/VoiceNames.h"
#include "song/Lyrics.h"
#include "song/MelodyTrack.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckSyllables(const lyrivo::TSongStore& song) {
  const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
  if (n == 0) return;
  const auto& h = song.HyphenArray;
  Check(h.size() > n);
  Check(h[0].Text != "\r");
  // Only a title line is moved to the head position; a first sung syllable keeps its tick.
  if (lyrivo::OpensWithTitleLine(h, song.HyphenArrayElements)) Check(h[0].SongPosition == 108);
  Check(h[n].Text == "\r" && h[n].SongPosition == song.MaxSongPosition + 100000);
  for (std::size_t i = 1; i < n; ++i) {
    if (h[i - 1].SongPosition > 0x7FFFFFFF - 4) break;  // saturated at the top of the range
    if (h[i].Text == "\r")
      Check(h[i].SongPosition == h[i - 1].SongPosition + 4);
    else
      Check(h[i].SongPosition >= h[i - 1].SongPosition + 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lyrivo::TVoiceNames voices;
  lyrivo::TNullSongHooks hooks;
  lyrivo::TSongStore song;
  song.Settings.CopyrightString = "(c)";
  if (!lyrivo::OpenSongData(song, "fuzz.mid", lyrivo::AByte(data, data + size), voices, hooks).Loaded) return 0;
  CheckSyllables(song);
  lyrivo::BuildMelodyTrack(song);
  lyrivo::InsertLyrics(song, hooks);
  try {
    lyrivo::BuildFormat1(song);
  } catch (const lyrivo::EMidiError&) {
    return 0;
  }
  lyrivo::TSongStore reopened;
  if (lyrivo::OpenSongData(reopened, "fuzz.mid", song.DestMidi, voices, hooks).Loaded) CheckSyllables(reopened);
  return 0;
}

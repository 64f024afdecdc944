// Feeds arbitrary bytes to the MIDI file reader. Anything but EMidiError, and
// any crash, leak or undefined behaviour, is a finding.
#include <cstddef>
#include <cstdint>

#include "app/VoiceNames.h"
#include "song/MidiReader.h"
#include "song/Song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lyrivo::TVoiceNames voices;
  lyrivo::TSongStore song;
  song.SourceData.assign(data, data + size);
  // Both ways of handling running status after a system message.
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
    song.Settings.PrevCommandMode = mode;
    try {
      lyrivo::ParseMidiFile(song, voices);
      // Release a node the song observes, as the editors do.
      for (auto& track : song.MidiTrack) {
        if (track.First() && track.First()->Next() && track.First()->Next()->Next())
          song.ReleaseEventAfter(track, track.First());
      }
      song.ClearMidiMemory();
    } catch (const lyrivo::EMidiError&) {
    }
  }
  return 0;
}

/*
 * Rebuilds the melody list from scratch: an opening meta event at tick 0, the sounding
 * melody-channel note-ons of the first source track that has any, and an end-of-track meta at
 * MaxSongPosition.
 */
#include "song/MelodyTrack.h"

#include <algorithm>
#include <memory>

namespace lyrivo {

void BuildMelodyTrack(TSongStore& song) {
  TMyTrack& melody = song.MelodyTrack;
  // The hide-note undo points into the list that is about to go.
  song.LastHiddenNote = nullptr;
  melody.Clear();

  melody.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  melody.TrkEventCounter = 1;

  // E.g. melody channel 3 gives status 0x93; the mask keeps it to 16 channels.
  const auto noteOn = static_cast<std::uint8_t>(0x90 + (song.Settings.MelodyChannel & 0x0F));
  const std::size_t sources = std::min<std::size_t>(song.NumberOfSourceTracks, song.MidiTrack.size());
  for (std::size_t t = 0; t < sources; ++t) {
    bool found = false;
    PtrMidiEvent head = song.MidiTrack[t].First();
    for (PtrMidiEvent e = head ? head->Next() : nullptr; e; e = e->Next()) {
      // A note-on with velocity 0 is a note-off and is not copied.
      if (e->Command != noteOn || e->Value[1] == 0) continue;
      auto copy = CopyChannelEvent(*e);
      copy->ValueOrg = e->Value;
      melody.Append(std::move(copy));
      ++melody.TrkEventCounter;
      found = true;
    }
    if (found) break;
  }

  melody.Append(NewMetaEvent(0x2F, std::string(), song.MaxSongPosition));
  ++melody.TrkEventCounter;
  song.UpdateMelodyTrack = false;
}

}  // namespace lyrivo

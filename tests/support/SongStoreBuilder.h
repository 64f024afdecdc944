// Builds a song store by hand in the shape the reader leaves it: a head node
// per track, the events given, an end of track at MaxSongPosition, and the
// lyrics track (head, "Lyrics" name, lyric events) as the last entry.
//
//   SongStoreBuilder b(0, 480, 1);
//   b.Add(0, NewChannelEvent(0x90, 60, 100, 0)).Lyric(0, "Hel");
//   b.Finish(song);
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "song/Song.h"

namespace lyrivo::test {

class SongStoreBuilder {
 public:
  SongStoreBuilder(std::uint8_t format, std::uint16_t division, std::uint16_t sourceTracks)
      : format_(format), division_(division), events_(sourceTracks + std::size_t{1}) {}

  // Appends to source track `track` (lyric events belong in Lyric()).
  SongStoreBuilder& Add(std::size_t track, EventOwner e) {
    events_.at(track).push_back(std::move(e));
    return *this;
  }
  SongStoreBuilder& Meta(std::size_t track, std::int16_t type, std::string data,
                         std::int32_t tick) {
    return Add(track, NewMetaEvent(type, std::move(data), tick));
  }
  SongStoreBuilder& Channel(std::size_t track, std::uint8_t status, std::uint8_t d1,
                            std::uint8_t d2, std::int32_t tick) {
    return Add(track, NewChannelEvent(status, d1, d2, tick));
  }
  SongStoreBuilder& SysEx(std::size_t track, std::string data, std::int32_t tick) {
    auto e = NewMetaEvent(-1, std::move(data), tick);
    e->Command = 0xF0;
    return Add(track, std::move(e));
  }
  SongStoreBuilder& XFChord(std::size_t track, std::uint8_t root, std::uint8_t type,
                            std::int32_t tick) {
    return Meta(
        track, 0x7F,
        std::string{0x43, 0x7B, 0x01, static_cast<char>(root), static_cast<char>(type), 0x7F, 0x7F},
        tick);
  }
  // A lyric event of the lyrics track; each one counts as a syllable.
  SongStoreBuilder& Lyric(std::string text, std::int32_t tick) {
    events_.back().push_back(NewMetaEvent(5, std::move(text), tick));
    return *this;
  }

  // Fills `song`, each track in tick order as the reader leaves it (events
  // added at the same tick keep their order); MaxSongPosition is the last tick of an event that
  // extends the song (every event but meta events of type 0x2F and above).
  void Finish(TSongStore& song) {
    song.MidiFileFormat = format_;
    song.SourceTimeBase = division_;
    song.NumberOfSourceTracks = static_cast<std::uint16_t>(events_.size() - 1);
    song.MidiTrack.clear();
    song.MidiTrack.resize(events_.size());
    song.MaxSongPosition = 0;
    song.HyphenArrayElements = 0;
    for (const auto& track : events_)
      for (const auto& e : track)
        if (!(e->Command == 0xFF && e->MType >= 0x2F))
          song.MaxSongPosition = std::max(song.MaxSongPosition, e->Position);

    for (auto& track : events_)
      std::stable_sort(track.begin(), track.end(), [](const EventOwner& a, const EventOwner& b) {
        return a->Position < b->Position;
      });
    for (std::size_t t = 0; t < events_.size(); ++t) {
      TMyTrack& track = song.MidiTrack[t];
      track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
      track.TrkEventCounter = 1;
      const bool lyrics = t + 1 == events_.size();
      if (lyrics) track.Append(NewMetaEvent(3, "Lyrics", 0));
      for (auto& e : events_[t]) {
        if (Counted(*e)) ++track.TrkEventCounter;
        if (lyrics) ++song.HyphenArrayElements;
        track.Append(std::move(e));
      }
      track.Append(NewMetaEvent(0x2F, "", song.MaxSongPosition));
      ++track.TrkEventCounter;
    }
    for (auto& track : events_) track.clear();
  }

 private:
  static bool Counted(const TypMidiEvent& e) {
    if (e.Command != 0xFF) return true;
    return e.MType == 0x05 || e.MType == 0x51 || e.MType == 0x54 || e.MType == 0x58 ||
           e.MType == 0x59;
  }

  std::uint8_t format_;
  std::uint16_t division_;
  std::vector<std::vector<EventOwner>> events_;
};

}  // namespace lyrivo::test

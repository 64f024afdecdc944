// Builds a song store by hand as the reader would leave it: source tracks
// and the lyrics track, each with head and closing node. Events are appended
// in tick order; every event's time is its tick.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "song/Song.h"

namespace lyrivo::test {

class SongBuilder {
 public:
  explicit SongBuilder(int tracks = 1, std::int32_t maxPosition = 10000) {
    song_.NumberOfSourceTracks = static_cast<std::uint16_t>(tracks);
    song_.SourceTimeBase = 480;
    song_.MaxSongPosition = maxPosition;
    song_.MidiTrack.resize(static_cast<std::size_t>(tracks) + 1);
    song_.KeySignArray.resize(static_cast<std::size_t>(tracks) + 1);
    for (auto& t : song_.MidiTrack) {
      t.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
      t.TrkEventCounter = 1;
    }
    Lyrics().Append(NewMetaEvent(0x03, "Lyrics", 0));
    TTimeZone zone;
    zone.TS_Numerator = 4;
    zone.TS_Denominator = 4;
    song_.TimeZone = {zone};
  }

  TMyTrack& Lyrics() { return song_.MidiTrack.back(); }

  // Lyric events go to the lyrics track and are counted there, as read.
  SongBuilder& Lyric(std::int32_t tick, std::string bytes) {
    Add(Lyrics(), 0x05, std::move(bytes), tick);
    ++Lyrics().TrkEventCounter;
    return *this;
  }
  SongBuilder& Text(int track, std::int32_t tick, std::string bytes) {
    Add(song_.MidiTrack[static_cast<std::size_t>(track)], 0x01, std::move(bytes), tick);
    return *this;
  }
  SongBuilder& Note(int track, std::int32_t tick, int channel, int key, int velocity) {
    auto& t = song_.MidiTrack[static_cast<std::size_t>(track)];
    auto e = NewChannelEvent(static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                             static_cast<std::uint8_t>(velocity), tick);
    e->TimePosition = tick;
    t.Append(std::move(e));
    ++t.TrkEventCounter;
    return *this;
  }

  TSongStore& Build() {
    for (auto& t : song_.MidiTrack) {
      t.Append(NewMetaEvent(0x2F, "", song_.MaxSongPosition));
      ++t.TrkEventCounter;
    }
    return song_;
  }

 private:
  static void Add(TMyTrack& t, std::int16_t type, std::string bytes, std::int32_t tick) {
    auto e = NewMetaEvent(type, std::move(bytes), tick);
    e->TimePosition = tick;
    t.Append(std::move(e));
  }
  TSongStore song_;
};

}  // namespace lyrivo::test

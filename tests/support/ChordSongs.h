// Songs for the chord import: chords as held notes on channels, bass notes,
// signatures and tempi, built into a store with its time map as the opener
// leaves it.
//
//   ChordSong s(480);
//   s.Chord(0, {60, 64, 67}, 0, 1920).End(7680);
//   s.Finish(song, {{0, 4, 4}});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "song/Song.h"
#include "song/TimeMap.h"
#include "SongStoreBuilder.h"
#include "SongTables.h"

namespace lyrivo::test {

class ChordSong {
 public:
  explicit ChordSong(std::uint16_t division = 480, std::uint8_t format = 1, std::uint16_t tracks = 2)
      : division_(division), builder_(format, division, tracks), notesTrack_(tracks > 1 ? 1 : 0) {}

  ChordSong& Note(int channel, int key, std::int32_t on, std::int32_t off, int velocity = 100) {
    builder_.Channel(notesTrack_, static_cast<std::uint8_t>(0x90 + channel), static_cast<std::uint8_t>(key),
                     static_cast<std::uint8_t>(velocity), on);
    builder_.Channel(notesTrack_, static_cast<std::uint8_t>(0x80 + channel), static_cast<std::uint8_t>(key), 0, off);
    return *this;
  }
  ChordSong& Chord(int channel, std::initializer_list<int> keys, std::int32_t on, std::int32_t off) {
    for (int k : keys) Note(channel, k, on, off);
    return *this;
  }
  // A text event that makes the song last until `tick`.
  ChordSong& End(std::int32_t tick) {
    builder_.Meta(0, 0x01, "end", tick);
    return *this;
  }
  ChordSong& Lyric(std::string text, std::int32_t tick) {
    builder_.Lyric(std::move(text), tick);
    return *this;
  }
  SongStoreBuilder& Builder() { return builder_; }

  void Finish(TSongStore& song, const std::vector<SignAt>& signs = {{0, 4, 4}},
              const std::vector<TempoAt>& tempi = {{0, 500000}}) {
    builder_.Finish(song);
    song.ProgChangeArr.fill(-1);
    song.Ctrl00Arr.fill(-1);
    song.BassOnChannel.fill(false);
    SetMaps(song, division_, song.MaxSongPosition, tempi, signs);
    SetTimeZones(song);
    song.MidiFileLoaded = true;
  }

 private:
  std::uint16_t division_;
  SongStoreBuilder builder_;
  std::size_t notesTrack_;
};

}  // namespace lyrivo::test

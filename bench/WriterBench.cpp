// MIDI file writer throughput in MB/s of file written, on a generated song of
// 1,000,000 events: the file image alone (format 0 merge, format 1 track by
// track, format 1 split by channel) and the whole save through a flushed
// temporary file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "song/MidiWriter.h"
#include "song/Song.h"

namespace {

using lyrivo::TSongStore;

constexpr int kSourceTracks = 8;
constexpr int kChannelEventsPerTrack = 124000;
// 1000000 - 8 * 124000 = 8000 lyric events, so channel and lyric events add up to the 1,000,000
// used for the item counts.
constexpr int kLyrics = 1000000 - kSourceTracks * kChannelEventsPerTrack;

// Format 1: 8 tracks of notes, controllers, programs and pitch bends (the
// first with tempo and time signature), and 8,000 lyric events.
TSongStore& GeneratedSong() {
  // Built once, on the first call, and shared by both benchmarks and all their paths.
  static const std::unique_ptr<TSongStore> song = [] {
    auto owned = std::make_unique<TSongStore>();
    TSongStore& s = *owned;
    s.MidiFileFormat = 1;
    s.SourceTimeBase = 480;
    s.NumberOfSourceTracks = kSourceTracks;
    s.MidiTrack.resize(kSourceTracks + 1);
    std::int32_t last = 0;
    // The loop runs to kSourceTracks inclusive; that last track holds the lyrics.
    for (int t = 0; t <= kSourceTracks; ++t) {
      lyrivo::TMyTrack& track = s.MidiTrack[static_cast<std::size_t>(t)];
      track.Append(lyrivo::NewMetaEvent(0x21, std::string(1, '\0'), 0));
      if (t == 0) {
        track.Append(lyrivo::NewMetaEvent(0x51, "\x07\xA1\x20", 0));
        track.Append(lyrivo::NewMetaEvent(0x58, std::string("\x04\x02\x18\x08", 4), 0));
      }
      std::int32_t tick = 0;
      if (t == kSourceTracks) {
        track.Append(lyrivo::NewMetaEvent(0x03, "Lyrics", 0));
        // One lyric every 120 ticks, so 8000 lyrics end at tick 960000.
        for (int i = 0; i < kLyrics; ++i, tick += 120)
          track.Append(lyrivo::NewMetaEvent(0x05, i % 8 == 7 ? "\r" : "la_la ", tick));
        s.HyphenArrayElements = kLyrics;
      } else {
        // Each note track uses the channel equal to its index, 0 to 7.
        const auto ch = static_cast<std::uint8_t>(t);
        for (int i = 0; i < kChannelEventsPerTrack; ++i) {
          // Keys stay in the range 36 to 83.
          const auto key = static_cast<std::uint8_t>(36 + (i * 7 + t) % 48);
          // The tick moves on every third event: 41334 steps of 240 end at 9920160, after the
          // lyrics.
          if (i % 3 == 0) tick += 240;
          // Per ten events: a program change, a controller, a pitch bend, and then alternating
          // releases (odd i) and strikes (even i).
          switch (i % 10) {
            case 0:
              track.Append(
                  lyrivo::NewChannelEvent(0xC0 | ch, static_cast<std::uint8_t>(i % 128), 0, tick));
              break;
            case 1: track.Append(lyrivo::NewChannelEvent(0xB0 | ch, 7, 100, tick)); break;
            case 2: track.Append(lyrivo::NewChannelEvent(0xE0 | ch, 0, 64, tick)); break;
            default:
              track.Append(lyrivo::NewChannelEvent(i % 2 ? 0x80 | ch : 0x90 | ch, key, 90, tick));
          }
        }
      }
      last = std::max(last, tick);
      track.TrkEventCounter = 1 << 20;
    }
    s.MaxSongPosition = last;
    // Appended after the loop, so every track closes at the same tick, the latest of all tracks.
    for (auto& track : s.MidiTrack) track.Append(lyrivo::NewMetaEvent(0x2F, "", last));
    return owned;
  }();
  return *song;
}

enum Path { kFormat0, kFormat1Tracks, kFormat1Split };

void Build(TSongStore& song, Path path) {
  // Set on every call, since the song is shared by all runs and paths.
  song.MidiFileFormat = path == kFormat1Split ? 0 : 1;
  if (path == kFormat0)
    lyrivo::BuildFormat0(song, "/tmp/Generated.mid");
  else
    lyrivo::BuildFormat1(song);
}

void BM_BuildFileImage(benchmark::State& state) {
  TSongStore& song = GeneratedSong();
  const auto path = static_cast<Path>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    Build(song, path);
    // `bytes` keeps the size of the last image built.
    bytes = song.DestMidi.size();
    benchmark::DoNotOptimize(song.DestMidi.data());
  }
  // Releases the image, so the shared song does not carry it into the next benchmark.
  song.DestMidi = {};
  // Bytes times iterations yields the MB/s figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_BuildFileImage)
    ->ArgName("path")  // 0 format 0, 1 format 1 track by track, 2 format 1 split
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
  TSongStore& song = GeneratedSong();
  const auto path = static_cast<Path>(state.range(0));
  std::string folder = (std::filesystem::temp_directory_path() / "lyrivo-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place in the string's buffer and returns null on failure.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string target = folder + "/Generated.mid";
  lyrivo::TNullSongHooks hooks;
  for (auto _ : state) {
    // Set on every iteration, since the song is shared by all paths.
    song.MidiFileFormat = path == kFormat1Split ? 0 : 1;
    const bool ok = path == kFormat0 ? lyrivo::SaveToFileFormat0(song, target, hooks)
                                     : lyrivo::SaveToFileFormat1(song, target, hooks);
    if (!ok) state.SkipWithError("save failed");
  }
  const auto bytes = std::filesystem::file_size(target);
  // Removes the written file together with the folder.
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000000);
}
BENCHMARK(BM_SaveToFile)->ArgName("path")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

// Event times of a generated 1,000,000-event song, with few and with many
// tempo zones, and position texts of every syllable-sized step of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/Song.h"
#include "song/SongHooks.h"
#include "song/TimeMap.h"
#include "tests/support/SongTables.h"

namespace {

using namespace lyrivo;

constexpr std::int32_t kTimeBase = 480;
constexpr std::int32_t kTracks = 16;
constexpr std::int32_t kEvents = 1000000;
constexpr std::int32_t kStep = 60;  // ticks between the events of one track

// 16 tracks of notes in 4/4 plus an empty lyrics track; a tempo change every
// `barsPerTempo` bars, alternating 120 and 100 bpm.
std::unique_ptr<TSongStore> MakeSong(std::int32_t barsPerTempo) {
  auto song = std::make_unique<TSongStore>();
  song->NumberOfSourceTracks = kTracks;
  song->MidiTrack.resize(kTracks + 1);
  const std::int32_t perTrack = kEvents / kTracks;
  const std::int32_t last = perTrack * kStep;
  for (auto& track : song->MidiTrack) {
    track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
    if (&track == &song->MidiTrack.back()) break;
    for (std::int32_t i = 1; i < perTrack; ++i)
      track.Append(NewChannelEvent(0x90, 60, static_cast<std::uint8_t>(i % 2 ? 100 : 0), i * kStep));
    track.Append(NewMetaEvent(0x2F, {}, last));
  }

  const std::int32_t bar = 4 * kTimeBase;
  const std::int32_t tempoEvents = last / (bar * barsPerTempo) + 1;
  std::vector<test::TempoAt> tempi;
  for (std::int32_t k = 0; k < tempoEvents; ++k) tempi.push_back({k * bar * barsPerTempo, k % 2 ? 600000 : 500000});
  test::SetMaps(*song, kTimeBase, last, tempi, {});
  SetTimeZones(*song);
  return song;
}

void BM_SetTimePositions(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)));
  TNullSongHooks hooks;
  for (auto _ : state) benchmark::DoNotOptimize(SetTimePositions(*song, hooks));
  state.counters["zones"] = song->TimeZoneElements;
  state.SetItemsProcessed(state.iterations() * kEvents);
}
// One tempo for the whole song (arg 100000 bars), and one every bar.
BENCHMARK(BM_SetTimePositions)->Arg(100000)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SongPositionToMTC(benchmark::State& state) {
  const auto song = MakeSong(8);
  const std::int32_t end = song->MaxSongPosition;
  std::int32_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SongPositionToMTC(*song, pos));
    pos = pos + 997 > end ? 0 : pos + 997;
  }
  state.counters["zones"] = song->TimeZoneElements;
}
BENCHMARK(BM_SongPositionToMTC);

}  // namespace

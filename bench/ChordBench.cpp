// Chord engine speed: building the topology table with its index at start-up,
// one lookup, one recognition, and the detection on one channel of a
// three-minute song.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "chords/ChordDetection.h"
#include "chords/ChordRecognizer.h"
#include "chords/ChordsData.h"
#include "tests/support/SongStoreBuilder.h"

namespace {

using namespace lyrivo;

void BM_BuildChordTable(benchmark::State& state) {
  for (auto _ : state) {
    TChordTable table = BuildChordTable();
    benchmark::DoNotOptimize(table.ChordsTableCount);
  }
}
BENCHMARK(BM_BuildChordTable)->Unit(benchmark::kMillisecond);

// Half of the patterns are topologies of the table, half are not.
std::vector<std::string> LookupPatterns(const TChordTable& table) {
  std::mt19937 rng(5);
  std::vector<std::string> out;
  for (int i = 0; i < 1024; ++i) {
    std::string p = table.ChordsTable[rng() % table.ChordsTable.size()].Topology;
    if (i % 2) p[rng() % 48] ^= 1;
    out.push_back(p);
  }
  return out;
}

void BM_LookupTopology(benchmark::State& state) {
  const TChordTable& table = ChordsTable();
  const auto patterns = LookupPatterns(table);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.Find(patterns[i++ & 1023]));
  }
}
BENCHMARK(BM_LookupTopology);

void BM_LookupTopologyLinearScan(benchmark::State& state) {
  const TChordTable& table = ChordsTable();
  const auto patterns = LookupPatterns(table);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.FindLinear(patterns[i++ & 1023]));
  }
}
BENCHMARK(BM_LookupTopologyLinearScan)->Unit(benchmark::kMicrosecond);

void BM_RecognizeChord(benchmark::State& state) {
  const TChordTable& table = ChordsTable();
  // Held keys as the detection passes them: bass plus a spread chord.
  std::vector<std::string> patterns;
  std::mt19937 rng(9);
  for (int i = 0; i < 256; ++i) {
    std::string p(128, '0');
    p[36 + rng() % 12] = '1';
    for (int n = 0; n < 4; ++n) p[55 + rng() % 24] = '1';
    patterns.push_back(p);
  }
  TChord chord;
  std::size_t i = 0;
  for (auto _ : state) {
    chord.Topology = patterns[i++ & 255];
    RecognizeChord(table, chord);
    benchmark::DoNotOptimize(chord.Code);
  }
}
BENCHMARK(BM_RecognizeChord);

// Three minutes at 120 beats per minute, 480 ticks per quarter: a bass note
// and a four-note chord on every beat of a four-chord progression, an eighth
// note melody above, and other channels in other tracks.
void BuildThreeMinuteSong(TSongStore& song) {
  test::SongStoreBuilder b(1, 480, 3);
  const std::array<std::array<int, 5>, 4> progression = {{
      {36, 60, 64, 67, 71},  // CM7
      {45, 57, 60, 64, 67},  // Am7
      {41, 60, 65, 69, 72},  // F
      {43, 59, 62, 65, 67},  // G7
  }};
  std::mt19937 rng(3);
  for (int beat = 0; beat < 360; ++beat) {
    const auto& chord = progression[static_cast<std::size_t>(beat / 4 % 4)];
    const int on = beat * 480;
    for (int key : chord) {
      b.Channel(0, 0x90, static_cast<std::uint8_t>(key), 90, on);
      b.Channel(0, 0x80, static_cast<std::uint8_t>(key), 64, on + 440);
    }
    for (int half = 0; half < 2; ++half) {
      const auto key = static_cast<std::uint8_t>(74 + rng() % 12);
      b.Channel(0, 0x90, key, 100, on + half * 240);
      b.Channel(0, 0x80, key, 64, on + half * 240 + 200);
    }
    b.Channel(1, 0x91, static_cast<std::uint8_t>(chord[0] - 12), 100, on);
    b.Channel(1, 0x81, static_cast<std::uint8_t>(chord[0] - 12), 64, on + 400);
    b.Channel(2, 0x99, 36, 100, on);
    b.Channel(2, 0x89, 36, 64, on + 100);
  }
  b.Finish(song);
}

void BM_DetectChordsThreeMinuteSong(benchmark::State& state) {
  const TChordTable& table = ChordsTable();
  TSongStore song;
  BuildThreeMinuteSong(song);
  ASChords chords;
  std::int32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectChordsFromChannel(table, song, 0, chords, count));
  }
  state.counters["chords"] = count;
}
BENCHMARK(BM_DetectChordsThreeMinuteSong)->Unit(benchmark::kMillisecond);

}  // namespace

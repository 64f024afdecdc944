// Chord import speed: the analysis of all channels and the import of a long
// song with a chord on every beat of 16 channels, the import of a song at one
// tick per quarter that ends near the largest tick, and the import preview
// for 100,000 syllables.
#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

#include "chords/ChordImport.h"
#include "chords/ChordImportMemo.h"
#include "song/TimeMap.h"
#include "tests/support/ChordSongs.h"

namespace {

using namespace lyrivo;

// `minutes` of 4/4 at 120 bpm, 480 per quarter: on every channel but 10 a
// triad on every beat, moving through four chords a bar.
void LongSong(TSongStore& song, int minutes) {
  test::ChordSong s(480, 1, 17);
  const int beats = minutes * 120;
  static const int kRoots[] = {60, 65, 67, 57};
  for (int ch = 0; ch < 16; ++ch) {
    if (ch == 9) continue;
    for (int b = 0; b < beats; ++b) {
      const int root = kRoots[(b + ch) % 4];
      const bool minor = root == 57;
      for (int k : {root, root + (minor ? 3 : 4), root + 7}) {
        s.Builder().Channel(static_cast<std::size_t>(ch), static_cast<std::uint8_t>(0x90 + ch),
                            static_cast<std::uint8_t>(k), 100, b * 480);
        s.Builder().Channel(static_cast<std::size_t>(ch), static_cast<std::uint8_t>(0x80 + ch),
                            static_cast<std::uint8_t>(k), 0, b * 480 + 470);
      }
    }
  }
  s.End(beats * 480);
  s.Finish(song);
}

void BM_AnalyseAllChannels30Min(benchmark::State& state) {
  ChordsTable();
  TSongStore song;
  LongSong(song, 30);
  for (auto _ : state) {
    TChannelAnalysis a = AnalyseChannels(song);
    benchmark::DoNotOptimize(a.ChordsOnChannel[0].Count);
  }
}
BENCHMARK(BM_AnalyseAllChannels30Min)->Unit(benchmark::kMillisecond);

void BM_ImportAllChannels(benchmark::State& state) {
  TSongStore song;
  LongSong(song, static_cast<int>(state.range(0)));
  const TChannelAnalysis a = AnalyseChannels(song);
  TImportChoice choice;
  choice.Channels.fill(true);
  for (auto _ : state) {
    TImportResult r = ImportChords(song, a, choice);
    benchmark::DoNotOptimize(r.XFNewArray.size());
  }
}
BENCHMARK(BM_ImportAllChannels)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

// One tick per quarter, the song's end near the largest tick: billions of
// beats on paper, a bounded grid in fact.
void BM_ImportFarEnd(benchmark::State& state) {
  TSongStore song;
  test::ChordSong s(1);
  s.Chord(0, {60, 64, 67}, 0, 1000).Chord(0, {62, 65, 69}, 1000, INT32_MAX - 100).End(INT32_MAX - 10);
  s.Finish(song);
  const TChannelAnalysis a = AnalyseChannels(song);
  TImportChoice choice;
  choice.Channels.fill(true);
  for (auto _ : state) {
    TImportResult r = ImportChords(song, a, choice);
    benchmark::DoNotOptimize(r.XFNewArray.size());
  }
}
BENCHMARK(BM_ImportFarEnd)->Unit(benchmark::kMillisecond);

// 100,000 syllables, a line break every eight, a pause of two bars every
// 64, and a chord on every second syllable.
void BM_ImportMemo100k(benchmark::State& state) {
  TSongStore song;
  test::ChordSong s;
  s.End(100000 * 240 + 200000);
  s.Finish(song);
  AXFArrayRec chords;
  std::int32_t tick = 0;
  for (int i = 0; i < 100000; ++i) {
    THyphens h;
    h.SongPosition = tick;
    h.Text = i % 8 == 7 ? "\r" : (i % 3 == 0 ? "la " : "li");
    song.HyphenArray.push_back(h);
    if (i % 2 == 0) {
      TXFArrayRec c;
      c.Chord = i % 4 ? "Am7" : "C";
      c.TickPosition = tick;
      chords.push_back(c);
    }
    tick += i % 64 == 63 ? 3840 : (i % 8 == 7 ? 4 : 236);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  const std::vector<std::string> plain(20000, "la li la li");
  for (auto _ : state) {
    std::vector<std::string> memo = BuildImportMemo(song, chords, plain);
    benchmark::DoNotOptimize(memo.size());
  }
}
BENCHMARK(BM_ImportMemo100k)->Unit(benchmark::kMillisecond);

}  // namespace

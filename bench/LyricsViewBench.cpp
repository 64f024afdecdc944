// The lyrics view's cost on long songs: the chord layout after opening or an
// edit, and the highlight that the display timer asks for every 30 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSongs.h"
#include "lyrics/LyricsView.h"
#include "song/TimeMap.h"

namespace {

using lyrivo::TSongStore;

constexpr std::int32_t TB = 480;

// `lines` lyric lines of eight syllables, one per beat, a chord every two
// beats, in 4/4 at 120 bpm.
void MakeSong(TSongStore& song, std::int32_t lines) {
  const std::int32_t beatsPerLine = 8;
  const std::int32_t end = (lines * beatsPerLine + 8) * TB;
  lyrivo::bench::SetFourFourZones(song, TB, end);
  std::int32_t pos = 4 * TB;
  for (std::int32_t l = 0; l < lines; ++l) {
    for (std::int32_t s = 0; s < beatsPerLine; ++s) {
      lyrivo::THyphens h;
      h.SongPosition = pos;
      h.TimePosition = pos * 500 / TB;
      h.Text = s % 2 == 0 ? "la" : "la ";
      song.HyphenArray.push_back(h);
      if (s % 2 == 0) {
        lyrivo::TXF_Chords c;
        c.Position = pos;
        c.ChordName = s % 4 == 0 ? "C" : "G7";
        song.XF_ChordsArray.push_back(c);
      }
      pos += TB;
    }
    lyrivo::THyphens br;
    br.Text = "\r";
    br.SongPosition = pos - TB + 4;
    br.TimePosition = br.SongPosition * 500 / TB;
    song.HyphenArray.push_back(br);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  song.XF_Counter = static_cast<std::int32_t>(song.XF_ChordsArray.size());
  lyrivo::THyphens closingSyllable;
  closingSyllable.Text = "\r";
  closingSyllable.SongPosition = end + 100000;
  song.HyphenArray.push_back(closingSyllable);
}

void BM_ChordLayout(benchmark::State& state) {
  TSongStore song;
  MakeSong(song, static_cast<std::int32_t>(state.range(0)));
  lyrivo::TLyricsDisplay view;
  std::vector<std::string> memo(static_cast<std::size_t>(state.range(0)), "la la la la la la la la");
  for (auto _ : state) {
    lyrivo::ShowLyricsWithChords(song, view, memo, 0);
    benchmark::DoNotOptimize(view.Lines.data());
  }
  state.SetItemsProcessed(state.iterations() * song.HyphenArrayElements);
}
BENCHMARK(BM_ChordLayout)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// A damaged or hostile file: long runs of line breaks, which the layout
// thins out pairwise. The cost must stay linear in the syllables.
void BM_ChordLayoutLineBreakRuns(benchmark::State& state) {
  TSongStore song;
  MakeSong(song, 1);
  const auto n = static_cast<std::int32_t>(state.range(0));
  song.HyphenArray.resize(1);
  std::int32_t pos = 4 * TB;
  for (std::int32_t i = 0; i < n; ++i, pos += 4) {
    lyrivo::THyphens h;
    h.SongPosition = pos;
    h.Text = i % 3 == 0 ? "la" : "\r";
    song.HyphenArray.push_back(h);
  }
  song.MaxSongPosition = pos + 8 * TB;
  song.TimeZone[1].SongPosition = song.TimeZone[2].SongPosition = song.MaxSongPosition + 1;
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  lyrivo::THyphens closingSyllable;
  closingSyllable.Text = "\r";
  closingSyllable.SongPosition = song.MaxSongPosition + 100000;
  song.HyphenArray.push_back(closingSyllable);
  const lyrivo::AHyphens original = song.HyphenArray;
  lyrivo::TLyricsDisplay view;
  std::vector<std::string> memo;
  for (auto _ : state) {
    state.PauseTiming();
    song.HyphenArray = original;
    song.HyphenArrayElements = n + 1;
    state.ResumeTiming();
    lyrivo::ShowLyricsWithChords(song, view, memo, 0);
    benchmark::DoNotOptimize(view.Lines.data());
  }
  state.SetItemsProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_ChordLayoutLineBreakRuns)->Arg(3000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The highlight walks from the first entry: the cost at the song's end.
void BM_HighlightAtEnd(benchmark::State& state) {
  TSongStore song;
  MakeSong(song, static_cast<std::int32_t>(state.range(0)));
  lyrivo::TLyricsDisplay view;
  std::vector<std::string> memo(static_cast<std::size_t>(state.range(0)), "la la la la la la la la");
  lyrivo::ShowLyricsWithChords(song, view, memo, 0);
  const std::int32_t last = song.dHyphenArray[static_cast<std::size_t>(song.dHyphenArrayElements - 1)].TimePosition;
  for (auto _ : state) {
    lyrivo::SelectHyphenAtPosition(song, view, last);
    benchmark::DoNotOptimize(view.SelStart);
  }
}
BENCHMARK(BM_HighlightAtEnd)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

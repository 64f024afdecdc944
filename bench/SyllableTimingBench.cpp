// The syllable timing commands on 2,000 syllables with one tempo and on
// 100,000 syllables with 10,000 tempo zones: each must stay one pass over
// the syllables and the zones, with the lyric events written back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/LyricsView.h"
#include "lyrics/TapTiming.h"
#include "song/Lyrics.h"
#include "song/MelodyTrack.h"
#include "song/Song.h"
#include "song/SongHooks.h"
#include "song/SyllableTiming.h"
#include "song/TimeMap.h"
#include "tests/support/SongTables.h"

namespace {

using namespace lyrivo;

constexpr std::int32_t kTimeBase = 480;
constexpr std::int32_t kStep = 240;  // ticks between melody notes and syllables

// A melody note and a syllable every eighth (each eighth syllable a line
// break), title and artist in front, `zones` tempo zones of 120 and 100 bpm.
std::unique_ptr<TSongStore> MakeSong(std::int32_t syllables, std::int32_t zones) {
  auto song = std::make_unique<TSongStore>();
  song->NumberOfSourceTracks = 1;
  song->MidiTrack.resize(2);
  // E.g. 2000 syllables give 2008 * 240 = 481920, which lies past the last note at 2004 * 240 and
  // past the last syllable.
  const std::int32_t last = (syllables + 8) * kStep;
  TMyTrack& melody = song->MidiTrack[0];
  melody.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  // Notes start at tick 240, and each syllable at (i + 1) * 240 + 10 lies 10 ticks after its note.
  for (std::int32_t i = 1; i <= syllables + 4; ++i) melody.Append(NewChannelEvent(0x90, 60, 100, i * kStep));
  melody.Append(NewMetaEvent(0x2F, {}, last));
  TMyTrack& lyrics = song->MidiTrack[1];
  lyrics.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  lyrics.Append(NewMetaEvent(0x2F, {}, last));

  // With one zone the span exceeds `last`, so a single tempo starts at 0 and covers the song.
  const std::int32_t span = last / zones + 1;
  std::vector<test::TempoAt> tempi;
  // Even zones get 500000 and odd zones 600000, so neighbouring zones always differ.
  for (std::int32_t k = 0; k < zones; ++k) tempi.push_back({k * span, k % 2 ? 600000 : 500000});
  test::SetMaps(*song, kTimeBase, last, tempi, {});
  // Count later reports song.TimeZoneElements, the zones this call leaves.
  SetTimeZones(*song);

  auto add = [&song](std::string text, std::int32_t pos) {
    THyphens h;
    h.Text = std::move(text);
    h.SongPosition = pos;
    song->HyphenArray.push_back(std::move(h));
  };
  // Title and artist with their breaks lie before the first note at 240.
  add("Title", 108);
  add("\r", 112);
  add("Artist", 120);
  add("\r", 124);
  // Every eighth syllable (i % 8 == 7) is a line break instead of "la".
  for (std::int32_t i = 0; i < syllables; ++i) add(i % 8 == 7 ? "\r" : "la", (i + 1) * kStep + 10);
  // Counted before the last break is added, so that break at last + 100000 stays outside the
  // counted elements and outside the display loop below.
  song->HyphenArrayElements = static_cast<std::int32_t>(song->HyphenArray.size());
  add("\r", last + 100000);
  UpdateHyphenTimes(*song);
  BuildMelodyTrack(*song);
  // The display list of a plain layout.
  song->dHyphenArray = song->HyphenArray;
  song->dHyphenArrayElements = song->HyphenArrayElements;
  for (std::int32_t i = 0; i < song->dHyphenArrayElements; ++i)
    song->dHyphenArray[static_cast<std::size_t>(i)].OrgIndex = i;
  return song;
}

void Sizes(benchmark::internal::Benchmark* b) {
  // range(0) is the number of syllables and range(1) the number of zones.
  b->Args({2000, 1})->Args({100000, 10000})->Unit(benchmark::kMillisecond);
}

void Count(benchmark::State& state, const TSongStore& song) {
  state.counters["zones"] = song.TimeZoneElements;
  // Items are the counted entries: the syllables plus the four title and artist entries.
  state.SetItemsProcessed(state.iterations() * song.HyphenArrayElements);
}

void BM_AssignHyphensToNotes(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  TNullSongHooks hooks;
  // The song is built once, so later iterations run on what earlier ones left.
  for (auto _ : state) benchmark::DoNotOptimize(AssignHyphensToNotes(*song, hooks));
  Count(state, *song);
}
BENCHMARK(BM_AssignHyphensToNotes)->Apply(Sizes);

void BM_QuantizeLyrics(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  TNullSongHooks hooks;
  int factor = 0;
  // The factor cycles through 0, 1, 2 and 3 on the same song.
  for (auto _ : state) benchmark::DoNotOptimize(QuantizeLyrics(*song, hooks, factor++ % 4));
  Count(state, *song);
}
BENCHMARK(BM_QuantizeLyrics)->Apply(Sizes);

void BM_MoveLyrics(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  TNullSongHooks hooks;
  std::int32_t ms = 3000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MoveLyrics(*song, hooks, ms));
    // Alternating +3000 and -3000 moves the lyrics back every second iteration.
    ms = -ms;
  }
  Count(state, *song);
}
BENCHMARK(BM_MoveLyrics)->Apply(Sizes);

void BM_WriteBackTappedTimes(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  TNullSongHooks hooks;
  std::int32_t shift = 7;
  for (auto _ : state) {
    // Every syllable tapped a little off its time.
    for (std::int32_t i = 4; i < song->dHyphenArrayElements; ++i)
      song->dHyphenArray[static_cast<std::size_t>(i)].TimePosition += shift;
    shift = -shift;
    song->TextChanged = true;
    benchmark::DoNotOptimize(WriteBackTappedTimes(*song, hooks));
  }
  Count(state, *song);
}
BENCHMARK(BM_WriteBackTappedTimes)->Apply(Sizes);

void BM_HideNoteAt(benchmark::State& state) {
  const auto song = MakeSong(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  TNullSongHooks hooks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HideNoteAt(*song, hooks, 1000));
    // The undo runs inside the timed loop, so each measurement includes it and each iteration
    // starts from the same song.
    UndoHideNote(*song, hooks);
  }
  Count(state, *song);
}
BENCHMARK(BM_HideNoteAt)->Apply(Sizes);

void BM_TapSyllable(benchmark::State& state) {
  const auto song = MakeSong(100000, 10000);
  TLyricsDisplay view;
  ShowLyricsPlain(*song, view, HyphensOnlyLines(*song));
  view.RecordingTiming = true;
  const TTapSettings settings{true, [](const std::string&) { return false; }};
  bool fromTop = true;
  view.CurrentHyphen = 0;
  std::int32_t t = 0;
  for (auto _ : state) {
    // t grows by 10 per tap; when TapSyllable returns false, tapping restarts at syllable 0 from
    // the top.
    if (!TapSyllable(*song, view, t += 10, settings, fromTop)) {
      view.CurrentHyphen = 0;
      fromTop = true;
    }
  }
}
BENCHMARK(BM_TapSyllable);

void BM_DeleteAllLyrics(benchmark::State& state) {
  TNullSongHooks hooks;
  for (auto _ : state) {
    // Building the song and inserting the lyrics are kept out of the timing; only DeleteAllLyrics
    // is measured.
    state.PauseTiming();
    auto song = MakeSong(100000, 10000);
    InsertLyrics(*song, hooks);
    state.ResumeTiming();
    benchmark::DoNotOptimize(DeleteAllLyrics(*song, hooks));
    state.PauseTiming();
    song.reset();
    state.ResumeTiming();
  }
}
// Fixed at 5 iterations, since each one needs a newly built 100,000-syllable song.
BENCHMARK(BM_DeleteAllLyrics)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

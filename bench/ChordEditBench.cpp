// Transposing and editing chords on long songs: the transposer with the
// redraw that follows it on the largest corpus song, and the XF chords editor
// opened and saved on a long synthetic song.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSongs.h"
#include "chords/XFChordsEditor.h"
#include "lyrics/LyricsView.h"
#include "song/Lyrics.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "song/Transpose.h"

namespace {

using namespace lyrivo;

// Passing the error code keeps the iterator from throwing, so an unreadable corpus gives an empty
// path and the benchmark skips.
std::filesystem::path LargestCorpusSong() {
  std::filesystem::path best;
  std::uintmax_t size = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LYRIVO_CORPUS_DIR, ec)) {
    const auto name = entry.path().filename().string();
    // The empty-track stress files are large without a note.
    if (!entry.is_regular_file() || entry.path().extension() != ".mid" || name.starts_with("empty-")) continue;
    // The comparison is strict, so among files of equal size the first one found is kept.
    if (entry.file_size() > size) {
      size = entry.file_size();
      best = entry.path();
    }
  }
  return best;
}

void BM_TransposeSongWithRedraw(benchmark::State& state) {
  const auto path = LargestCorpusSong();
  if (path.empty()) return state.SkipWithError("no corpus");
  std::ifstream in(path, std::ios::binary);
  AByte data{std::istreambuf_iterator<char>(in), {}};
  bench::TNoVoiceNames voices;
  TNullSongHooks hooks;
  TSongStore song;
  if (!OpenSongData(song, path.string(), data, voices, hooks).Loaded) return state.SkipWithError("unreadable");
  TLyricsDisplay view;
  std::vector<std::string> memo;
  std::int32_t notes = 0;
  // Events whose DType is 1 are counted here and reported as the "channel events" counter.
  for (const TMyTrack& t : song.MidiTrack)
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) notes += e->DType == 1 ? 1 : 0;
  std::int32_t shift = 0;
  for (auto _ : state) {
    // shift alternates 5, -4, 5, -4, so each pair of iterations leaves the song one semitone
    // higher than before.
    shift = shift == 5 ? -4 : 5;
    TransposeSong(song, shift, TTransposeOptions{});
    memo = HyphensOnlyLines(song);
    // The chord view is drawn only when the song has both syllables and XF chords; otherwise the
    // plain view is drawn.
    if (song.HyphenArrayElements > 0 && song.XF_Counter > 0)
      ShowLyricsWithChords(song, view, memo, 0);
    else
      ShowLyricsPlain(song, view, memo);
    benchmark::DoNotOptimize(view.Lines.data());
  }
  state.counters["channel events"] = notes;
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_TransposeSongWithRedraw)->Unit(benchmark::kMillisecond);

constexpr std::int32_t TB = 480;

// `lines` lyric lines of eight syllables, one per beat, a chord every two
// beats as events of track 0, in 4/4 at 120 bpm.
void MakeChordSong(TSongStore& song, std::int32_t lines) {
  // With 500 lines, end is (4000 + 8) * 480 = 1,923,840 ticks. That leaves a bar before the first
  // syllable at 4 * TB and a bar after the last line.
  const std::int32_t end = (lines * 8 + 8) * TB;
  bench::SetFourFourZones(song, TB, end);
  song.NumberOfSourceTracks = 1;
  song.MidiTrack.resize(2);
  // Each track opens with a meta event of type 0x21 at tick 0 and later closes with an
  // end-of-track event at `end`.
  for (TMyTrack& t : song.MidiTrack) t.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  std::int32_t pos = 4 * TB;
  for (std::int32_t l = 0; l < lines; ++l) {
    for (std::int32_t s = 0; s < 8; ++s) {
      THyphens h;
      h.SongPosition = pos;
      h.Text = s % 2 == 0 ? "la" : "la ";
      song.HyphenArray.push_back(h);
      // Even syllables carry a chord, which gives four chords a line, alternating between two root
      // bytes.
      if (s % 2 == 0) {
        const char root = s % 4 == 0 ? '\x31' : '\x35';
        song.MidiTrack[0].Append(NewMetaEvent(0x7F, std::string{'\x43', '\x7B', '\x01', root, '\0', '\x7F', '\x7F'}, pos));
      }
      pos += TB;
    }
    THyphens br;
    br.Text = "\r";
    // By now pos has moved one beat past the line's last syllable, so the break sits 4 ticks after
    // that syllable.
    br.SongPosition = pos - TB + 4;
    song.HyphenArray.push_back(br);
  }
  for (TMyTrack& t : song.MidiTrack) t.Append(NewMetaEvent(0x2F, {}, end));
  // The count is taken before the closing syllable is added, so that entry, at end + 100000, lies
  // outside HyphenArrayElements.
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  THyphens closingSyllable;
  closingSyllable.Text = "\r";
  closingSyllable.SongPosition = end + 100000;
  song.HyphenArray.push_back(closingSyllable);
  song.XF_TrackNb = 0;
  // XF_TrackNb is set first so that the chords are read from the events of track 0.
  RereadXFChords(song);
}

// Opening the chord-line form and saving it with one line changed.
void BM_ChordEditorOpenAndSave(benchmark::State& state) {
  const auto lines = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    // Building the song and the memo is kept out of the timing; only opening, editing and saving
    // are measured.
    state.PauseTiming();
    TSongStore song;
    MakeChordSong(song, lines);
    const std::vector<std::string> memo = HyphensOnlyLines(song);
    state.ResumeTiming();
    const TXFChordsText opened = ChordLineText(song, memo);
    std::vector<std::string> text = opened.Lines;
    // The middle line is rounded down to an even index; for example, 7 lines give index 2.
    text[text.size() / 2 & ~std::size_t{1}] = " Am";
    const TXFChordsParse parse = ParseChordLineText(song, opened, text);
    WriteXFChords(song, parse.Chords, false);
    benchmark::DoNotOptimize(song.XF_Counter);
  }
  // Each line holds four chords, so the items counted are chords written.
  state.SetItemsProcessed(state.iterations() * lines * 4);
}
BENCHMARK(BM_ChordEditorOpenAndSave)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same with the position text.
void BM_PositionEditorOpenAndSave(benchmark::State& state) {
  const auto lines = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TSongStore song;
    MakeChordSong(song, lines);
    state.ResumeTiming();
    const TXFChordsText opened = PositionText(song);
    std::vector<std::string> text = opened.Lines;
    // The first 11 characters of the middle line are kept, and Am is put after them.
    text[text.size() / 2] = text[text.size() / 2].substr(0, 11) + "Am";
    const TXFChordsParse parse = ParsePositionText(song, opened, text);
    WriteXFChords(song, parse.Chords, false);
    benchmark::DoNotOptimize(song.XF_Counter);
  }
  // As in the chord-line benchmark, the items counted are the four chords of each line.
  state.SetItemsProcessed(state.iterations() * lines * 4);
}
BENCHMARK(BM_PositionEditorOpenAndSave)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

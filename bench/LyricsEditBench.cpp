// The lyrics editor's save on long texts, and the RTF reader on the largest
// file an import takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "lyrics/RtfReader.h"
#include "song/TimeMap.h"
#include "tests/support/EditorLines.h"

namespace {

using lyrivo::TSongStore;

// `syllables` syllables, eight to a line, one per beat in 4/4 at 480 ticks,
// with title and artist lines and an empty lyrics track to write into.
void MakeSong(TSongStore& song, std::int32_t syllables) {
  constexpr std::int32_t tb = 480;
  song.SourceTimeBase = tb;
  song.MaxSongPosition = (syllables + 16) * tb;
  song.TimeSignature.clear();
  song.TimeSignElements = 0;
  song.TempoArray.clear();
  song.TempoArrayElements = 0;
  lyrivo::SetTimeZones(song);
  song.NumberOfSourceTracks = 1;
  song.MidiTrack.clear();
  song.MidiTrack.resize(2);
  for (auto& track : song.MidiTrack) {
    track.Append(lyrivo::NewMetaEvent(0x21, std::string(1, '\0'), 0));
    track.Append(lyrivo::NewMetaEvent(0x2F, "", song.MaxSongPosition));
    track.TrkEventCounter = 2;
  }
  song.HyphenArray.clear();
  auto add = [&song](std::string text, std::int32_t pos) {
    lyrivo::THyphens h;
    h.Text = std::move(text);
    h.SongPosition = pos;
    song.HyphenArray.push_back(std::move(h));
  };
  add("Title", 108);
  add("\r", 112);
  add("Artist", 116);
  add("\r", 120);
  std::int32_t pos = 4 * tb;
  for (std::int32_t i = 0; i < syllables; ++i, pos += tb) {
    add(i % 2 == 0 ? "la" : "la ", pos);
    if (i % 8 == 7) add("\r", pos + 4);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  song.HyphenArray.emplace_back();
}

void BM_EditorSave(benchmark::State& state, int mode) {
  const auto syllables = static_cast<std::int32_t>(state.range(0));
  TSongStore song;
  lyrivo::TNullSongHooks hooks;
  for (auto _ : state) {
    state.PauseTiming();
    MakeSong(song, syllables);
    lyrivo::TEditSaveInput input;
    input.Mode = mode;
    input.Lines = mode == lyrivo::emPlain ? lyrivo::test::SplitEditorLines(lyrivo::BuildPlainEditText(song, -1).Text)
                                          : lyrivo::BuildPositionEditText(song, -1).Lines;
    // One inserted syllable in the middle, so the text is parsed and aligned.
    input.Lines[input.Lines.size() / 2] += mode == lyrivo::emPlain ? " new" : "x";
    state.ResumeTiming();
    const auto result = lyrivo::SaveEditorText(song, hooks, input);
    if (result.Status != lyrivo::TEditSaveStatus::Saved) state.SkipWithError("not saved");
  }
  state.SetItemsProcessed(state.iterations() * syllables);
}
BENCHMARK_CAPTURE(BM_EditorSave, plain, lyrivo::emPlain)->Arg(100000)->Unit(benchmark::kMillisecond);
// A position text of 100000 syllables passes the 1 MiB bound.
BENCHMARK_CAPTURE(BM_EditorSave, positions, lyrivo::emPositions)->Arg(50000)->Unit(benchmark::kMillisecond);

// 16 MiB of RTF: a picture of hex data after every few paragraphs of lyrics.
std::string LargeRtf() {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\n";
  const std::string picture = "{\\*\\shppict{\\pict\\pngblip\\picw64\\pich64 " + std::string(60000, 'a') + "}}";
  std::int32_t paragraph = 0;
  while (rtf.size() < (16u << 20) - 70000) {
    for (int k = 0; k < 8; ++k)
      rtf += "\\pard\\plain A-ma-zing grace, how sweet the sound \\u8217\\'92s " + std::to_string(paragraph++) + "\\par\n";
    rtf += picture;
  }
  rtf += "}";
  return rtf;
}

void BM_RtfReader(benchmark::State& state) {
  const std::string rtf = LargeRtf();
  for (auto _ : state) {
    const auto text = lyrivo::RtfToText(rtf);
    if (text.Status != lyrivo::TRtfStatus::Ok) state.SkipWithError("not read");
    benchmark::DoNotOptimize(text.Text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_RtfReader)->Unit(benchmark::kMillisecond);

}  // namespace

// The hyphenation command's cost: one press of OK over a long lyrics text,
// loading the pattern file included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lyrics/Hyphenation.h"

namespace {

// `lines` lyric lines of German words, as the editor's plain form holds them.
std::vector<std::string> LyricsText(int lines) {
  const char* const words[] = {"Sonnenschein", "Liebe", "Mädchen", "Schmetterling", "Abend",
                               "Straße", "wunderbar", "Herzen", "(Sehnsucht),", "Nacht"};
  std::vector<std::string> text = {"Titel", "Interpret"};
  for (int l = 0; l < lines; ++l) {
    std::string line;
    for (int w = 0; w < 8; ++w) line += std::string(words[(l + w) % 10]) + " ";
    text.push_back(line);
  }
  return text;
}

void BM_HyphenateLyrics(benchmark::State& state) {
  const std::vector<std::string> text = LyricsText(static_cast<int>(state.range(0)));
  const std::string path = std::string(LYRIVO_HYPHEN_DIR) + "/Lang_ger.hyp";
  for (auto _ : state) {
    lyrivo::THyphenation engine;
    if (!engine.LoadHyphenation(path)) {
      state.SkipWithError("no pattern file");
      return;
    }
    benchmark::DoNotOptimize(lyrivo::HyphenateLines(text, engine, false));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_HyphenateLyrics)->Arg(60)->Arg(6000)->Unit(benchmark::kMillisecond);

}  // namespace

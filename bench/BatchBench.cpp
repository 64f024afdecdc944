// Batch update: files per second of a whole run over a temporary copy of the
// corpus (scan, open, build, save over itself), and of opening and building
// alone (what the run costs without the disk's flushes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/VoiceNames.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"

namespace {

namespace fs = std::filesystem;

const lyrivo::TVoiceNames& Voices() {
  // The voice table is built on the first call, so its cost stays outside every timed loop.
  static const lyrivo::TVoiceNames voices;
  return voices;
}

// The corpus's ".mid" files copied flat into a fresh folder.
fs::path CopyCorpus() {
  // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed. On
  // failure the function returns an empty path.
  std::string pattern = (fs::temp_directory_path() / "lyrivo-batch-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  int k = 0;
  for (const auto& e : fs::recursive_directory_iterator(LYRIVO_CORPUS_DIR)) {
    if (!e.is_regular_file() || e.path().extension() != ".mid") continue;
    // Numbered names keep files that share a name in different subfolders from colliding in the
    // flat copy.
    fs::copy_file(e.path(), fs::path(pattern) / (std::to_string(k++) + ".mid"));
  }
  return pattern;
}

void BM_BatchUpdateOfTheCorpus(benchmark::State& state) {
  const fs::path root = CopyCorpus();
  lyrivo::TBatchOptions options;
  // The Args 1, 4 and 8 become the number of save threads.
  options.SaveThreads = static_cast<int>(state.range(0));
  const std::atomic<bool> cancel{false};
  std::int64_t files = 0;
  // Each iteration scans the folder again and runs the whole batch, saving every file over itself.
  for (auto _ : state) {
    const auto scan = lyrivo::ScanMidiFolder(root.string(), cancel);
    const auto result = lyrivo::RunBatch(scan, options, Voices(), cancel);
    files += result.Found;
    benchmark::DoNotOptimize(result.Written);
  }
  // kIsRate divides the summed count by the elapsed time; for example, 300 files over 2 s gives
  // 150 files/s.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_BatchUpdateOfTheCorpus)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchOpenAndBuildOfTheCorpus(benchmark::State& state) {
  const fs::path root = CopyCorpus();
  const std::atomic<bool> cancel{false};
  const auto scan = lyrivo::ScanMidiFolder(root.string(), cancel);
  std::int64_t files = 0;
  for (auto _ : state) {
    for (const auto& file : scan.Files) {
      lyrivo::TSongStore song;
      lyrivo::TNullSongHooks hooks;
      // A file that does not open is neither built nor counted. A build that throws is still
      // counted.
      if (!lyrivo::OpenSong(song, file, Voices(), hooks).Loaded) continue;
      try {
        // Format 0 files are built with their path; other formats are built from the song alone.
        if (song.MidiFileFormat == 0)
          lyrivo::BuildFormat0(song, file);
        else
          lyrivo::BuildFormat1(song);
      } catch (const std::exception&) {
      }
      benchmark::DoNotOptimize(song.DestMidi.data());
      ++files;
    }
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_BatchOpenAndBuildOfTheCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

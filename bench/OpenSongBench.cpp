// Time to open a song: every file of the corpus, and a generated karaoke song
// of 1,000,000 events (notes on 16 channels and a lyric every 10 events).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSongs.h"
#include "song/OpenSong.h"

namespace {

using namespace lyrivo;

// Writes v as four bytes, most significant first; 6 becomes 00 00 00 06.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Collects 7-bit groups lowest first, then writes them highest first with the top bit set on all
// but the last byte; 200 gives groups 72 and 1 and is written as 0x81 0x48. The do-while makes 0
// come out as one zero byte.
void PutVarLen(std::string& out, std::uint32_t v) {
  char groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<char>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>(groups[i] | (i > 0 ? 0x80 : 0));
}

void PutChunk(std::string& file, const std::string& body) {
  file += "MTrk";
  Put32(file, static_cast<std::uint32_t>(body.size()));
  file += body;
}

// Format 1: a conductor track, a note track and a lyric track; `events` counts
// the note and lyric events together.
std::string GeneratedSong(std::size_t events) {
  std::string conductor;
  PutVarLen(conductor, 0);
  conductor += std::string("\xFF\x51\x03\x07\xA1\x20", 6);
  PutVarLen(conductor, 0);
  conductor += std::string("\xFF\x58\x04\x04\x02\x18\x08", 7);
  PutVarLen(conductor, 0);
  conductor += std::string("\xFF\x2F\x00", 3);

  std::string notes, lyrics;
  // With 1,000,000 events this gives 100,000 lyric events and 900,000 note events.
  const std::size_t lyricCount = events / 10;
  const std::size_t noteCount = events - lyricCount;
  for (std::size_t i = 0; i < noteCount; ++i) {
    // Even i writes a note-on at no delta and odd i the note-off 24 ticks later; both use i / 2,
    // so each pair shares channel and key, channels cycle over 16 and keys over 48 to 71.
    PutVarLen(notes, i % 2 == 0 ? 0 : 24);
    const auto channel = static_cast<char>((i / 2) % 16);
    notes += static_cast<char>((i % 2 == 0 ? 0x90 : 0x80) | channel);
    notes += static_cast<char>(48 + (i / 2) % 24);
    notes += static_cast<char>(i % 2 == 0 ? 100 : 64);
  }
  PutVarLen(notes, 0);
  notes += std::string("\xFF\x2F\x00", 3);
  // Ten syllables to a line, spread over the song like the notes.
  const std::uint32_t step = static_cast<std::uint32_t>(std::max<std::size_t>(1, noteCount * 12 / std::max<std::size_t>(1, lyricCount)));
  // The step comes to 900,000 * 12 / 100,000 = 108 ticks, so 99,999 steps span about the
  // 10,800,000 ticks of the 450,000 note-offs; the max calls keep it at least 1 and avoid a
  // division by zero when there are fewer than ten events.
  for (std::size_t i = 0; i < lyricCount; ++i) {
    PutVarLen(lyrics, i == 0 ? 0 : step);
    // Every tenth syllable ends its line with a carriage return; the others alternate between one
    // joined to the next and one followed by a space.
    const std::string text = i % 10 == 9 ? "la\r" : (i % 2 == 0 ? "La" : "la ");
    lyrics += "\xFF\x05";
    PutVarLen(lyrics, static_cast<std::uint32_t>(text.size()));
    lyrics += text;
  }
  PutVarLen(lyrics, 0);
  lyrics += std::string("\xFF\x2F\x00", 3);

  std::string file = "MThd";
  Put32(file, 6);
  file += std::string("\x00\x01\x00\x03\x01\xE0", 6);
  PutChunk(file, conductor);
  PutChunk(file, notes);
  PutChunk(file, lyrics);
  return file;
}

// Opens the file into one reused song each iteration; the counters report the last open, and the
// byte rate reads the file's size on disk, so the file must still exist after the loop.
void OpenFile(benchmark::State& state, const std::string& path) {
  bench::TNoVoiceNames voices;
  TNullSongHooks hooks;
  TSongStore song;
  bool loaded = false;
  for (auto _ : state) {
    loaded = OpenSong(song, path, voices, hooks).Loaded;
    benchmark::DoNotOptimize(song.HyphenArrayElements);
  }
  state.counters["loaded"] = loaded ? 1 : 0;
  state.counters["syllables"] = song.HyphenArrayElements;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void OpenGeneratedSong(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "lyrivo-bench-million.mid";
  {
    // The inner scope closes the stream, so all bytes are written before the song is opened.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = GeneratedSong(static_cast<std::size_t>(state.range(0)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  OpenFile(state, path.string());
  std::error_code ec;
  // Removal waits until OpenFile has read the file size; the error_code form keeps a failed
  // removal from throwing.
  std::filesystem::remove(path, ec);
}
BENCHMARK(OpenGeneratedSong)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Runs during static initialisation, before the benchmarks run, so each corpus file is registered
// in time; a missing corpus folder sets ec and registers nothing.
const int kCorpusRegistered = [] {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LYRIVO_CORPUS_DIR, ec)) {
    const auto ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".mid" || ext == ".kar" || ext == ".rmi")) files.push_back(entry.path());
  }
  // Sorting gives the registered benchmarks a fixed order.
  std::sort(files.begin(), files.end());
  const std::filesystem::path root(LYRIVO_CORPUS_DIR);
  for (const auto& f : files) {
    const std::string path = f.string();
    benchmark::RegisterBenchmark(("OpenCorpusFile/" + std::filesystem::relative(f, root).string()).c_str(),
                                 [path](benchmark::State& state) { OpenFile(state, path); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.02);
  }
  return static_cast<int>(files.size());
}();

}  // namespace

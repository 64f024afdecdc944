// MIDI file reader throughput: MB/s (bytes), events/s (items) and heap bytes
// held per stored event, on a generated file of 1,000,000 channel events and
// on the shared corpus, one benchmark per readable file plus the whole set.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "song/MidiReader.h"
#include "song/Song.h"

namespace {

using lyrivo::AByte;
using lyrivo::TSongStore;

// One voice table built on first use and shared by every read, so its construction is never timed.
const lyrivo::TVoiceNames& Voices() {
  static const lyrivo::TVoiceNames voices;
  return voices;
}

// Same 7-bit encoding as the delta times: groups collected lowest first, written highest first
// with the continuation bit on all but the last; 240 becomes 0x81 0x70, and 0 a single zero byte.
void PutVarLen(AByte& out, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// Most significant byte first; each cast keeps only the low eight bits of the shifted value.
void Put32(AByte& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Format 1, 8 tracks of 125,000 channel events each: notes (partly in running
// status), controllers, program changes and pitch bends, with a tempo map.
AByte GeneratedSong() {
  constexpr int kTracks = 8;
  constexpr int kEventsPerTrack = 125000;
  AByte file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
  for (int t = 0; t < kTracks; ++t) {
    AByte body;
    // Only the first track carries meta events ahead of its channel events.
    if (t == 0) {
      body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
      body.insert(body.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    }
    const auto ch = static_cast<std::uint8_t>(t);
    for (int i = 0; i < kEventsPerTrack; ++i) {
      // Keys stay within 36 to 83 and programs within 0 to 127, so every data byte is below 0x80.
      const auto key = static_cast<std::uint8_t>(36 + (i * 7 + t) % 48);
      // Each run of ten events gives one program change, one controller, one pitch bend 10 ticks
      // later and seven events from the default branch.
      switch (i % 10) {
        case 0:
          body.push_back(0x00);
          body.insert(body.end(), {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(i % 128)});
          break;
        case 1:
          body.push_back(0x00);
          body.insert(body.end(), {static_cast<std::uint8_t>(0xB0 | ch), 7, 100});
          break;
        case 2:
          PutVarLen(body, 10);
          body.insert(body.end(), {static_cast<std::uint8_t>(0xE0 | ch), 0, 64});
          break;
        default:
          // Every third default event waits 240 ticks; the rest share the time of the event
          // before.
          PutVarLen(body, static_cast<std::uint32_t>(i % 3 == 0 ? 240 : 0));
          // Odd events write no status byte and carry velocity 0, so the reader takes the status
          // of the event before them (running status).
          if (i % 2 == 0) body.push_back(static_cast<std::uint8_t>(0x90 | ch));
          body.insert(body.end(), {key, static_cast<std::uint8_t>(i % 2 == 0 ? 90 : 0)});
          break;
      }
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
  }
  return file;
}

// Stored events without the head and closing nodes the reader adds.
std::int64_t StoredEvents(const TSongStore& song) {
  std::int64_t n = 0;
  for (const auto& track : song.MidiTrack)
    for (lyrivo::PtrMidiEvent e = track.First(); e; e = e->Next()) ++n;
  return n - 2 * static_cast<std::int64_t>(song.MidiTrack.size());
}

struct TReadFigures {
  std::int64_t events = 0;
  double bytesPerEvent = 0;
};

// One read outside the timed loop: the events it stores and the heap they take.
TReadFigures MeasureOnce(const AByte& bytes) {
  TSongStore song;
  song.SourceData = bytes;
  // uordblks is glibc's count of heap bytes in use; the source is copied before this sample so the
  // file itself is not counted, and the song outlives the second sample so its nodes are still
  // held.
  const std::size_t before = mallinfo2().uordblks;
  lyrivo::ParseMidiFile(song, Voices());
  const std::size_t after = mallinfo2().uordblks;
  TReadFigures f;
  f.events = StoredEvents(song);
  // With no events the figure stays 0 instead of dividing by zero.
  if (f.events > 0) f.bytesPerEvent = static_cast<double>(after - before) / static_cast<double>(f.events);
  return f;
}

// Setup copies each file into its own song and measures it once; only the parse loop is timed.
void RunReads(benchmark::State& state, const std::vector<AByte>& files) {
  std::vector<std::unique_ptr<TSongStore>> songs;
  std::int64_t bytes = 0, events = 0, heapEvents = 0;
  double heap = 0;
  for (const AByte& file : files) {
    auto song = std::make_unique<TSongStore>();
    song->SourceData = file;
    songs.push_back(std::move(song));
    const TReadFigures f = MeasureOnce(file);
    bytes += static_cast<std::int64_t>(file.size());
    events += f.events;
    // Heap is weighted by event count, so bytes_per_event is a mean over events, not files: 100
    // events at 40 bytes and 300 at 20 give 25.
    heap += f.bytesPerEvent * static_cast<double>(f.events);
    heapEvents += f.events;
  }
  for (auto _ : state) {
    for (auto& song : songs) {
      lyrivo::ParseMidiFile(*song, Voices());
      benchmark::DoNotOptimize(song->MaxSongPosition);
    }
    // Releasing the nodes is not part of reading.
    state.PauseTiming();
    // Emptied after each pass so the next parse starts with no stored nodes.
    for (auto& song : songs) song->ClearMidiMemory();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * events);
  state.counters["events"] = static_cast<double>(events);
  state.counters["bytes_per_event"] = heapEvents > 0 ? heap / static_cast<double>(heapEvents) : 0;
}

void BM_ReadMillionChannelEvents(benchmark::State& state) {
  // Static, so the million-event file is built once however often the benchmark runs.
  static const std::vector<AByte> files = {GeneratedSong()};
  RunReads(state, files);
}
BENCHMARK(BM_ReadMillionChannelEvents)->Unit(benchmark::kMillisecond);

AByte LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
  return AByte(std::istreambuf_iterator<char>(in), {});
}

// Only EMidiError marks a file as unreadable; any other exception passes through.
bool Reads(const AByte& bytes) {
  TSongStore song;
  song.SourceData = bytes;
  try {
    lyrivo::ParseMidiFile(song, Voices());
    return true;
  } catch (const lyrivo::EMidiError&) {
    return false;
  }
}

// Registers BM_ReadCorpus/<file> for each readable corpus file and
// BM_ReadCorpus/all for the whole set in one pass.
const bool kCorpusRegistered = [] {
  namespace fs = std::filesystem;
  const fs::path root = LYRIVO_CORPUS_DIR;
  // Without the corpus folder nothing is registered, not even BM_ReadCorpus/all.
  if (!fs::is_directory(root)) return false;
  std::vector<fs::path> paths;
  // Every regular file is tried whatever its extension; Reads drops those the parser rejects.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  auto all = std::make_shared<std::vector<AByte>>();
  for (const fs::path& path : paths) {
    AByte bytes = LoadFile(path);
    if (!Reads(bytes)) continue;
    // The copy into all must come before bytes is moved into one.
    all->push_back(bytes);
    // The shared_ptr lets the registered lambda keep its file for as long as the benchmark exists.
    auto one = std::make_shared<std::vector<AByte>>(1, std::move(bytes));
    benchmark::RegisterBenchmark(("BM_ReadCorpus/" + fs::relative(path, root).string()).c_str(),
                                 [one](benchmark::State& state) { RunReads(state, *one); })
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_ReadCorpus/all",
                               [all](benchmark::State& state) { RunReads(state, *all); })
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

// The player on a real MIDI path: a private JACK server (dummy driver, 256
// frames at 44.1 kHz) carries the song from the player's RtMidi output to a
// capturing client. Reports how late each event arrives against its song
// time, and the CPU time of the player thread while idle and while playing.
#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>
#include <time.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/MidiPlayer.h"
#include "tests/playback/jack/CorpusSong.h"
#include "tests/playback/jack/PrivateJackServer.h"

namespace lyrivo {
namespace {

using Clock = std::chrono::steady_clock;

// A private server for this run, under the tests' guard: stopped cleanly at
// exit, or by the guard however the run ends.
bool JackReady() {
  // Function-local statics start the server once, on the first call, and every later call returns
  // that first result; the server lives until the program exits.
  static test::PrivateJackServer server;
  static const bool started = server.Start();
  return started;
}

// Remembers where on the steady clock the song clock started.
class MarkedStopWatch final : public IStopWatch {
 public:
  // The origin moves only when the watch goes from stopped to running, backdated by the time
  // already elapsed, so Origin() plus a song time in ms is the steady-clock moment that time was
  // due; resumed at t after 1500 ms, the origin is t minus 1500 ms. It must be computed before
  // inner_ starts.
  void Start() override {
    if (!inner_.IsRunning()) started_ = Clock::now() - std::chrono::milliseconds(inner_.ElapsedMilliseconds());
    inner_.Start();
  }
  void Stop() override { inner_.Stop(); }
  bool IsRunning() const override { return inner_.IsRunning(); }
  std::int64_t ElapsedMilliseconds() const override { return inner_.ElapsedMilliseconds(); }
  Clock::time_point Origin() const { return started_; }

 private:
  TSteadyStopWatch inner_;
  Clock::time_point started_{};
};

// Arrival times written by RtMidi's callback thread and read by the benchmark thread, hence the
// mutex.
struct Arrivals {
  std::mutex mutex;
  std::vector<Clock::time_point> times;
  static void OnMessage(double, std::vector<unsigned char>* m, void* self) {
    // Empty messages and system messages (status 0xF0 and up) are dropped, matching the due list,
    // which holds only channel events.
    if (m->empty() || (*m)[0] >= 0xF0) return;
    auto* a = static_cast<Arrivals*>(self);
    // The time is taken before the lock, so waiting for it is not counted as lateness.
    const auto now = Clock::now();
    std::scoped_lock lock(a->mutex);
    a->times.push_back(now);
  }
};

// CPU time of the player's own thread, not the whole process; it gives 0 when the thread's clock
// cannot be obtained.
double ThreadCpuSeconds(TMidiPlayer& player) {
  clockid_t id;
  if (pthread_getcpuclockid(player.Thread()->NativeHandle(), &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Lists no ports and opens none, so the player runs with no output.
class NoDestinations final : public IMidiDestinations {
 public:
  std::vector<std::string> List() override { return {}; }
  std::unique_ptr<IMidiConnection> Open(std::size_t, const std::string&, const std::string&) override {
    return nullptr;
  }
};

void BM_PlayerThreadIdleCpu(benchmark::State& state) {
  TSongStore song;
  NoDestinations none;
  TSteadyStopWatch clock;
  TMessageQueue messages;
  TMidiPlayer player(song, clock, none, messages);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    // Samples the player thread around a 2 s sleep; 0.01 s of CPU over 2.0 s of wall time reports
    // 0.5 percent.
    const double c0 = ThreadCpuSeconds(player);
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += ThreadCpuSeconds(player) - c0;
    wall += std::chrono::duration<double>(Clock::now() - w0).count();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_PlayerThreadIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JackEventLateness(benchmark::State& state) {
  if (!JackReady()) {
    state.SkipWithError("no private JACK server (jackd, jack_wait)");
    return;
  }
  const std::string path = LYRIVO_CORPUS_DIR "/nfroidure-midifile/sounds/Avgvst/Victory.mid";
  std::vector<double> lateMs;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    TSongStore song;
    const std::int32_t length = test::LoadTimedSong(path, song);
    std::vector<std::int32_t> due;
    {
      std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>> order;
      // Takes the channel events of tracks 0 to NumberOfSourceTracks, bounded by the tracks
      // present, and sorts them by time, then track, then place in the track, giving the expected
      // arrival order; TimePosition is later used as milliseconds of song time.
      for (std::size_t i = 0; i <= song.NumberOfSourceTracks && i < song.MidiTrack.size(); ++i) {
        std::size_t seq = 0;
        for (PtrMidiEvent e = song.MidiTrack[i].First(); e; e = e->Next(), ++seq)
          if (e->Command >= 0x80 && e->Command < 0xF0) order.emplace_back(e->TimePosition, i, seq);
      }
      std::sort(order.begin(), order.end());
      for (const auto& o : order) due.push_back(std::get<0>(o));
    }

    Arrivals arrivals;
    // The capture port is opened before the player is made, so it can appear in the player's
    // output list.
    RtMidiIn in(RtMidi::UNIX_JACK, "lyrivo-bench-capture");
    in.setCallback(&Arrivals::OnMessage, &arrivals);
    in.openVirtualPort("in");
    MarkedStopWatch clock;
    TRtMidiDestinations system;
    TMessageQueue messages;
    TMidiPlayer player(song, clock, system, messages);
    player.SetSongLength(length);
    const std::int32_t index = FindMidiOutput(player.OutputList(), "lyrivo-bench-capture:in");
    if (index < 0 || !player.OpenMidiOutput(index)) {
      state.SkipWithError("capturing port not found");
      return;
    }
    const double c0 = ThreadCpuSeconds(player);
    const auto w0 = Clock::now();
    // Polls every 20 ms until the player leaves stPlaying, so CPU and wall time cover playback
    // only.
    player.Play();
    while (player.PlayerState() == stPlaying) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cpu += ThreadCpuSeconds(player) - c0;
    wall += std::chrono::duration<double>(Clock::now() - w0).count();
    player.StopPlayerThread();
    // Gives events still in transit 200 ms to reach the callback before the times are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::scoped_lock lock(arrivals.mutex);
    // Pairs the i-th arrival with the i-th due time, up to the shorter list; lateness is the
    // arrival minus origin plus due time, so a negative value means early.
    const std::size_t n = std::min(due.size(), arrivals.times.size());
    for (std::size_t i = 0; i < n; ++i)
      lateMs.push_back(
          std::chrono::duration<double, std::milli>(arrivals.times[i] -
                                                    (clock.Origin() + std::chrono::milliseconds(due[i])))
              .count());
    state.counters["events"] = static_cast<double>(due.size());
    state.counters["received"] = static_cast<double>(arrivals.times.size());
  }
  std::sort(lateMs.begin(), lateMs.end());
  // Without this check, lateMs.size() - 1 would wrap below zero.
  if (lateMs.empty()) return;
  // Picks the sorted value at floor(q * (n - 1)); with 1001 values the median is index 500 and p99
  // index 990.
  auto at = [&](double q) { return lateMs[static_cast<std::size_t>(q * static_cast<double>(lateMs.size() - 1))]; };
  state.counters["late_median_ms"] = at(0.5);
  state.counters["late_p99_ms"] = at(0.99);
  state.counters["late_max_ms"] = lateMs.back();
  state.counters["late_min_ms"] = lateMs.front();
  state.counters["playing_cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_JackEventLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lyrivo

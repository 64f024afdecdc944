// The software instrument without hardware: how fast the player and the host
// render a dense song (real-time factor: seconds of CPU per second of song),
// and what the instrument costs at start-up (finding and loading the
// SoundFont, listing the devices). LYRIVO_SF2_DIR names another folder to
// search for the SoundFont instead, e.g. one holding a full GM SoundFont.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "playback/VSTiHost.h"
#include "tests/playback/PlayerFakes.h"
#include "tests/playback/jack/CorpusSong.h"

namespace lyrivo {
namespace {

TVSTiHostOptions Options(bool systemDevices) {
  TVSTiHostOptions o;
  if (const char* dir = std::getenv("LYRIVO_SF2_DIR")) o.SoundFontFolders = {std::string(dir) + "/"};
  o.ListSystemDevices = systemDevices;
  o.ListNoSoundDevice = !systemDevices;
  return o;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Plays `seconds` of a corpus song with the clock stepped by hand, 1 ms per
// step as the player thread does, and pulls the device's mixer as the device
// would. The figure is CPU time per second of song.
void BM_InstrumentRealTimeFactor(benchmark::State& state, const char* file) {
  const int seconds = static_cast<int>(state.range(0));
  TSongStore song;
  const std::int32_t length = test::LoadTimedSong(std::string(LYRIVO_CORPUS_DIR) + file, song);
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  test::NullHostWindow window;
  TMidiPlayer player(song, clock, dest, messages, false);
  player.SetSongLength(length);
  TVSTiHost host(player, messages, window, {true, "", "", 100}, Options(false));
  if (!host.FormCreate()) {
    state.SkipWithError("no General MIDI SoundFont installed");
    return;
  }
  host.SetupVSTi();
  std::vector<float> block(44100 * 2 / 100);
  double cpu = 0;
  for (auto _ : state) {
    player.Stop();
    player.Stop();
    player.Play();
    host.Library().ChannelGetData(host.AudioMixerStreamHandle(), block.data(), 8);
    const double start = CpuSeconds();
    for (int ms = 0; ms < seconds * 1000; ++ms) {
      clock.Advance(1);
      player.PlayMidiData();
      if (ms % 10 == 9)
        host.Library().ChannelGetData(host.AudioMixerStreamHandle(), block.data(),
                                      static_cast<std::uint32_t>(block.size() * 4));
    }
    cpu += CpuSeconds() - start;
  }
  state.counters["rtf_cpu"] = cpu / (static_cast<double>(state.iterations()) * seconds);
  state.counters["song_s"] = seconds;
  state.SetLabel(host.VSTinstrum.FileName);
}
BENCHMARK_CAPTURE(BM_InstrumentRealTimeFactor, Sandstorm, "/kovaxis-midly/test-asset/Sandstorm.mid")
    ->Arg(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InstrumentRealTimeFactor, LettingGo, "/nfroidure-midifile/sounds/Avgvst/LettingGo.mid")
    ->Arg(60)
    ->Unit(benchmark::kMillisecond);

// Start-up with the instrument: SoundFont search, graph and SoundFont load.
void BM_InstrumentSetup(benchmark::State& state) {
  TSongStore song;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  test::NullHostWindow window;
  TMidiPlayer player(song, clock, dest, messages, false);
  std::string font;
  for (auto _ : state) {
    TVSTiHost host(player, messages, window, {true, "", "", 100}, Options(false));
    if (!host.FormCreate()) {
      state.SkipWithError("no General MIDI SoundFont installed");
      return;
    }
    host.SetupVSTi();
    if (!host.VSTiLoaded()) {
      state.SkipWithError("the SoundFont does not load");
      return;
    }
    font = host.VSTinstrum.FileName;
    state.PauseTiming();
    host.FormDestroy();
    player.RebuildOutputList();
    state.ResumeTiming();
  }
  state.SetLabel(font);
}
BENCHMARK(BM_InstrumentSetup)->Unit(benchmark::kMillisecond)->Iterations(10);

// The host's part of every start: the devices of every audio API are listed
// even when the instrument is off.
void BM_HostFormCreateListsDevices(benchmark::State& state) {
  TSongStore song;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  test::NullHostWindow window;
  TMidiPlayer player(song, clock, dest, messages, false);
  std::size_t devices = 0;
  for (auto _ : state) {
    TVSTiHost host(player, messages, window, {false, "", "", 100}, Options(true));
    host.FormCreate();
    devices = host.AudioOutDeviceList.size();
  }
  state.counters["devices"] = static_cast<double>(devices);
}
BENCHMARK(BM_HostFormCreateListsDevices)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace lyrivo

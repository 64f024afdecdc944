// Outputs that go away while a song plays, on real JACK clients: the
// instrument's server stops and comes back (a server of the test's own), and
// a MIDI destination on the fixture's server vanishes and comes back. Each
// loss brings the player to rest with one message; the next Play finds the
// output again.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CorpusSong.h"
#include "HeldClients.h"
#include "ListedOutput.h"
#include "MidiDump.h"
#include "PeakCapture.h"
#include "PlayerFakes.h"
#include "PrivateJackServer.h"
#include "Said.h"
#include "playback/JackClients.h"
#include "playback/QuietLibraries.h"
#include "playback/VSTiHost.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using test::Drain;
using test::Said;
using test::WaitFor;

TEST(LostOutputJack, InstrumentServerStopsThenComesBackAndPlaySoundsAgain) {
  if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty())
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  TSongStore song;
  const std::int32_t length =
      test::LoadTimedSong(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_aveverum.mid", song);
  ASSERT_GT(length, 20000);
  TSteadyStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  TMidiPlayer player(song, clock, dest, messages);
  player.SetSongLength(length);
  std::atomic<int> rested{0};
  player.SetOutputLostNotifier([&] { ++rested; });
  test::NullHostWindow window;
  TVSTiHost host(player, messages, window, {true, "", "", 100});
  ASSERT_TRUE(host.FormCreate());
  for (const auto& d : host.AudioOutDeviceList)
    if (d.Driver == "Jack") host.AudioOutDeviceID = d.DeviceID;
  ASSERT_GE(host.AudioOutDeviceID, 1) << "the JACK server is not among the devices";
  host.SetupVSTi();
  ASSERT_TRUE(player.InstrumentActive()) << Said(messages);

  {
    // The capture stops with the server, as the program's client does: one
    // closed just before the stop races the program's client taking note of
    // it, and libjack's close of a client that is taking note of another
    // can keep libjack's locks for good.
    test::PeakCapture capture("lyrivo-lost-capture");
    ASSERT_TRUE(capture.Ok());
    ASSERT_GT(capture.ConnectFrom("Lyrivo 3:"), 0);
    player.Play();
    EXPECT_TRUE(WaitFor([&] { return capture.Peak() > 0.01f; }, std::chrono::seconds(20))) << Said(messages);
    server.Stop();
  }
  ASSERT_TRUE(WaitFor([&] { return player.PlayerState() == stStopped && rested.load() > 0; },
                      std::chrono::seconds(10)));
  EXPECT_EQ(Drain(messages), (std::vector<std::string>{"The audio output was lost."}));
  // Nothing is queued for a device that takes nothing, and nothing grows.
  EXPECT_EQ(host.PutStreamQueued(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(host.PutStreamQueued(), 0);
  EXPECT_EQ(player.PlayerState(), stStopped);
  EXPECT_TRUE(player.Resting());

  // Play while the server is still away: the instrument says so, at rest.
  player.Play();
  EXPECT_EQ(player.PlayerState(), stStopped);
  const auto said = Drain(messages);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "The software synthesizer is not available: the audio output does not open.");

  // The server is back: Play sets the chain up again and it sounds.
  ASSERT_TRUE(server.Start()) << server.Failure();
  player.Play();
  ASSERT_EQ(player.PlayerState(), stPlaying) << Said(messages);
  test::PeakCapture again("lyrivo-lost-capture");
  ASSERT_TRUE(again.Ok());
  ASSERT_GT(again.ConnectFrom("Lyrivo 3:"), 0);
  EXPECT_TRUE(WaitFor([&] { return again.Peak() > 0.01f; }, std::chrono::seconds(20))) << Said(messages);
  EXPECT_EQ(rested.load(), 1);
  player.Stop();
  host.FormDestroy();
  EXPECT_TRUE(Drain(messages).empty());
}

struct Capture {
  std::mutex mutex;
  std::size_t count = 0;
  static void OnMessage(double, std::vector<unsigned char>*, void* self) {
    auto* c = static_cast<Capture*>(self);
    std::scoped_lock lock(c->mutex);
    ++c->count;
  }
  std::size_t Count() {
    std::scoped_lock lock(mutex);
    return count;
  }
};

// The capturing port's client, of this process's own: copies of the test
// running at once on one server would get names of the server's making.
const std::string kVanishing = "lyrivo-vanishing-" + std::to_string(getpid());
const std::string kVanishingPort = kVanishing + ":in";

// A capturing port. The input goes first: its callback writes the count.
// A server that has just started, or a busy one, may turn a client away for
// a moment (jackd refuses new clients while one that left is still being
// told of).
struct CapturePort {
  Capture capture;
  std::unique_ptr<RtMidiIn> in;
  CapturePort() {
    WaitFor(
        [&] {
          try {
            auto made = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, kVanishing);
            made->setCallback(&Capture::OnMessage, &capture);
            made->openVirtualPort("in");
            in = std::move(made);
          } catch (const RtMidiError&) {
          }
          return in != nullptr;
        },
        std::chrono::seconds(2));
  }
};

// The lost port's one message; Play then stays at rest and says why.
void ExpectLostThenNotAvailable(TMidiPlayer& player, TMessageQueue& messages) {
  EXPECT_EQ(Drain(messages), (std::vector<std::string>{"The MIDI output was lost: " + kVanishingPort}));
  player.Play();
  EXPECT_EQ(player.PlayerState(), stStopped);
  EXPECT_EQ(Drain(messages), (std::vector<std::string>{"The MIDI output is not available: " + kVanishingPort}));
}

// A new capturing port under the old name: Play reaches it, and the loss
// before stays the only one.
void PlayReachesNewPort(TMidiPlayer& player, TMessageQueue& messages, const std::atomic<int>& rested,
                        std::unique_ptr<CapturePort>& port) {
  port = std::make_unique<CapturePort>();
  ASSERT_TRUE(port->in) << "the capturing port did not open";
  player.Play();
  ASSERT_EQ(player.PlayerState(), stPlaying);
  EXPECT_TRUE(WaitFor([&] { return port->capture.Count() > 10; }, std::chrono::seconds(20))) << test::JackConnections();
  player.Stop();
  player.StopPlayerThread();
  EXPECT_EQ(rested.load(), 1);
  EXPECT_TRUE(Drain(messages).empty());
}

// A song and the player on the system's MIDI ports, counting the times a
// lost output brought it to rest.
struct PortPlayer {
  TSongStore song;
  const std::int32_t length =
      test::LoadTimedSong(LYRIVO_CORPUS_DIR "/nfroidure-midifile/sounds/Avgvst/Victory.mid", song);
  TSteadyStopWatch clock;
  TRtMidiDestinations system;
  TMessageQueue messages;
  std::atomic<int> rested{0};
  std::unique_ptr<TMidiPlayer> player;

  // Made once the test's ports are there: it lists the ports.
  TMidiPlayer& MakePlayer() {
    player = std::make_unique<TMidiPlayer>(song, clock, system, messages);
    player->SetSongLength(length);
    player->SetOutputLostNotifier([this] { ++rested; });
    return *player;
  }
};

TEST(LostOutputJack, MidiDestinationVanishesThenComesBackAndPlayReachesIt) {
  PortPlayer rig;
  ASSERT_GT(rig.length, 10000);
  auto port = std::make_unique<CapturePort>();
  ASSERT_TRUE(port->in) << "the capturing port did not open";
  TMidiPlayer& player = rig.MakePlayer();
  TMessageQueue& messages = rig.messages;
  std::atomic<int>& rested = rig.rested;
  const std::int32_t index = test::ListedOutput(player, kVanishingPort);
  ASSERT_GE(index, 0) << "the capturing port is not listed";
  ASSERT_TRUE(player.OpenMidiOutput(index));

  player.Play();
  ASSERT_TRUE(WaitFor([&] { return port->capture.Count() > 10; }, std::chrono::seconds(20))) << test::JackConnections();
  port.reset();
  ASSERT_TRUE(WaitFor([&] { return player.PlayerState() == stStopped && rested.load() > 0; },
                      std::chrono::seconds(10)));
  ExpectLostThenNotAvailable(player, messages);

  PlayReachesNewPort(player, messages, rested, port);
}

TEST(LostOutputJack, MidiServerStopsThenComesBackAndPlayReachesThePortAgain) {
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  PortPlayer rig;
  auto port = std::make_unique<CapturePort>();
  ASSERT_TRUE(port->in) << "the capturing port did not open";
  TMidiPlayer& player = rig.MakePlayer();
  TMessageQueue& messages = rig.messages;
  std::atomic<int>& rested = rig.rested;
  const std::int32_t index = test::ListedOutput(player, kVanishingPort);
  ASSERT_GE(index, 0) << "the capturing port is not listed";
  ASSERT_TRUE(player.OpenMidiOutput(index));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return port->capture.Count() > 10; }, std::chrono::seconds(20))) << test::JackConnections();

  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return player.PlayerState() == stStopped && rested.load() > 0; },
                      std::chrono::seconds(10)));
  port.reset();
  ExpectLostThenNotAvailable(player, messages);

  ASSERT_TRUE(server.Start()) << server.Failure();
  PlayReachesNewPort(player, messages, rested, port);
}

// A port lost while nothing plays (its server stopped and came back, the
// program of the port started again) is opened again by the next Play: the
// song reaches the new port and nothing is said.
TEST(LostOutputJack, MidiServerStopsWhileAtRestAndPlayReachesTheNewPort) {
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  PortPlayer rig;
  // Another program's client name is no business of this process's
  // stand-ins: one of its own, so that tests at once do not meet.
  const std::string dumpName = "lyrivo-dump-" + std::to_string(getpid());
  const std::string dumpPort = dumpName + ":input";
  auto dump = std::make_unique<test::MidiDump>(dumpName);
  ASSERT_TRUE(dump->Started());
  TMidiPlayer& player = rig.MakePlayer();
  TMessageQueue& messages = rig.messages;
  std::atomic<int>& rested = rig.rested;
  const std::int32_t index = test::ListedOutput(player, dumpPort);
  ASSERT_GE(index, 0) << "the capturing port is not listed";
  ASSERT_TRUE(player.OpenMidiOutput(index));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return dump->Events() > 10; }, std::chrono::seconds(20)));
  player.Stop();
  player.Stop();

  // The user restarts the server and the port's program while the player rests.
  server.Stop();
  dump.reset();
  // The program has heard of the end: it holds nothing of that server.
  ASSERT_TRUE(WaitFor([&] { return !test::HoldsClientOf(server.Name()); }, std::chrono::seconds(10)));
  ASSERT_TRUE(server.Start()) << server.Failure();
  dump = std::make_unique<test::MidiDump>(dumpName);
  ASSERT_TRUE(dump->Started());
  ASSERT_TRUE(WaitFor([&] { return test::JackPorts().find(dumpPort) != std::string::npos; },
                      std::chrono::seconds(10)));

  player.Play();
  ASSERT_EQ(player.PlayerState(), stPlaying);
  EXPECT_TRUE(WaitFor([&] { return dump->Events() > 10; }, std::chrono::seconds(20)));
  player.Stop();
  player.StopPlayerThread();
  EXPECT_TRUE(Drain(messages).empty());
  EXPECT_EQ(rested.load(), 0);
}

// When a server ends, every client the process holds on it is let go at
// once, whoever owns it and whether it is in use or not: nothing of the
// server stays in the process, and clients open again while the owners still
// hold their old ones, whose calls then fail safely.
TEST(LostOutputJack, ClientsOfAnEndedServerAreLetGoWhileTheirOwnersHoldThem) {
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  // A busy server may turn a client away for a moment.
  std::unique_ptr<RtMidiOut> out;
  jack_client_t* own = nullptr;
  jack_client_t* idle = nullptr;  // opened, never activated nor told of anything
  WaitFor(
      [&] {
        try {
          if (!out) {
            auto made = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "lyrivo-ended");
            made->openVirtualPort("out");
            out = std::move(made);
          }
        } catch (const RtMidiError&) {
        }
        if (!own) own = jack_client_open("lyrivo-ended-own", JackNoStartServer, nullptr);
        if (!idle) idle = jack_client_open("lyrivo-ended-idle", JackNoStartServer, nullptr);
        return out && own && idle;
      },
      std::chrono::seconds(2));
  ASSERT_TRUE(out && own && idle);
  std::atomic<int> told{0};
  jack_on_shutdown(own, [](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &told);
  ASSERT_EQ(jack_activate(own), 0);
  EXPECT_TRUE(test::HoldsClientOf(server.Name()));

  server.Stop();
  EXPECT_TRUE(WaitFor([&] { return !test::HoldsClientOf(server.Name()); }, std::chrono::seconds(2)));
  EXPECT_FALSE(JackEndedClientHeld());
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(jack_activate(own), -1);
  EXPECT_EQ(jack_port_by_name(own, "lyrivo-ended-own:x"), nullptr);

  ASSERT_TRUE(server.Start()) << server.Failure();
  EXPECT_TRUE(JackServerRunning());
  jack_client_t* next = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (next = jack_client_open("lyrivo-ended-next", JackNoStartServer, nullptr)) != nullptr; },
                      std::chrono::seconds(10)));
  EXPECT_EQ(jack_activate(next), 0);
  // The old handles close safely, and take nothing of the new client along.
  out->closePort();
  out.reset();
  EXPECT_EQ(jack_client_close(own), 0);
  EXPECT_EQ(jack_client_close(idle), 0);
  EXPECT_EQ(told.load(), 1);
  EXPECT_NE(jack_port_register(next, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
  jack_client_close(next);
  EXPECT_FALSE(test::HoldsClientOf(server.Name()));
}

// libjack marks a server gone before it tells the owners of its clients,
// and an open in between deletes every client the process holds. A client
// whose end notice is the test's own, not the process's, holds that moment
// open: its owner's calls fail without libjack once libjack took it, and its
// close is safe.
TEST(LostOutputJack, ClientsThatLibjackDeletesAreOnlyForgotten) {
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  jack_client_t* untold = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (untold = jack_client_open("lyrivo-untold", JackNoStartServer, nullptr)) != nullptr; },
                      std::chrono::seconds(2)));
  ASSERT_NE(jack_port_register(untold, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
  std::atomic<bool> ended{false};
  jack_on_info_shutdown(
      untold, [](jack_status_t, const char*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
      &ended);

  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return ended.load(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(test::HoldsClientOf(server.Name()));
  jack_status_t status{};
  EXPECT_EQ(jack_client_open("lyrivo-next", JackNoStartServer, &status), nullptr);
  EXPECT_TRUE(status & JackServerFailed);
  EXPECT_FALSE(test::HoldsClientOf(server.Name()));
  EXPECT_EQ(jack_port_by_name(untold, "lyrivo-untold:in"), nullptr);
  EXPECT_EQ(jack_activate(untold), -1);

  // Back: clients open, and the forgotten one still closes safely.
  ASSERT_TRUE(server.Start()) << server.Failure();
  jack_client_t* next = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (next = jack_client_open("lyrivo-next", JackNoStartServer, nullptr)) != nullptr; },
                      std::chrono::seconds(10)));
  EXPECT_EQ(jack_client_close(untold), 0);
  EXPECT_EQ(jack_activate(next), 0);
  jack_client_close(next);
}

}  // namespace
}  // namespace lyrivo

// Every output plays again after its JACK server, or the program that owns the
// destination port, started again, without restarting this program. Each case
// runs the player and the software synthesizer's host as the program does,
// on a server of its own, with jack_midi_dump as the other program's port:
// the output chosen is found by the port list and reached by the next Play,
// and the only message is the one for a loss while playing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CorpusSong.h"
#include "HeldClients.h"
#include "ListedOutput.h"
#include "MidiDump.h"
#include "PeakCapture.h"
#include "PlayerFakes.h"
#include "PrivateJackServer.h"
#include "Said.h"
#include "playback/VSTiHost.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using test::Drain;
using test::Said;
using test::WaitFor;

constexpr auto kHeard = std::chrono::seconds(20);  // bounds a failing wait only

// What the user has chosen when the restart comes.
enum class Arrangement {
  PortWithInstrumentIdle,     // the synthesizer set up, a port chosen and played
  InstrumentAfterPort,        // a port played, then the synthesizer chosen and played
  InstrumentThenPortAfter,    // the synthesizer played; the port is chosen after the restart
  PortWithSynthesizerOff,     // no synthesizer at all
};

enum class Fault {
  StoppedAtRest,         // the server stops cleanly and starts again while nothing plays
  KilledWhilePlaying,    // the server is killed while the song plays, then starts again
  OtherProgramRestarts,  // only the port's program starts again, while nothing plays: its
                         // port comes back under its name, without the connection
};

struct Case {
  const char* name;
  Arrangement arrangement;
  Fault fault;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The program's playback side as it runs: the player lists the system's
// ports, the host sets the synthesizer up on the JACK device (when it is
// switched on), and choosing in the settings window switches the output.
struct Program {
  explicit Program(bool synthesizer, const std::string& storedPort) {
    length = test::LoadTimedSong(LYRIVO_CORPUS_DIR "/pedrolcl-dmidiplayer/examples/mozart_aveverum.mid", song);
    player = std::make_unique<TMidiPlayer>(song, clock, system, messages);
    player->SetSongLength(length);
    player->SetOutputLostNotifier([this] { ++rested; });
    host = std::make_unique<TVSTiHost>(*player, messages, window, TVSTiSettings{synthesizer, "", storedPort, 100});
    if (host->FormCreate()) {
      for (const auto& d : host->AudioOutDeviceList)
        if (d.Driver == "Jack") host->AudioOutDeviceID = d.DeviceID;
      host->SetupVSTi();
    }
  }
  ~Program() {
    player->Stop();
    host->FormDestroy();
  }
  bool ChoosePort(const std::string& port) {
    const std::int32_t index = test::ListedOutput(*player, port);
    const bool opened = index >= 0 && player->OpenMidiOutput(index);
    player->SetUseVSTi(false);
    return opened;
  }
  void ChooseInstrument() { player->SetUseVSTi(true); }

  TSongStore song;
  std::int32_t length = 0;
  TSteadyStopWatch clock;
  TRtMidiDestinations system;
  TMessageQueue messages;
  std::atomic<int> rested{0};
  test::NullHostWindow window;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TVSTiHost> host;
};

class OutputsAfterRestart : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start()) << server.Failure();
    StartDump();
  }

  // The other program's port, under a name of this process's own.
  void StartDump() {
    dump.reset();
    dump = std::make_unique<test::MidiDump>(dumpName);
    ASSERT_TRUE(dump->Started());
    ASSERT_TRUE(WaitFor([&] { return test::JackPorts().find(dumpPort) != std::string::npos; },
                        std::chrono::seconds(10)));
  }

  bool UsesSynthesizer() const { return GetParam().arrangement != Arrangement::PortWithSynthesizerOff; }

  // Plays until the chosen output has taken some of the song.
  void PlayReachesPort(Program& program) {
    const std::size_t before = dump->Events();
    program.player->Play();
    ASSERT_EQ(program.player->PlayerState(), stPlaying) << Said(program.messages);
    EXPECT_TRUE(WaitFor([&] { return dump->Events() > before + 10; }, kHeard))
        << Said(program.messages) << test::JackConnections();
  }
  void PlayReachesInstrument(Program& program) {
    program.player->Play();
    ASSERT_EQ(program.player->PlayerState(), stPlaying) << Said(program.messages);
    test::PeakCapture capture(captureName.c_str());
    ASSERT_TRUE(capture.Ok());
    ASSERT_GT(capture.ConnectFrom("Lyrivo 3:"), 0);
    EXPECT_TRUE(WaitFor([&] { return capture.Peak() > 0.01f; }, kHeard)) << Said(program.messages);
  }
  static void Rest(Program& program) {
    program.player->Stop();
    program.player->Stop();
  }

  test::PrivateJackServer server;
  const std::string dumpName = "lyrivo-dump-" + std::to_string(getpid());
  const std::string dumpPort = dumpName + ":input";
  const std::string captureName = "lyrivo-capture-" + std::to_string(getpid());
  std::unique_ptr<test::MidiDump> dump;
};

TEST_P(OutputsAfterRestart, TheChosenOutputPlaysAgain) {
  const Case c = GetParam();
  if (UsesSynthesizer() && FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty())
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  Program program(UsesSynthesizer(), dumpPort);
  if (UsesSynthesizer()) {
    ASSERT_TRUE(program.player->InstrumentActive()) << Said(program.messages);
  }
  bool portInUse = true;
  switch (c.arrangement) {
    case Arrangement::PortWithInstrumentIdle:
      ASSERT_TRUE(program.ChoosePort(dumpPort));
      break;
    case Arrangement::InstrumentAfterPort:
      ASSERT_TRUE(program.ChoosePort(dumpPort));
      PlayReachesPort(program);
      Rest(program);
      program.ChooseInstrument();
      portInUse = false;
      break;
    case Arrangement::InstrumentThenPortAfter:
      portInUse = false;
      break;
    case Arrangement::PortWithSynthesizerOff:
      // Opened at start-up from the stored name.
      ASSERT_TRUE(program.player->MidiOutPort.Ready);
      break;
  }
  if (portInUse)
    PlayReachesPort(program);
  else
    PlayReachesInstrument(program);

  std::vector<std::string> loss;
  switch (c.fault) {
    case Fault::StoppedAtRest:
      Rest(program);
      server.Stop();
      // Nothing of the ended server stays in the program, whoever held it.
      EXPECT_TRUE(WaitFor([&] { return !test::HoldsClientOf(server.Name()); }, std::chrono::seconds(2)));
      // The settings window looks at the outputs meanwhile.
      program.player->RebuildOutputList();
      break;
    case Fault::KilledWhilePlaying:
      server.Kill();
      ASSERT_TRUE(WaitFor([&] { return program.rested.load() > 0; }, std::chrono::seconds(10)))
          << Said(program.messages);
      EXPECT_EQ(program.player->PlayerState(), stStopped);
      loss = {portInUse ? "The MIDI output was lost: " + dumpPort : "The audio output was lost."};
      break;
    case Fault::OtherProgramRestarts:
      Rest(program);
      break;
  }
  EXPECT_EQ(Drain(program.messages), loss);

  if (c.fault != Fault::OtherProgramRestarts) {
    ASSERT_TRUE(server.Start()) << server.Failure();
  }
  StartDump();
  // The port list offers the JACK ports again before anything plays.
  EXPECT_GE(test::ListedOutput(*program.player, dumpPort), 0) << Said(program.messages);
  if (c.arrangement == Arrangement::InstrumentThenPortAfter) {
    ASSERT_TRUE(program.ChoosePort(dumpPort)) << Said(program.messages);
    portInUse = true;
  }
  if (portInUse)
    PlayReachesPort(program);
  else
    PlayReachesInstrument(program);
  Rest(program);
  EXPECT_EQ(Drain(program.messages), std::vector<std::string>{});
  EXPECT_EQ(program.rested.load(), loss.size());
}

INSTANTIATE_TEST_SUITE_P(
    , OutputsAfterRestart,
    ::testing::Values(
        Case{"PortWithInstrumentIdle_StoppedAtRest", Arrangement::PortWithInstrumentIdle, Fault::StoppedAtRest},
        Case{"PortWithInstrumentIdle_KilledWhilePlaying", Arrangement::PortWithInstrumentIdle,
             Fault::KilledWhilePlaying},
        Case{"InstrumentAfterPort_StoppedAtRest", Arrangement::InstrumentAfterPort, Fault::StoppedAtRest},
        Case{"InstrumentAfterPort_KilledWhilePlaying", Arrangement::InstrumentAfterPort, Fault::KilledWhilePlaying},
        Case{"InstrumentThenPortAfter_StoppedAtRest", Arrangement::InstrumentThenPortAfter, Fault::StoppedAtRest},
        Case{"InstrumentThenPortAfter_KilledWhilePlaying", Arrangement::InstrumentThenPortAfter,
             Fault::KilledWhilePlaying},
        Case{"PortWithSynthesizerOff_StoppedAtRest", Arrangement::PortWithSynthesizerOff, Fault::StoppedAtRest},
        Case{"PortWithSynthesizerOff_KilledWhilePlaying", Arrangement::PortWithSynthesizerOff,
             Fault::KilledWhilePlaying},
        Case{"PortWithInstrumentIdle_OtherProgramRestarts", Arrangement::PortWithInstrumentIdle,
             Fault::OtherProgramRestarts},
        Case{"PortWithSynthesizerOff_OtherProgramRestarts", Arrangement::PortWithSynthesizerOff,
             Fault::OtherProgramRestarts}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lyrivo

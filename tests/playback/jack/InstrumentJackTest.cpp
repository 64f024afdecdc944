// The software instrument on a real device: the private JACK server of the
// test fixture. The player plays a corpus song through the instrument, the
// device's client feeds JACK's playback ports, and a capturing client
// listens to the same outputs.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "CorpusSong.h"
#include "PeakCapture.h"
#include "PlayerFakes.h"
#include "playback/VSTiHost.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

class Window final : public IVSTiHostWindow {
 public:
  bool ready = false;
  void SetMidiDriverReady(bool on) override { ready = on; }
  void SetAllFormsCreated(bool) override {}
  void SetVolumeLabelVisible(bool) override {}
  void WriteAudioOutDeviceName(const std::string&) override {}
  bool German() const override { return false; }
};

TEST(InstrumentJack, PlayerPlaysACorpusSongThroughTheInstrumentToJack) {
  // The instrument needs a General MIDI SoundFont from the default options' folders; without one
  // the test is skipped rather than failed.
  if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty())
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  TSongStore song;
  const std::int32_t length =
      test::LoadTimedSong(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_aveverum.mid", song);
  ASSERT_GT(length, 5000);
  TSteadyStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  TMidiPlayer player(song, clock, dest, messages);
  player.SetSongLength(length);
  Window window;
  TVSTiHost host(player, messages, window, {true, "", "", 100});
  ASSERT_TRUE(host.FormCreate());
  // Keeps the last device whose driver is "Jack"; -1 stays when there is none, and device IDs
  // start at 1, as the assertion below expects.
  std::int32_t jack = -1;
  for (const auto& d : host.AudioOutDeviceList)
    if (d.Driver == "Jack") jack = d.DeviceID;
  ASSERT_GE(jack, 1) << "the JACK server is not among the devices";
  host.AudioOutDeviceID = jack;
  host.SetupVSTi();
  ASSERT_TRUE(host.AudioPlaying());
  ASSERT_TRUE(host.VSTiLoaded());
  ASSERT_TRUE(player.InstrumentActive());
  EXPECT_TRUE(window.ready);
  EXPECT_EQ(host.SampleRate(), 44100u);

  // The capture connects from the ports whose names begin with the program's client prefix "Lyrivo
  // 3:", and at least one link must be made for its peak to mean anything.
  test::PeakCapture capture("lyrivo-instrument-capture");
  ASSERT_TRUE(capture.Ok());
  ASSERT_GT(capture.ConnectFrom("Lyrivo 3:"), 0);
  EXPECT_GT(capture.PlaybackConnections(), 0);
  // Silence until the song plays.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A peak under 1e-4 after 200 ms shows that the instrument's chain outputs silence before Play.
  EXPECT_LT(capture.Peak(), 1e-4f);

  player.Play();
  // WaitFor's result is not checked here; the EXPECT below reports a capture that stayed under
  // 0.01 for 5 seconds.
  test::WaitFor([&] { return capture.Peak() >= 0.01f; }, std::chrono::seconds(5));
  EXPECT_GT(capture.Peak(), 0.01f);
  EXPECT_LE(capture.Peak(), 1.0f);
  EXPECT_GT(player.Position(), 0);
  player.Stop();
  // FormDestroy follows Stop, so the player's thread must have ended its work by the check below.
  host.FormDestroy();
  EXPECT_FALSE(player.Thread()->WorkingFlag.load());
  // Every queued message counts as a failure, and the first one is printed.
  std::vector<std::string> said;
  while (auto m = messages.TakeNext()) said.push_back(*m);
  EXPECT_TRUE(said.empty()) << said.front();
}

}  // namespace
}  // namespace lyrivo

/*
 * Exercises TVSTiHost, which plays the song through a SoundFont instrument rendered into an audio
 * stream, together with TMidiPlayer. It uses a fake clock, fake MIDI destinations and a fake
 * window that records what the host shows. Pure helpers are checked first: the volume curve,
 * sample rate choice, latency bytes, error texts, SoundFont search and device sorting. Then come
 * start-up with and without the instrument, rendering and volume, the player-driven slicing of the
 * stream, device switches, shut-down and loss of the audio output. Tests that need a real General
 * MIDI SoundFont skip when none is installed.
 */
#include "playback/VSTiHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlayerFakes.h"
#include "playback/jack/CorpusSong.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using audio::THandle;

// The smallest file that passes for a SoundFont by its header; it does not load.
const std::string kFakeSoundFont = std::string("RIFF\x04\0\0\0sfbk", 12);

// Records the host's calls so tests can check which flags were switched on and which audio device
// names were written back. The german flag picks the language of the host's messages.
class FakeWindow final : public IVSTiHostWindow {
 public:
  bool midiDriverReady = false;
  bool allFormsCreated = false;
  bool volumeLabel = false;
  std::vector<std::string> writtenDeviceNames;
  bool german = false;

  void SetMidiDriverReady(bool on) override { midiDriverReady = on; }
  void SetAllFormsCreated(bool on) override { allFormsCreated = on; }
  void SetVolumeLabelVisible(bool on) override { volumeLabel = on; }
  void WriteAudioOutDeviceName(const std::string& name) override { writtenDeviceNames.push_back(name); }
  bool German() const override { return german; }
};

// Takes every queued message in order, leaving the queue empty.
std::vector<std::string> Drain(TMessageQueue& q) {
  std::vector<std::string> out;
  while (auto m = q.TakeNext()) out.push_back(*m);
  return out;
}

// Largest absolute sample value; 0 for an empty or silent buffer.
float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// Bytes of stereo 32-bit float audio for ms milliseconds, in whole frames. For example, 1000 ms at
// 48000 Hz is 48000 frames, or 384000 bytes.
std::int64_t FrameBytes(std::int64_t ms, std::uint32_t rate) { return ms * rate / 1000 * 8; }

// Host and player without hardware: the host's only device is "No sound",
// whose playing mixer the test pulls as a device would.
class VSTiHostTest : public ::testing::Test {
 protected:
  // The host is built on the player and shares its message queue, so both are replaced together;
  // thread is handed on to the player.
  void Make(TVSTiSettings settings, TVSTiHostOptions options, bool thread = false) {
    player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, thread);
    host = std::make_unique<TVSTiHost>(*player, messages, window, std::move(settings), std::move(options));
  }
  // Lists only the "No sound" device so no sound hardware is touched, and starts at the given
  // sample rate.
  static TVSTiHostOptions Offline(std::uint32_t rate = 44100) {
    TVSTiHostOptions o;
    o.ListSystemDevices = false;
    o.ListNoSoundDevice = true;
    o.InitRate = rate;
    return o;
  }
  // Start-up with the instrument switched on; false when no SoundFont is installed.
  bool StartInstrument(std::uint32_t rate = 44100, std::int32_t volume = 100) {
    // The settings are the enabled flag, the audio device name, the stored MIDI output name and
    // the volume, as the start-up tests read them back.
    Make({true, "", "", volume}, Offline(rate));
    // FormCreate returns false when the instrument cannot be used, here when no SoundFont is
    // found.
    if (!host->FormCreate()) return false;
    host->SetupVSTi();
    return true;
  }
  std::vector<float> PullDevice(std::uint32_t frames) {
    // Two floats per frame. The device must hand over exactly frames * 8 bytes, so a short read
    // fails the test.
    std::vector<float> out(std::size_t{frames} * 2);
    EXPECT_EQ(host->Library().ChannelGetData(host->AudioMixerStreamHandle(), out.data(), frames * 8),
              std::int64_t{frames} * 8);
    return out;
  }
  // Renders `ms` slices of the instrument into the push stream.
  void Render(std::int64_t from, std::int64_t to) {
    // One slice per millisecond, both ends included, each sized by SliceBytes for the host's rate.
    for (std::int64_t m = from; m <= to; ++m) host->PutNewData(SliceBytes(m, host->SampleRate()));
  }
  // Each millisecond of fake time is followed by one PlayMidiData, so the player sees every
  // millisecond.
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.Advance(1);
      player->PlayMidiData();
    }
  }

  TSongStore song;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue messages;
  FakeWindow window;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TVSTiHost> host;
};

// --- figures ----------------------------------------------------------------

TEST(VSTiFigures, VolumeCurve) {
  // Working back from the numbers, with x = 4 * (value - 100) the gain is 10^(x / 400) down to x =
  // -300 at value 25. Below that each step lowers x by 16, so 24 gives -316 and 1 gives -300 - 96
  // * 4 = -684. Value 0 is silence.
  struct Case {
    std::int32_t value;
    float gain;
  } cases[] = {
      {100, 1.0f},
      {130, std::pow(10.0f, 0.3f)},
      {25, std::pow(10.0f, -0.75f)},
      {24, std::pow(10.0f, -316.0f / 400.0f)},  // below -300 the curve falls four times as fast
      {1, std::pow(10.0f, -684.0f / 400.0f)},
      {0, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(VolumeGain(c.value), c.gain, 1e-5f) << c.value;
}

TEST(VSTiFigures, DeviceRateFromWhatTheDeviceReports) {
  // The cases require that a nonzero current rate is taken as is and that a one-rate range gives
  // that rate. Otherwise the result is 44100 when the range holds it, else 48000 when the range
  // holds that, else 44100.
  struct Case {
    std::uint32_t freq, minrate, maxrate, expected;
  } cases[] = {
      {48000, 8000, 192000, 48000},  // the current rate wins
      {0, 32000, 32000, 32000},      // fixed rate
      {0, 8000, 192000, 44100},
      {0, 48000, 96000, 48000},
      {0, 88200, 96000, 44100},  // above 48000 throughout
      {0, 8000, 32000, 44100},   // below 48000 throughout
  };
  for (const auto& c : cases) {
    audio::TInfo info;
    info.freq = c.freq;
    info.minrate = c.minrate;
    info.maxrate = c.maxrate;
    EXPECT_EQ(ChooseDeviceSampleRate(info), c.expected) << c.minrate << "-" << c.maxrate;
  }
}

TEST(VSTiFigures, LatencyBytesAreWholeFramesOfTheBuffer) {
  // 21 ms at 44100 Hz is 926.1 frames, cut to 926, and 926 frames of 8 bytes give 7408.
  EXPECT_EQ(LatencyBytes(21, 44100), 7408u);
  EXPECT_EQ(LatencyBytes(1, 44100), 352u);  // 352.8 rounds down to a whole frame
  EXPECT_EQ(LatencyBytes(11, 48000), 4224u);
  // Beyond any fixed transfer buffer: no 32-bit overflow on the way.
  EXPECT_EQ(LatencyBytes(5000, 192000), 7680000u);
}

TEST(VSTiFigures, ErrorTexts) {
  // Code 0 has no "Error" prefix. Known codes show their name and unknown ones their number, and
  // the German flag changes only the prefix.
  EXPECT_EQ(BassErrorText(0, false), "BASS_OK");
  EXPECT_EQ(BassErrorText(5, false), "Error \"BASS_ERROR_HANDLE\"");
  EXPECT_EQ(BassErrorText(5, true), "Fehler \"BASS_ERROR_HANDLE\"");
  EXPECT_EQ(BassErrorText(26, false), "Error \"BASS_ERROR_UNKNOWN: 26\"");
  EXPECT_EQ(BassErrorText(5001, false), "Error \"BASS_ERROR_WASAPI_BUFFER\"");
}

TEST(VSTiFigures, SoundFontSearchTakesTheFirstNameThatIsASoundFont) {
  test::TempDir a, b;
  const std::string fa = a.Path().string() + "/", fb = b.Path().string() + "/";
  // With no file present in either folder, the search yields an empty string.
  EXPECT_EQ(FindSoundFont({fa, fb}), "");
  a.Write("TimGM6mb.sf2", kFakeSoundFont);
  EXPECT_EQ(FindSoundFont({fa, fb}), fa + "TimGM6mb.sf2");
  // The name ranks before the folder.
  b.Write("FluidR3_GM.sf2", kFakeSoundFont);
  // A name earlier in the search order wins even when it lies in a later folder.
  EXPECT_EQ(FindSoundFont({fa, fb}), fb + "FluidR3_GM.sf2");
  // A file that is no SoundFont (a dangling link, junk) is passed over.
  a.Write("default-GM.sf2", "not a soundfont");
  EXPECT_EQ(FindSoundFont({fa, fb}), fb + "FluidR3_GM.sf2");
}

TEST(VSTiFigures, DevicesSortByNameIgnoringCase) {
  // Sorted on the third field, the name, ignoring case: "default" < "HDA Intel" < "system".
  std::vector<TDeviceList> list = {{3, "Jack", "system"}, {1, "ALSA", "HDA Intel"}, {2, "Pulse", "default"}};
  SortDeviceList(list);
  EXPECT_EQ(list[0].Name, "default");
  EXPECT_EQ(list[1].Name, "HDA Intel");
  EXPECT_EQ(list[2].Name, "system");
}

// --- start-up ---------------------------------------------------------------

TEST_F(VSTiHostTest, StartUpWithoutTheInstrumentOpensTheStoredPortAndSaysWhyOnce) {
  // Each case gives whether the instrument is enabled, whether a SoundFont is present and a device
  // listed, the language, the expected message prefix or none, the stored MIDI output name and the
  // port expected to open.
  struct Case {
    const char* what;
    bool enabled;
    bool soundFont;
    bool device;
    bool german;
    const char* message;
    const char* stored;  // the ALSA numbers have changed since it was stored
    std::int32_t port;
  } cases[] = {
      {"switched off", false, true, true, false, nullptr, "Synth B 130:0", 1},
      {"no SoundFont", true, false, true, false, "The software synthesizer is not available: ", "Synth B 130:0", 1},
      {"no audio device", true, true, false, false, "The software synthesizer is not available: ", "Gone", 0},
      {"kein Audiogerät", true, true, false, true, "Der Software-Synthesizer ist nicht verfügbar: ", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir fonts;
    if (c.soundFont) fonts.Write("TimGM6mb.sf2", kFakeSoundFont);
    dest.names = {"Synth A 128:0", "Synth B 129:0"};
    dest.opened.clear();
    // A fresh window per case, so flags set by the previous case cannot pass this one.
    window = FakeWindow();
    window.german = c.german;
    TVSTiHostOptions options = Offline();
    options.SoundFontFolders = {fonts.Path().string() + "/"};
    options.ListNoSoundDevice = c.device;
    Make({c.enabled, "", c.stored, 100}, options);

    // Without a usable instrument, FormCreate returns false but still marks the driver ready and
    // opens a MIDI port at once.
    EXPECT_FALSE(host->FormCreate());
    EXPECT_TRUE(window.midiDriverReady);
    EXPECT_TRUE(window.allFormsCreated);
    EXPECT_FALSE(host->VSTiEnabled());
    EXPECT_FALSE(player->UseVSTi.load());
    EXPECT_EQ(player->MidiOutDeviceIdx, c.port);
    // A stored name whose ALSA numbers changed still finds "Synth B" and stays as stored. An
    // unknown or empty name falls back to port 0, and that port's name is stored.
    EXPECT_EQ(host->Settings.MidiOutputDeviceName, c.port ? c.stored : "Synth A 128:0");
    EXPECT_TRUE(player->MidiOutPort.Ready);
    const auto said = Drain(messages);
    ASSERT_EQ(said.size(), c.message ? 1u : 0u);
    if (c.message) {
      // rfind from position 0 can only match at the start, so this checks that the message begins
      // with the expected text.
      EXPECT_EQ(said[0].rfind(c.message, 0), 0u) << said[0];
    }
    // The song plays through the port.
    dest.log->messages.clear();
    test::SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 1000);
    player->SetSongLength(1000);
    player->Play();
    clock.Advance(5);
    player->PlayMidiData();
    EXPECT_EQ(dest.log->messages, (std::vector<test::Message>{{0x90, 60, 100}}));
    player->Stop();
    // A second Stop must be harmless.
    player->Stop();
    // Host first, then player, before the next case builds new ones.
    host.reset();
    player.reset();
  }
}

TEST_F(VSTiHostTest, StartUpWithTheInstrumentLeavesTheOutputToTheSetupTimer) {
  test::TempDir fonts;
  fonts.Write("default-GM.sf2", kFakeSoundFont);
  dest.names = {"Synth A"};
  TVSTiHostOptions options = Offline();
  options.SoundFontFolders = {fonts.Path().string() + "/"};
  Make({true, "Gone device", "", 100}, options);

  // With a SoundFont found, FormCreate returns true and opens no MIDI port. The driver stays not
  // ready until SetupVSTi runs.
  EXPECT_TRUE(host->FormCreate());
  EXPECT_TRUE(window.allFormsCreated);
  EXPECT_FALSE(window.midiDriverReady);
  EXPECT_TRUE(dest.opened.empty());
  EXPECT_EQ(host->VSTiBasePath, fonts.Path().string() + "/");
  // An unknown stored device gives way to the first one, and that is stored.
  ASSERT_EQ(host->AudioOutDeviceList.size(), 1u);
  // The stored "Gone device" is unknown, so device 0 is chosen and its name is written to the
  // window and to the settings.
  EXPECT_EQ(host->AudioOutDeviceID, 0);
  EXPECT_EQ(window.writtenDeviceNames, std::vector<std::string>{"No sound"});
  EXPECT_EQ(host->Settings.AudioOutDeviceName, "No sound");
}

TEST_F(VSTiHostTest, SetupBuildsTheGraphAndChoosesTheInstrument) {
  if (!StartInstrument()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  EXPECT_TRUE(host->BASSisOK());
  EXPECT_TRUE(host->AudioPlaying());
  EXPECT_TRUE(host->VSTiLoaded());
  EXPECT_TRUE(window.midiDriverReady);
  EXPECT_TRUE(window.volumeLabel);
  EXPECT_TRUE(player->UseVSTi.load());
  EXPECT_TRUE(player->InstrumentActive());
  // After setup, the instrument's own output name is selected and listed last among the player's
  // outputs, flagged as VSTi.
  EXPECT_EQ(host->Settings.MidiOutputDeviceName, kVSTiOutputName);
  const auto list = player->OutputList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().Name, kVSTiOutputName);
  EXPECT_TRUE(list.back().VSTi);

  // "No sound" has no buffer of its own: buffer = update period + 1 ms.
  EXPECT_EQ(host->AudioBufferTime, host->AudioUpdatePeriod + 1);
  // Latency is the buffer time in whole frames, and a sample here is one 8-byte frame.
  EXPECT_EQ(host->AudioLatencyBytes, LatencyBytes(host->AudioBufferTime, 44100));
  EXPECT_EQ(host->AudioLatencySamples * 8, host->AudioLatencyBytes);
  // The hint joins its fields with carriage returns.
  EXPECT_EQ(host->AudioHintString, "BASSInfo.minbuf: 0\rAudioLatencyTime: 0\rAudioUpdatePeriod: " +
                                       std::to_string(host->AudioUpdatePeriod) + "\rAudioBufferTime: " +
                                       std::to_string(host->AudioBufferTime) + "\rDeviceSampleRate: 44100");
  // The device starts on one buffer of silence.
  EXPECT_EQ(host->PutStreamQueued(), host->AudioLatencyBytes);
  EXPECT_EQ(Peak(PullDevice(host->AudioLatencySamples)), 0.0f);
  EXPECT_TRUE(Drain(messages).empty());
}

TEST_F(VSTiHostTest, FailedSetupFallsBackToTheFirstPortAndStillMarksTheDriverReady) {
  // In one case the fake SoundFont is found but does not load. In the other, the installed
  // SoundFont is used with device number 77, which the library rejects.
  struct Case {
    const char* what;
    bool junkSoundFont;
    std::int32_t device;
    const char* message;
  } cases[] = {
      {"SoundFont does not load", true, 0, "The software synthesizer is not available: "},
      {"device does not open", false, 77, "Failed to init selected audio device: Error \"BASS_ERROR_DEVICE\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir fonts;
    fonts.Write("TimGM6mb.sf2", kFakeSoundFont);
    TVSTiHostOptions options = Offline();
    if (c.junkSoundFont) options.SoundFontFolders = {fonts.Path().string() + "/"};
    dest.names = {"Synth A", "Synth B"};
    window = FakeWindow();
    Make({true, "", "Synth B", 100}, options);
    // Only the second case can skip, since the first finds the fake file in its temporary folder.
    if (!host->FormCreate()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    host->AudioOutDeviceID = c.device;
    host->SetupVSTi();

    EXPECT_TRUE(window.midiDriverReady);
    EXPECT_FALSE(window.volumeLabel);
    EXPECT_FALSE(host->VSTiLoaded());
    EXPECT_FALSE(player->InstrumentActive());
    // The stored "Synth B" is not restored; the fallback is port 0.
    EXPECT_EQ(player->MidiOutDeviceIdx, 0);
    EXPECT_TRUE(player->MidiOutPort.Ready);
    const auto said = Drain(messages);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind(c.message, 0), 0u) << said[0];
    host.reset();
    player.reset();
  }
}

// --- sound ------------------------------------------------------------------

TEST_F(VSTiHostTest, InstrumentRendersAChordAtTheSliderVolume) {
  if (!StartInstrument()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  // Drains the latency buffer of silence queued at start.
  PullDevice(host->AudioLatencySamples);  // the silence of the start
  auto chord = [&] {
    // Note-on for keys 60, 64 and 67 at velocity 100 on the first channel.
    for (std::uint8_t key : {std::uint8_t{60}, std::uint8_t{64}, std::uint8_t{67}}) host->SendMidiData(0x90, key, 100);
    Render(1, 300);
    // 300 * 441 / 10 = 13230 frames, the 300 ms just rendered at 44100 Hz.
    const float peak = Peak(PullDevice(300 * 441 / 10));
    for (std::uint8_t key : {std::uint8_t{60}, std::uint8_t{64}, std::uint8_t{67}}) host->SendMidiData(0x80, key, 0);
    // Controller 120 is All Sound Off. The 50 ms rendered and pulled after it are discarded, so
    // the next chord starts from silence.
    host->SendMidiData(0xB0, 120, 0);
    Render(1, 50);
    PullDevice(50 * 441 / 10);
    return peak;
  };
  Render(1, 100);
  // 100 ms with no notes must be silent before any chord.
  EXPECT_LT(Peak(PullDevice(4410)), 1e-6f);
  const float normal = chord();
  EXPECT_GT(normal, 0.005f);
  EXPECT_LE(normal, 1.0f);

  host->ApplyVolume(25);
  // Volume 25 scales the peak by 10^-0.75, about 0.178.
  EXPECT_NEAR(chord() / normal, std::pow(10.0f, -0.75f), 0.02f);
  host->ApplyVolume(0);
  EXPECT_EQ(chord(), 0.0f);
  EXPECT_TRUE(Drain(messages).empty());
}

TEST_F(VSTiHostTest, VolumeSetBeforeTheInstrumentLoadsTakesEffectWhenItDoes) {
  Make({true, "", "", 100}, Offline());
  if (!host->FormCreate()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  host->ApplyVolume(0);  // nothing is loaded yet: only stored
  EXPECT_EQ(host->Settings.VolumeValue, 0);
  host->SetupVSTi();
  ASSERT_TRUE(host->VSTiLoaded());
  PullDevice(host->AudioLatencySamples);
  host->SendMidiData(0x90, 60, 110);
  Render(1, 300);
  // Volume 0, stored before loading, is applied at setup, so the note is fully silent.
  EXPECT_EQ(Peak(PullDevice(300 * 441 / 10)), 0.0f);
  host->ApplyVolume(100);
  Render(301, 400);  // the note still sounds
  EXPECT_GT(Peak(PullDevice(100 * 441 / 10)), 0.005f);
}

// Runs the slicing test once per sample rate listed in the instantiation below.
class VSTiHostRateTest : public VSTiHostTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(VSTiHostRateTest, PlayerSlicesGiveTheDeviceOneSecondPerSecondOfSong) {
  const std::uint32_t rate = GetParam();
  if (!StartInstrument(rate)) GTEST_SKIP() << "no General MIDI SoundFont installed";
  ASSERT_EQ(host->SampleRate(), rate);
  test::SongBuilder().Track({{0, {0xC0, 0}}, {0, {0x90, 60, 110}}, {700, {0x90, 67, 110}}}).Into(song, 4000);
  player->SetSongLength(4000);
  player->Play();
  // The clock starts with the first block the device mixes.
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagIdle);
  PullDevice(64);
  // Pulling the first block moves the player from idle to a step being due.
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagStepDue);
  const std::int64_t before = host->PutStreamQueued();

  Step(1000);
  // Each stepped millisecond queues exactly one millisecond of frames; 1000 ms at 44100 Hz adds
  // 352800 bytes.
  EXPECT_EQ(host->PutStreamQueued() - before, FrameBytes(1000, rate));
  Step(1500);
  EXPECT_EQ(host->PutStreamQueued() - before, FrameBytes(2500, rate));
  // The start-up buffer is pulled first, so the second pulled next is the song itself.
  if (before > 0) PullDevice(static_cast<std::uint32_t>(before / 8));
  EXPECT_GT(Peak(PullDevice(rate)), 0.005f);
  EXPECT_TRUE(Drain(messages).empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, VSTiHostRateTest, ::testing::Values(44100u, 48000u));

TEST_F(VSTiHostTest, ReleaseTailEndsThreeAndAHalfSecondsAfterStop) {
  if (!StartInstrument()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  test::SongBuilder().Track({{0, {0x90, 60, 110}}}).Into(song, 60000);
  player->SetSongLength(60000);
  player->Play();
  PullDevice(64);
  Step(500);
  player->Stop();
  const std::int64_t atStop = host->PutStreamQueued();
  // 3499 ms after Stop the release tail still runs. Within the next 10 ms it ends and the player
  // returns to idle.
  Step(3499);
  EXPECT_TRUE(player->MidiPlayerFadeout.load());
  Step(10);
  EXPECT_FALSE(player->MidiPlayerFadeout.load());
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagIdle);
  // Tail slices for milliseconds 1 to 3499 after the stop, nothing later.
  const std::int64_t tail = host->PutStreamQueued() - atStop;
  EXPECT_EQ(tail, FrameBytes(3499, 44100));
  Step(1000);
  // Stepping on after the tail queues nothing more.
  EXPECT_EQ(host->PutStreamQueued() - atStop, tail);
}

TEST_F(VSTiHostTest, DenseSongsStayBelowFullScaleAtTheDefaultVolume) {
  // The loudest passages of the corpus through a full GM SoundFont and
  // through the small one.
  const char* songs[] = {"/nfroidure-midifile/sounds/Avgvst/LettingGo.mid",
                         "/pedrolcl-dmidiplayer/examples/mozart_konigdernacht.mid"};
  for (const char* name : songs) {
    SCOPED_TRACE(name);
    song.ClearMidiMemory();
    if (!StartInstrument()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    const std::int32_t length = test::LoadTimedSong(std::string(LYRIVO_CORPUS_DIR) + name, song);
    ASSERT_GT(length, 60000);
    player->SetSongLength(length);
    player->Play();
    PullDevice(host->AudioLatencySamples);
    float peak = 0;
    // Fifty seconds of song, pulling one second of device audio after each stepped second and
    // keeping the loudest sample.
    for (int s = 0; s < 50; ++s) {
      Step(1000);
      peak = std::max(peak, Peak(PullDevice(44100)));
    }
    EXPECT_GT(peak, 0.05f);
    // A peak above 1.0 would mean the mix clips at the default volume of 100.
    EXPECT_LE(peak, 1.0f);
    player->Stop();
    host.reset();
    player.reset();
  }
}

// --- device switch and shut-down ----------------------------------------------

TEST_F(VSTiHostTest, FailedDeviceSwitchLeavesNothingLoadedAndALaterSwitchRecovers) {
  if (!StartInstrument()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  Drain(messages);
  // 77 names no device, so the switch fails and the whole chain is torn down.
  host->SwitchAudioDevice(77);
  EXPECT_FALSE(host->VSTiLoaded());
  EXPECT_FALSE(host->VSTinstrum.isOK);
  EXPECT_FALSE(host->AudioPlaying());
  EXPECT_FALSE(player->InstrumentActive());
  const auto said = Drain(messages);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Failed to init selected audio device: Error \"BASS_ERROR_DEVICE\"");
  // Nothing reaches a chain that is gone.
  host->SendMidiData(0x90, 60, 100);
  host->PutNewData(352);
  // Neither call may queue an error message.
  EXPECT_TRUE(Drain(messages).empty());

  // Switching to device 0 rebuilds the chain and the instrument.
  host->SwitchAudioDevice(0);
  EXPECT_TRUE(host->AudioPlaying());
  EXPECT_TRUE(host->VSTiLoaded());
  EXPECT_TRUE(player->InstrumentActive());
  PullDevice(host->AudioLatencySamples);
  host->SendMidiData(0x90, 60, 100);
  Render(1, 200);
  // 8820 frames are the 200 ms just rendered.
  EXPECT_GT(Peak(PullDevice(8820)), 0.005f);
}

TEST_F(VSTiHostTest, ShutDownEndsTailAndThreadBeforeTheChainGoes) {
  // Skips when the default folders hold no SoundFont.
  if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty())
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  // Shut-down is tried once while playing and once during the release tail after Stop.
  for (bool stoppedFirst : {false, true}) {
    SCOPED_TRACE(stoppedFirst ? "during the release tail" : "while playing");
    TSteadyStopWatch steady;
    test::FakeStopWatch device;  // stands still: the device never counts as silent
    TSongStore s;
    test::SongBuilder().Track({{0, {0x90, 60, 110}}}).Into(s, 60000);
    // The player runs its own thread on the real clock, while the device clock handed to it stands
    // still.
    TMidiPlayer p(s, steady, dest, messages, true, &device);
    p.SetSongLength(60000);
    TVSTiHost h(p, messages, window, {true, "", "", 100}, Offline());
    ASSERT_TRUE(h.FormCreate());
    h.SetupVSTi();
    ASSERT_TRUE(h.VSTiLoaded());
    p.Play();
    std::vector<float> block(128);
    // Twenty device blocks of 64 stereo frames (512 bytes each) start the player's clock.
    for (int i = 0; i < 20; ++i) h.Library().ChannelGetData(h.AudioMixerStreamHandle(), block.data(), 512);
    ASSERT_TRUE(test::WaitFor([&] { return p.Position() > 0; }));
    if (stoppedFirst) {
      p.Stop();
      ASSERT_TRUE(test::WaitFor([&] {
        const int tag = p.MidiPlayerTag.load();
        return tag == kTagTailDue || tag == kTagTailRunning;
      }));
      ASSERT_TRUE(p.MidiPlayerFadeout.load());
    }
    // FormDestroy must stop the player's thread and end any release tail before the audio chain is
    // released.
    h.FormDestroy();
    EXPECT_FALSE(p.Thread()->WorkingFlag.load());
    EXPECT_FALSE(p.MidiPlayerFadeout.load());
    EXPECT_EQ(p.MidiPlayerTag.load(), kTagIdle);
    EXPECT_FALSE(h.AudioPlaying());
    EXPECT_FALSE(h.BASSisOK());
    EXPECT_FALSE(p.InstrumentActive());
    // The player no longer reaches the host.
    p.Play();
    p.Stop();
    h.FormDestroy();
  }
  // Neither pass queues an error message.
  EXPECT_TRUE(Drain(messages).empty());
}

// --- a lost device --------------------------------------------------------------

// The player on its own thread with the real host on "No sound": the test
// pulls the playing mixer where a device's callback would.
class LostDeviceTest : public ::testing::Test {
 protected:
  // Builds a threaded player on the real clock with a fake device clock, counts loss notifications
  // in rested, and reports whether the instrument loaded. Unlike Offline, it keeps the default
  // start rate.
  bool Start() {
    if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty()) return false;
    test::SongBuilder().Track({{0, {0x90, 60, 110}}}).Into(song, 60000);
    player = std::make_unique<TMidiPlayer>(song, steady, dest, messages, true, &device);
    player->SetSongLength(60000);
    player->SetOutputLostNotifier([this] { ++rested; });
    TVSTiHostOptions o;
    o.ListSystemDevices = false;
    o.ListNoSoundDevice = true;
    host = std::make_unique<TVSTiHost>(*player, messages, window, TVSTiSettings{true, "", "", 100}, o);
    if (!host->FormCreate()) return false;
    host->SetupVSTi();
    return host->VSTiLoaded();
  }
  // Takes blocks as the device would, then lets the player's thread step.
  void Pull(int blocks) {
    // Each block is 1024 bytes, or 128 stereo float frames.
    std::vector<float> block(256);
    for (int i = 0; i < blocks; ++i)
      host->Library().ChannelGetData(host->AudioMixerStreamHandle(), block.data(), 1024);
    // The wait's result is ignored; the tests check the state themselves.
    test::WaitFor([this] { return player->Position() > 0 && host->PutStreamQueued() > 0; });
  }
  bool WaitForRest() {
    // Waits for both the stopped state and the notifier, then reports only the state.
    test::WaitFor([this] { return player->PlayerState() == stStopped && rested.load() > 0; });
    return player->PlayerState() == stStopped;
  }
  void TearDown() override {
    // host is still empty when Start returned before building it.
    if (host) host->FormDestroy();
  }

  TSongStore song;
  TSteadyStopWatch steady;
  test::FakeStopWatch device;  // the device's silence passes only when the test says so
  test::FakeDestinations dest;
  TMessageQueue messages;
  FakeWindow window;
  std::atomic<int> rested{0};
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TVSTiHost> host;
};

TEST_F(LostDeviceTest, PlayWhoseStreamNeverCallsBackComesToRestWithOneMessageAndThenPlaysAgain) {
  if (!Start()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  Drain(messages);
  player->Play();
  // Nobody pulls: the delayed start waits for a block that never comes.
  device.Advance(kOutputSilenceMs + 100);
  ASSERT_TRUE(WaitForRest());
  // One notification and one message for the loss.
  EXPECT_EQ(rested.load(), 1);
  EXPECT_EQ(Drain(messages), (std::vector<std::string>{"The audio output was lost."}));
  EXPECT_FALSE(host->AudioPlaying());
  EXPECT_EQ(host->PutStreamQueued(), 0);
  EXPECT_TRUE(player->Resting());

  // The next Play sets the chain up again and waits for the device anew.
  player->Play();
  EXPECT_TRUE(host->AudioPlaying());
  EXPECT_TRUE(host->VSTiLoaded());
  EXPECT_EQ(player->PlayerState(), stPlaying);
  // After 40 pulled blocks the player must still be playing, with a position and audio queued.
  Pull(40);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_GT(player->Position(), 0);
  EXPECT_GT(host->PutStreamQueued(), 0);
  EXPECT_TRUE(Drain(messages).empty());
}

TEST_F(LostDeviceTest, DeviceLostMidSongStopsThePlayerOnceWhileItsEndRacesTheThread) {
  if (!Start()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  Drain(messages);
  player->Play();
  Pull(30);
  ASSERT_EQ(player->PlayerState(), stPlaying);
  // The loss is reported from two threads while the player thread steps and
  // finds the device silent too.
  auto report = [this] { player->ReportOutputLost("The audio output was lost."); };
  // Both threads report the same loss at once.
  std::thread callback(report);
  std::thread other(report);
  // Meanwhile the device clock moves on 700 ms for the player's thread to see.
  device.Advance(700);
  callback.join();
  other.join();
  ASSERT_TRUE(WaitForRest());
  // However many paths report the loss, the notifier fires once, one message is queued and any
  // release tail is cut.
  EXPECT_EQ(rested.load(), 1);
  EXPECT_EQ(Drain(messages), (std::vector<std::string>{"The audio output was lost."}));
  EXPECT_FALSE(player->MidiPlayerFadeout.load());
  EXPECT_EQ(host->PutStreamQueued(), 0);
}

}  // namespace
}  // namespace lyrivo

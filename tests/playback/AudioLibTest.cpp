/*
 * Exercises the audio layer with a fake stopwatch standing in for time. It covers instrument
 * channels that render a SoundFont, push streams fed through a non-stop mixer, the time of the
 * last mix, the bounded ring of a push stream, error codes set per call, and release of the
 * device. The fixture opens device 0 at 44100 Hz before each test, and the instrument tests skip
 * when no General MIDI SoundFont is found. LayerHost wires the player's instrument chain onto the
 * library, so a TMidiPlayer can drive it offline while the bytes it puts are counted.
 */
#include "playback/AudioLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <vector>

#include "PlayerFakes.h"
#include "playback/MidiPlayer.h"
#include "playback/VSTiHost.h"

namespace lyrivo::audio {
namespace {

// Returns the largest absolute sample value. It is 0 for an empty or silent buffer, so silence
// compares equal to 0 exactly.
float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// Each stereo float frame is two 4-byte floats, so frames*8 bytes are asked for into frames*2
// floats. The vector starts zero-filled, so any part the call does not write reads as silence. The
// byte count the call returned goes to got when a pointer is given.
std::vector<float> Pull(TAudioLibrary& lib, THandle h, std::uint32_t frames, std::int64_t* got = nullptr) {
  std::vector<float> out(frames * 2);
  const std::int64_t n = lib.ChannelGetData(h, out.data(), frames * 8);
  if (got) *got = n;
  return out;
}

class AudioLibTest : public ::testing::Test {
 protected:
  // Every test in this fixture starts with the device open; a test that needs another rate must
  // Free it first.
  void SetUp() override { ASSERT_TRUE(lib.Init(0, 44100, kDeviceLatency)); }
  THandle Instrument(std::uint32_t rate = 44100) {
    const std::string sf = FindSoundFont(TVSTiHostOptions().SoundFontFolders);
    // An empty path means no SoundFont was found, and 0 is then returned as the handle the tests
    // skip on.
    if (sf.empty()) return 0;
    return lib.InstrumentChannelCreate(rate, 2, sf, kStreamDecode | kSampleFloat);
  }
  test::FakeStopWatch clock;
  // Declared after clock so that clock already exists when the library is built from it.
  // Time-dependent results come from clock.Advance, not from the wall clock.
  TAudioLibrary lib{clock};
};

TEST_F(AudioLibTest, InstrumentRendersAChordOfflineAndOnlyAfterItsNotes) {
  const THandle inst = Instrument();
  if (!inst) GTEST_SKIP() << "no General MIDI SoundFont installed";
  std::int64_t got = 0;
  // Before any note, 4410 frames (a tenth of a second at 44100) come out near silent, and the full
  // 4410*8 bytes are still returned.
  EXPECT_LT(Peak(Pull(lib, inst, 4410, &got)), 1e-4f);
  EXPECT_EQ(got, 4410 * 8);
  for (std::uint32_t key : {60u, 64u, 67u})
    EXPECT_TRUE(lib.InstrumentProcessEventRaw(inst, 0x90u << 16 | key << 8 | 100));
  const auto sound = Pull(lib, inst, 22050);
  EXPECT_GT(Peak(sound), 0.01f);
  // Volume scales what the channel gives; 0 silences it.
  ASSERT_TRUE(lib.ChannelSetAttribute(inst, kAttribVol, 0.0f));
  // Exactly 0, not just quiet: volume multiplies the rendered samples.
  EXPECT_EQ(Peak(Pull(lib, inst, 4410)), 0.0f);

  TInstrumentInfo info;
  ASSERT_TRUE(lib.InstrumentGetInfo(inst, info));
  EXPECT_TRUE(info.isInstrument);
  EXPECT_EQ(info.uniqueID, kInstrumentUniqueID);
  // A sysex (GM reset) is taken; a bare F7 escape is ignored.
  const std::uint8_t gmReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_TRUE(lib.InstrumentProcessSysex(inst, gmReset, sizeof gmReset));
  const std::uint8_t escape[] = {0xF7, 0x01};
  EXPECT_TRUE(lib.InstrumentProcessSysex(inst, escape, sizeof escape));
  EXPECT_TRUE(lib.InstrumentChannelFree(inst));
  // The second free fails because the handle no longer names a channel, and it sets errHandle,
  // which the next line reads.
  EXPECT_FALSE(lib.InstrumentChannelFree(inst));
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errHandle);
}

TEST_F(AudioLibTest, PushStreamThroughNonStopMixerKeepsOrderThenGivesSilence) {
  const THandle mixer = lib.MixerStreamCreate(44100, 2, kSampleFloat | kMixerNonstop);
  const THandle push = lib.StreamCreatePush(44100, 2, kSampleFloat | kStreamDecode);
  ASSERT_NE(mixer, 0u);
  ASSERT_NE(push, 0u);
  // The push stream is a decoding stream, so it can be a mixer source. The mixer is then read
  // directly with ChannelGetData instead of being played.
  ASSERT_TRUE(lib.MixerStreamAddChannel(mixer, push, kMixerChanDownmix));
  EXPECT_EQ(lib.MixerChannelGetMixer(push), mixer);
  // A push stream that never got data is silence, not a read from nowhere.
  std::int64_t got = 0;
  EXPECT_EQ(Peak(Pull(lib, mixer, 64, &got)), 0.0f);
  EXPECT_EQ(got, 64 * 8);
  std::vector<std::uint32_t> blocks;
  // The DSP callback records the byte size of each block the mixer passes through it.
  ASSERT_NE(lib.ChannelSetDSP(mixer, [&](float*, std::uint32_t bytes) { blocks.push_back(bytes); }, 1000), 0u);

  std::vector<float> ramp(200);
  std::iota(ramp.begin(), ramp.end(), 1.0f);
  // The return value is the byte count now queued. 400 bytes is 50 frames; the second put starts
  // at ramp+100, so floats 101..200 follow 1..100. A null, zero-byte put only reports the count.
  EXPECT_EQ(lib.StreamPutData(push, ramp.data(), 400), 400);
  EXPECT_EQ(lib.StreamPutData(push, ramp.data() + 100, 400), 800);
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), 800);  // only asks
  // Asking for 150 frames (1200 bytes) gives the 100 queued frames in order, then 50 silent
  // frames. The DSP sees this as a single 1200-byte block, and the queue is left empty.
  const auto out = Pull(lib, mixer, 150);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 200), ramp);
  EXPECT_EQ(Peak(std::vector<float>(out.begin() + 200, out.end())), 0.0f);
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{1200}));
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), 0);

  // Position 0 empties the stream.
  lib.StreamPutData(push, ramp.data(), 800);
  // Position 0 is the only seek a push stream takes (see the misuse test); it discards all 800
  // queued bytes.
  EXPECT_TRUE(lib.ChannelSetPosition(push, 0));
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), 0);

  // Removing the channel unlinks it, so asking for its mixer then gives 0.
  EXPECT_TRUE(lib.MixerChannelRemove(push));
  EXPECT_EQ(lib.MixerChannelGetMixer(push), 0u);
}

TEST_F(AudioLibTest, LastMixIsTheClocksTimeOfPlayThenOfEachBlockTaken) {
  // The fake clock must run for Advance to move the time the library reads.
  clock.Start();
  const THandle mixer = lib.MixerStreamCreate(44100, 2, kSampleFloat | kMixerNonstop);
  ASSERT_NE(mixer, 0u);
  clock.Advance(1000);
  ASSERT_TRUE(lib.ChannelPlay(mixer, false));
  // Play stamps the clock's current time, 1000, as the last mix, before any block is taken.
  EXPECT_EQ(lib.ChannelLastMix(mixer), 1000);
  // No block taken: the time stands however long the clock runs.
  clock.Advance(700);
  EXPECT_EQ(lib.ChannelLastMix(mixer), 1000);
  Pull(lib, mixer, 64);
  // Taking a block moves the last mix to the clock time at that moment: 1000 + 700.
  EXPECT_EQ(lib.ChannelLastMix(mixer), 1700);
  // A stopped mixer gives no blocks: pulling it does not count.
  ASSERT_TRUE(lib.ChannelStop(mixer));
  clock.Advance(300);
  Pull(lib, mixer, 64);
  EXPECT_EQ(lib.ChannelLastMix(mixer), 1700);
  // A handle that names no channel gives -1 and sets errHandle.
  EXPECT_EQ(lib.ChannelLastMix(mixer + 999), -1);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errHandle);
}

TEST_F(AudioLibTest, PushStreamIsBoundedKeepsOrderAcrossItsEndAndStartsAfreshWhenEmptied) {
  constexpr std::uint32_t kRate = 8000;
  ASSERT_TRUE(lib.Free());
  // At 8000 Hz one second of stereo float is 8000*8 = 64000 bytes, so a few puts fill the ring.
  ASSERT_TRUE(lib.Init(0, kRate, 0));
  const THandle push = lib.StreamCreatePush(kRate, 2, kSampleFloat | kStreamDecode);
  ASSERT_NE(push, 0u);
  const std::uint32_t secondBytes = kRate * 8;
  std::vector<float> second(kRate * 2);
  float next = 0;
  // fill writes the next second of a running counter, so every sample is distinct and the order
  // can be checked. It returns StreamPutData's result.
  auto fill = [&] {
    for (float& v : second) v = next++;
    return lib.StreamPutData(push, second.data(), secondBytes);
  };
  float expected = 0;
  // drain asserts that each float pulled continues the counter, so a lost, repeated or reordered
  // sample fails at the first wrong value.
  auto drain = [&](std::uint32_t frames) {
    const auto got = Pull(lib, push, frames);
    for (float v : got) ASSERT_EQ(v, expected++);
  };
  // Three seconds in, two out, three more in: the writes wrap past the end
  // of the ring and still come out in order.
  for (int s = 0; s < 3; ++s) ASSERT_GT(fill(), 0);
  // Leaves one second queued. The three seconds put next then total four, which the check below
  // requires to equal the stream's full kPushStreamSeconds.
  drain(2 * kRate);
  for (int s = 0; s < 3; ++s) ASSERT_GT(fill(), 0);
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), std::int64_t{kPushStreamSeconds} * secondBytes);
  // Full: a further put fails with its reason and changes nothing.
  std::vector<float> more(2, 1.0f);
  // A put into a full stream returns -1 with errMem, and the queued count stays as it was.
  EXPECT_EQ(lib.StreamPutData(push, more.data(), 8), -1);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errMem);
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), std::int64_t{kPushStreamSeconds} * secondBytes);
  // Draining the full capacity checks that order held across the wrap.
  drain(kPushStreamSeconds * kRate);

  ASSERT_GT(fill(), 0);
  // After the reset the queue is empty. expected jumps to next, so the discarded second is not
  // looked for, and the fresh put reports exactly one second queued.
  EXPECT_TRUE(lib.ChannelSetPosition(push, 0));
  EXPECT_EQ(lib.StreamPutData(push, nullptr, 0), 0);
  expected = next;
  ASSERT_EQ(fill(), secondBytes);
  drain(kRate);
}

TEST_F(AudioLibTest, MisuseFailsWithItsReason) {
  // mixer is a decoding stream, so playing it is refused. playing is not a decoding stream, so it
  // can't be added to a mixer. push48 differs from the mixer in rate.
  const THandle mixer = lib.MixerStreamCreate(44100, 2, kSampleFloat | kMixerNonstop | kStreamDecode);
  const THandle playing = lib.MixerStreamCreate(44100, 2, kSampleFloat);
  const THandle push48 = lib.StreamCreatePush(48000, 2, kSampleFloat | kStreamDecode);
  const THandle push = lib.StreamCreatePush(44100, 2, kSampleFloat | kStreamDecode);
  const std::string notSoundFont = std::string(::testing::TempDir()) + "lyrivo-not-a-soundfont.sf2";
  std::ofstream(notSoundFont) << "RIFF junk";
  struct Case {
    const char* what;
    bool ok;
    int code;
  };
  float buf[4] = {};
  // Each call runs while the array is built, and only its success is kept. In "add twice" the
  // first add succeeds, so only the add into a second mixer fails, with errAlready. In "seek", any
  // position other than 0 is refused for a push stream.
  const Case cases[] = {
      {"unknown handle", lib.ChannelPlay(12345, false), errHandle},
      {"play a decoding stream", lib.ChannelPlay(mixer, false), errDecode},
      {"add a playing stream", lib.MixerStreamAddChannel(mixer, playing, 0), errDecode},
      {"add another rate", lib.MixerStreamAddChannel(mixer, push48, 0), errFormat},
      {"add to itself", lib.MixerStreamAddChannel(mixer, mixer, 0), errIllParam},
      {"add twice", lib.MixerStreamAddChannel(mixer, push, 0) && lib.MixerStreamAddChannel(playing, push, 0),
       errAlready},
      {"mono", lib.StreamCreatePush(44100, 1, kStreamDecode) != 0, errFormat},
      {"seek", lib.ChannelSetPosition(push, 8), errPosition},
      {"put into a mixer", lib.StreamPutData(mixer, buf, 8) >= 0, errNotAvail},
      {"negative volume", lib.ChannelSetAttribute(push, kAttribVol, -1.0f), errIllParam},
      {"unknown option", lib.GetConfig(77) >= 0, errIllParam},
      {"no SoundFont", lib.InstrumentChannelCreate(44100, 2, "/nonexistent.sf2", kStreamDecode) != 0,
       errFileOpen},
      {"not a SoundFont", lib.InstrumentChannelCreate(44100, 2, notSoundFont, kStreamDecode) != 0, errFileForm},
      {"device twice", lib.Init(0, 44100, 0), errAlready},
      {"device that is not there", lib.Init(100000, 44100, 0), errDevice},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.ok) << c.what;
  }
  // The codes are per call, so check them one at a time.
  lib.ChannelPlay(12345, false);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errHandle);
  lib.MixerStreamAddChannel(mixer, push48, 0);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errFormat);
  lib.InstrumentChannelCreate(44100, 2, notSoundFont, kStreamDecode);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errFileForm);
  lib.Init(0, 44100, 0);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errAlready);
  EXPECT_TRUE(lib.SetConfig(kConfigBuffer, 60));
  EXPECT_EQ(lib.GetConfig(kConfigBuffer), 60);
  // A successful call sets errOk, so no earlier failure lingers in the code.
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errOk);
  std::remove(notSoundFont.c_str());
}

TEST(AudioLib, FreeReleasesEveryStreamOfTheDevice) {
  test::FakeStopWatch clock;
  TAudioLibrary lib(clock);
  // Before Init, creating a stream fails with errInit.
  EXPECT_EQ(lib.MixerStreamCreate(44100, 2, kStreamDecode), 0u);
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errInit);
  ASSERT_TRUE(lib.Init(0, 48000, 0));
  TInfo info;
  ASSERT_TRUE(lib.GetInfo(info));
  EXPECT_EQ(info.freq, 48000u);
  const THandle push = lib.StreamCreatePush(48000, 2, kStreamDecode);
  ASSERT_NE(push, 0u);
  EXPECT_TRUE(lib.Free());
  // Free released the push stream along with the device, so freeing it again gives errHandle, and
  // GetInfo fails with no device open.
  EXPECT_FALSE(lib.StreamFree(push));
  EXPECT_EQ(TAudioLibrary::ErrorGetCode(), errHandle);
  EXPECT_FALSE(lib.GetInfo(info));
  TDeviceInfo dev;
  // Device 0 can still be listed after Free.
  EXPECT_TRUE(lib.GetDeviceInfo(0, dev));
  EXPECT_EQ(dev.name, "No sound");
}

// The instrument chain of the player, built offline on the layer: instrument
// -> decoding mixer -> slices -> push stream.
class LayerHost final : public IInstrumentHost {
 public:
  // Builds instrument, decoding mixer and push stream at the given rate; only the instrument feeds
  // the mixer. A failed instrument leaves handle 0, which VSTiLoaded reports as not loaded.
  LayerHost(TAudioLibrary& lib, std::uint32_t rate) : lib_(lib), rate_(rate) {
    instrument = lib.InstrumentChannelCreate(rate, 2, FindSoundFont(TVSTiHostOptions().SoundFontFolders),
                                             kStreamDecode | kSampleFloat);
    mixer = lib.MixerStreamCreate(rate, 2, kStreamDecode | kSampleFloat | kMixerNonstop);
    push = lib.StreamCreatePush(rate, 2, kStreamDecode | kSampleFloat);
    lib.MixerStreamAddChannel(mixer, instrument, kMixerChanDownmix);
  }
  bool VSTiEnabled() const override { return true; }
  bool VSTiLoaded() const override { return instrument != 0; }
  // A fixed value reported as the chain's total latency.
  std::uint32_t AudioTotalLatencyTime() const override { return 30; }
  std::uint32_t SampleRate() const override { return rate_; }
  void SendMidiData(std::uint8_t c, std::uint8_t d1, std::uint8_t d2) override {
    // Packs the three MIDI bytes the same way as the raw-event test above.
    lib_.InstrumentProcessEventRaw(instrument, std::uint32_t{c} << 16 | std::uint32_t{d1} << 8 | d2);
  }
  void SendSysex(const std::string& b) override {
    lib_.InstrumentProcessSysex(instrument, reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
  }
  void PutNewData(std::uint32_t bytes) override {
    // Holds bytes/4 floats. The slice goes into the push stream only when the mixer gave all of
    // it, so a short read puts nothing.
    buffer_.resize(bytes / 4);
    if (lib_.ChannelGetData(mixer, buffer_.data(), bytes) == bytes) lib_.StreamPutData(push, buffer_.data(), bytes);
  }
  // Reads mixer output and drops it, returning the byte count the library gave.
  std::int64_t DiscardMixerData(std::uint32_t bytes) override {
    buffer_.resize(bytes / 4);
    return lib_.ChannelGetData(mixer, buffer_.data(), bytes);
  }
  // A null, zero-byte put only reports the queued count.
  std::int64_t PutStreamQueued() override { return lib_.StreamPutData(push, nullptr, 0); }
  bool ResetPutStream() override { return lib_.ChannelSetPosition(push, 0); }
  std::string GetBassError() override { return std::to_string(TAudioLibrary::ErrorGetCode()); }

  // Public so the test can read the push stream directly.
  THandle instrument = 0, mixer = 0, push = 0;

 private:
  TAudioLibrary& lib_;
  std::uint32_t rate_;
  // Reused across calls, so it is resized to each block rather than allocated anew.
  std::vector<float> buffer_;
};

TEST(AudioLibPlayer, PlayerFillsThePushStreamWithOneSecondPerSecondOfSong) {
  if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  for (std::uint32_t rate : {44100u, 48000u}) {
    SCOPED_TRACE(rate);
    test::FakeStopWatch device;
    TAudioLibrary lib(device);
    ASSERT_TRUE(lib.Init(0, rate, 0));
    LayerHost host(lib, rate);
    ASSERT_NE(host.instrument, 0u);
    TSongStore song;
    // A program change and a note at 0, then a second note at 500, in a song of length 3000.
    test::SongBuilder().Track({{0, {0xC0, 0}}, {0, {0x90, 60, 110}}, {500, {0x90, 67, 110}}}).Into(song, 3000);
    test::FakeStopWatch clock;
    test::FakeDestinations dest;
    TMessageQueue messages;
    TMidiPlayer player(song, clock, dest, messages, false);
    player.SetSongLength(3000);
    player.SetInstrumentHost(&host);
    player.SetUseVSTi(true);
    player.Play();
    // Ends the delayed start by hand; nothing in this host ticks it.
    player.DelayedStartTick();
    // Two thousand steps of 1 ms each: two seconds of song.
    for (int ms = 0; ms < 2000; ++ms) {
      clock.Advance(1);
      player.PlayMidiData();
    }
    // Two seconds of stereo float at rate*8 bytes per second are queued: one second of frames per
    // second of song.
    EXPECT_EQ(host.PutStreamQueued(), std::int64_t{rate} * 8 * 2);
    std::vector<float> audio(rate * 2 * 2);
    // Reading it all back returns the full two seconds, rate*16 bytes.
    EXPECT_EQ(lib.ChannelGetData(host.push, audio.data(), rate * 8 * 2), std::int64_t{rate} * 16);
    EXPECT_GT(Peak(audio), 0.01f);
    // No error was posted by the player along the way.
    EXPECT_TRUE(messages.Empty());
  }
}

}  // namespace
}  // namespace lyrivo::audio

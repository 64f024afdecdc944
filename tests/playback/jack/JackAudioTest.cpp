// The audio layer on a real device: the private JACK server of the test
// fixture, with a capturing JACK client listening to what the layer plays.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "PeakCapture.h"
#include "playback/AudioLib.h"
#include "support/WaitFor.h"

namespace lyrivo::audio {
namespace {

// Numbers devices from 1 upward until GetDeviceInfo fails, and returns the first enabled JACK
// device, or -1 when there is none.
int FindJackDevice(TAudioLibrary& lib) {
  TDeviceInfo info;
  for (int n = 1; lib.GetDeviceInfo(n, info); ++n)
    if (info.driver == "Jack" && info.enabled) return n;
  return -1;
}

TEST(JackAudio, PlayingMixerReachesTheDeviceAndItsDspRunsPerBlock) {
  TSteadyStopWatch clock;
  clock.Start();
  TAudioLibrary lib(clock);
  const int device = FindJackDevice(lib);
  ASSERT_GT(device, 0) << "the JACK server is not among the devices";
  ASSERT_TRUE(lib.Init(device, 44100, kDeviceLatency)) << TAudioLibrary::ErrorGetCode();
  TInfo info;
  ASSERT_TRUE(lib.GetInfo(info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_GT(info.minbuf, 0u);

  // A nonstop float stereo mixer at the device rate is fed by a decoding push stream, so the
  // mixer, not the push stream, is what plays on the device.
  const THandle mixer = lib.MixerStreamCreate(info.freq, 2, kSampleFloat | kMixerNonstop);
  const THandle push = lib.StreamCreatePush(info.freq, 2, kSampleFloat | kStreamDecode);
  ASSERT_TRUE(lib.MixerStreamAddChannel(mixer, push, kMixerChanDownmix));
  std::atomic<int> blocks{0};
  std::atomic<std::uint32_t> blockBytes{0};
  // The DSP runs on each mixed block and records its byte count; a zero handle would mean it was
  // not set.
  ASSERT_NE(lib.ChannelSetDSP(mixer,
                              [&](float*, std::uint32_t bytes) {
                                blockBytes.store(bytes);
                                ++blocks;
                              },
                              1000),
            0u);
  // Holds two seconds of stereo float frames: at 44100 Hz that is 176400 floats, or 88200 frames,
  // and each frame gets the same 440 Hz sample of amplitude 0.5 on both channels.
  std::vector<float> tone(info.freq * 2 * 2);
  for (std::size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) /
                                                    static_cast<float>(info.freq));
  // The size is given in bytes, four per float.
  ASSERT_GE(lib.StreamPutData(push, tone.data(), static_cast<std::uint32_t>(tone.size() * 4)), 0);

  test::PeakCapture capture("lyrivo-audio-capture");
  ASSERT_TRUE(capture.Ok());
  // Play starts before the capture connects, so the peak test needs the pushed tone to still be
  // sounding once the links are made.
  ASSERT_TRUE(lib.ChannelPlay(mixer, false));
  ASSERT_GT(capture.ConnectFrom("Lyrivo 3:"), 0);
  test::WaitFor([&] { return capture.Peak() >= 0.25f; }, std::chrono::seconds(5));
  EXPECT_GT(capture.Peak(), 0.25f);
  EXPECT_GT(blocks.load(), 0);
  // One stereo float frame is 2 × 4 bytes, so each block must be whole frames.
  EXPECT_EQ(blockBytes.load() % 8, 0u);
  // Data of a device's playing mixer belongs to the device.
  float probe[8];
  EXPECT_EQ(lib.ChannelGetData(mixer, probe, sizeof probe), -1);

  EXPECT_TRUE(lib.ChannelStop(mixer));
  EXPECT_TRUE(lib.Free());
  // After Free the mixer handle no longer plays.
  EXPECT_FALSE(lib.ChannelPlay(mixer, false));
}

}  // namespace
}  // namespace lyrivo::audio

// The player against a real MIDI port: a private JACK server (started by the
// test fixture) carries the song from the player's RtMidi output to a
// capturing client. Only order and completeness are checked, never timing.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <mutex>

#include "CorpusSong.h"
#include "ListedOutput.h"
#include "playback/MidiPlayer.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using Message = std::vector<std::uint8_t>;

// The real stopwatch, four times as fast, to keep the test short.
class FastStopWatch final : public IStopWatch {
 public:
  void Start() override { inner_.Start(); }
  void Stop() override { inner_.Stop(); }
  bool IsRunning() const override { return inner_.IsRunning(); }
  std::int64_t ElapsedMilliseconds() const override { return inner_.ElapsedMilliseconds() * 4; }

 private:
  TSteadyStopWatch inner_;
};

struct Capture {
  std::mutex mutex;
  std::vector<Message> messages;

  static void OnMessage(double, std::vector<unsigned char>* m, void* self) {
    auto* c = static_cast<Capture*>(self);
    std::scoped_lock lock(c->mutex);
    c->messages.emplace_back(m->begin(), m->end());
  }
  std::vector<Message> ChannelMessages() {
    std::scoped_lock lock(mutex);
    std::vector<Message> out;
    for (const auto& m : messages)
      if (!m.empty() && m[0] < 0xF0) out.push_back(m);
    return out;
  }
};

TEST(JackMidi, PlayerSendsEveryChannelEventOfACorpusSongInOrder) {
  TSongStore song;
  const std::int32_t length =
      test::LoadTimedSong(LYRIVO_CORPUS_DIR "/nfroidure-midifile/sounds/Avgvst/Victory.mid", song);
  const auto expected = test::ChannelMessagesInPlayOrder(song);
  ASSERT_GT(expected.size(), 300u);

  Capture capture;
  RtMidiIn in(RtMidi::UNIX_JACK, "lyrivo-capture");
  in.ignoreTypes(false, true, true);
  in.setCallback(&Capture::OnMessage, &capture);
  in.openVirtualPort("in");

  FastStopWatch clock;
  TRtMidiDestinations system;
  TMessageQueue messages;
  TMidiPlayer player(song, clock, system, messages);
  player.SetSongLength(length);
  const std::int32_t index = test::ListedOutput(player, "lyrivo-capture:in");
  ASSERT_GE(index, 0) << "the capturing port is not listed";
  ASSERT_TRUE(player.OpenMidiOutput(index));

  player.Play();
  test::WaitFor([&] { return player.PlayerState() != stPlaying; }, std::chrono::seconds(120));
  ASSERT_EQ(player.PlayerState(), stStopped);
  player.StopPlayerThread();

  // The song's end sends all sound off and all notes off on every channel.
  std::vector<Message> whole = expected;
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    whole.push_back({static_cast<std::uint8_t>(0xB0 + ch), 120, 0});
    whole.push_back({static_cast<std::uint8_t>(0xB0 + ch), 123, 0});
  }
  std::vector<Message> got;
  test::WaitFor([&] {
    got = capture.ChannelMessages();
    return got.size() >= whole.size();
  });
  EXPECT_EQ(got.size(), whole.size());
  EXPECT_TRUE(got == whole) << "first difference at "
                            << std::distance(got.begin(),
                                             std::mismatch(got.begin(), got.end(), whole.begin(), whole.end()).first);
  EXPECT_TRUE(messages.Empty());
}

}  // namespace
}  // namespace lyrivo

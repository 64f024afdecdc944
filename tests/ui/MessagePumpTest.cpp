#include "playback/ui/MessagePump.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lyrivo {
namespace {

TEST(MessagePump, ThreadMessagesReachTheWindowOnceWhileShown) {
  TMessageQueue queue;
  std::vector<std::string> shown;
  TMessagePump pump(queue, [&](const std::string& text) {
    shown.push_back(text);
    // The failing port keeps failing while the box is open.
    queue.Post(text);
    QApplication::processEvents();
  });
  std::thread player([&] {
    for (int i = 0; i < 100; ++i) queue.Post("Error sending MidiEvent: 7");
    queue.Post("other");
  });
  player.join();
  QApplication::processEvents();
  EXPECT_EQ(shown, (std::vector<std::string>{"Error sending MidiEvent: 7", "other"}));
  // Closed boxes may come again.
  queue.Post("other");
  QApplication::processEvents();
  EXPECT_EQ(shown.size(), 3u);
}

}  // namespace
}  // namespace lyrivo

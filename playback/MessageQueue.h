// Hands messages raised on the player and audio threads to the user-interface
// thread, which shows them. A text that is waiting or still on screen is not
// queued again, so a failing port cannot flood the user with boxes.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace lyrivo {

class TMessageQueue {
 public:
  // Any thread. Returns false when the same text is already pending or shown.
  bool Post(const std::string& text);

  // User-interface thread: the next text to show; it counts as shown until
  // Dismiss is called with it.
  std::optional<std::string> TakeNext();
  void Dismiss(const std::string& text);

  // Called (on the posting thread) after each accepted Post, so that the
  // window can schedule a drain on its own thread. Set it before other
  // threads post.
  void SetNotifier(std::function<void()> notifier);

  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> pending_;
  std::set<std::string> live_;  // pending or on screen
  std::function<void()> notifier_;
};

}  // namespace lyrivo

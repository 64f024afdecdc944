/*
 * Post adds a text to both the pending deque and the live set. TakeNext removes it only from the
 * deque, so the text cannot be posted again until Dismiss erases it.
 */
#include "playback/MessageQueue.h"

#include <utility>

namespace lyrivo {

bool TMessageQueue::Post(const std::string& text) {
  std::function<void()> notify;
  {
    std::scoped_lock lock(mutex_);
    if (!live_.insert(text).second) return false;
    pending_.push_back(text);
    // Copied under the lock and called after it, so a notifier that calls back into the queue does
    // not deadlock on the mutex.
    notify = notifier_;
  }
  if (notify) notify();
  return true;
}

std::optional<std::string> TMessageQueue::TakeNext() {
  std::scoped_lock lock(mutex_);
  if (pending_.empty()) return std::nullopt;
  std::string text = std::move(pending_.front());
  pending_.pop_front();
  return text;
}

void TMessageQueue::Dismiss(const std::string& text) {
  std::scoped_lock lock(mutex_);
  live_.erase(text);
}

void TMessageQueue::SetNotifier(std::function<void()> notifier) {
  std::scoped_lock lock(mutex_);
  notifier_ = std::move(notifier);
}

bool TMessageQueue::Empty() const {
  std::scoped_lock lock(mutex_);
  return pending_.empty();
}

}  // namespace lyrivo

/*
 * Shows queued messages on the Qt event loop: the queue's notifier posts a queued Drain, which
 * shows each taken message and dismisses it once its box closes.
 */
#include "playback/ui/MessagePump.h"

#include <QMetaObject>

namespace lyrivo {

TMessagePump::TMessagePump(TMessageQueue& queue, std::function<void(const std::string&)> show, QObject* parent)
    : QObject(parent), queue_(queue), show_(std::move(show)) {
  queue_.SetNotifier([this] { QMetaObject::invokeMethod(this, &TMessagePump::Drain, Qt::QueuedConnection); });
  // Messages posted before the window existed.
  QMetaObject::invokeMethod(this, &TMessagePump::Drain, Qt::QueuedConnection);
}

TMessagePump::~TMessagePump() { queue_.SetNotifier(nullptr); }

void TMessagePump::Drain() {
  // A Drain reached while a box is still open returns at once, and the running loop takes the
  // newer messages.
  if (draining_) return;
  draining_ = true;
  while (auto text = queue_.TakeNext()) {
    show_(*text);
    queue_.Dismiss(*text);
  }
  draining_ = false;
}

}  // namespace lyrivo

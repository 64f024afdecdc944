// Shows the messages that the player and audio threads queue, one box at a
// time, on the user-interface thread.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "playback/MessageQueue.h"

namespace lyrivo {

class TMessagePump final : public QObject {
  Q_OBJECT

 public:
  // `show` opens a box and returns when the user has closed it. Stop the
  // threads that post before the pump goes.
  TMessagePump(TMessageQueue& queue, std::function<void(const std::string&)> show, QObject* parent = nullptr);
  ~TMessagePump() override;

  // Shows what is waiting; a box opened meanwhile does not start a second round.
  void Drain();

 private:
  TMessageQueue& queue_;
  std::function<void(const std::string&)> show_;
  bool draining_ = false;
};

}  // namespace lyrivo

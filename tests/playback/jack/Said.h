// What the program said through its message queue, for the JACK tests.
#pragma once

#include <string>
#include <vector>

#include "playback/MessageQueue.h"

namespace lyrivo::test {

inline std::vector<std::string> Drain(TMessageQueue& q) {
  std::vector<std::string> out;
  while (auto m = q.TakeNext()) {
    out.push_back(*m);
    q.Dismiss(*m);
  }
  return out;
}

// For a failure's message (only a failing assertion asks, so the queue is
// drained only then).
inline std::string Said(TMessageQueue& q) {
  std::string said = "\nthe program said:";
  for (const std::string& text : Drain(q)) said += "\n  " + text;
  return said;
}

}  // namespace lyrivo::test

// What the program said through its message queue, and what JACK shows, for
// the JACK tests.
#pragma once

#include <string>
#include <vector>

#include "playback/MessageQueue.h"
#include "support/RunCommand.h"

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

// The server's ports, as another program sees them. libjack can hold up any
// program's close for good (a notice's lock left taken), jack_lsp's too: it
// is given a few seconds.
inline std::string JackPorts() { return RunCommand("timeout 10 jack_lsp 2>/dev/null"); }

// The server's ports and their connections, for a failure's message.
inline std::string JackConnections() {
  return "\nJACK's ports and connections:\n" + RunCommand("timeout 10 jack_lsp -c 2>&1");
}

}  // namespace lyrivo::test

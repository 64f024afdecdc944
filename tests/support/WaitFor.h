// Waiting for what another thread or process brings about: the condition is
// looked at again and again, soon at first and then less often, until it
// holds or the deadline passes. The deadline only bounds a failing test; a
// passing one waits no longer than its condition takes. Window tests use
// QTest::qWaitFor instead, which runs the event loop meanwhile.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace lyrivo::test {

template <class Done>
bool WaitFor(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
  return true;
}

}  // namespace lyrivo::test

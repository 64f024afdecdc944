#include "playback/StopWatch.h"

#include <chrono>
#include <thread>

namespace lyrivo {

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TSteadyStopWatch::Start() {
  std::scoped_lock lock(change_);
  const std::int64_t s = state_.load();
  if (s & 1) return;
  changes_.fetch_add(1);
  state_.store(((NowNs() - (s >> 1)) << 1) | 1);
  changes_.fetch_add(1);
}

void TSteadyStopWatch::Stop() {
  std::scoped_lock lock(change_);
  const std::int64_t s = state_.load();
  if (!(s & 1)) return;
  changes_.fetch_add(1);
  state_.store((NowNs() - (s >> 1)) << 1);
  changes_.fetch_add(1);
}

bool TSteadyStopWatch::IsRunning() const { return (state_.load() & 1) != 0; }

std::int64_t TSteadyStopWatch::ElapsedMilliseconds() const {
  // Never waits on the lock: a change in flight is a few instructions long,
  // so a reader tries again, and after a bound takes what it read.
  constexpr int kTries = 1000;
  std::int64_t ns = 0;
  for (int i = 0; i < kTries; ++i) {
    const std::uint64_t before = changes_.load();
    const std::int64_t s = state_.load();
    ns = (s & 1) ? NowNs() - (s >> 1) : s >> 1;
    if ((before & 1) == 0 && changes_.load() == before) break;
    if (i > 8) std::this_thread::yield();
  }
  return ns / 1000000;
}

}  // namespace lyrivo

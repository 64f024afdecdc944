#include "playback/StopWatch.h"

#include <chrono>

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
  state_.store(((NowNs() - (s >> 1)) << 1) | 1);
}

void TSteadyStopWatch::Stop() {
  std::scoped_lock lock(change_);
  const std::int64_t s = state_.load();
  if (!(s & 1)) return;
  state_.store((NowNs() - (s >> 1)) << 1);
}

bool TSteadyStopWatch::IsRunning() const { return (state_.load() & 1) != 0; }

std::int64_t TSteadyStopWatch::ElapsedMilliseconds() const {
  const std::int64_t s = state_.load();
  const std::int64_t ns = (s & 1) ? NowNs() - (s >> 1) : s >> 1;
  return ns / 1000000;
}

}  // namespace lyrivo

#include "playback/StopWatch.h"

namespace lyrivo {

void TSteadyStopWatch::Start() {
  std::scoped_lock lock(mutex_);
  if (running_) return;
  started_ = Clock::now();
  running_ = true;
}

void TSteadyStopWatch::Stop() {
  std::scoped_lock lock(mutex_);
  if (!running_) return;
  banked_ += Clock::now() - started_;
  running_ = false;
}

bool TSteadyStopWatch::IsRunning() const {
  std::scoped_lock lock(mutex_);
  return running_;
}

std::int64_t TSteadyStopWatch::ElapsedMilliseconds() const {
  std::scoped_lock lock(mutex_);
  Clock::duration total = banked_;
  if (running_) total += Clock::now() - started_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
}

}  // namespace lyrivo

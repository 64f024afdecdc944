// The player's millisecond stopwatch. It sits behind an interface so that
// tests can drive the song clock by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace lyrivo {

class IStopWatch {
 public:
  virtual ~IStopWatch() = default;
  // Resumes counting; no effect while running.
  virtual void Start() = 0;
  // Halts counting, keeping the elapsed time.
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  // Whole milliseconds counted so far; safe from any thread.
  virtual std::int64_t ElapsedMilliseconds() const = 0;
};

// Monotonic stopwatch over std::chrono::steady_clock.
class TSteadyStopWatch final : public IStopWatch {
 public:
  void Start() override;
  void Stop() override;
  bool IsRunning() const override;
  std::int64_t ElapsedMilliseconds() const override;

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex mutex_;
  bool running_ = false;
  Clock::time_point started_{};
  Clock::duration banked_{};
};

}  // namespace lyrivo

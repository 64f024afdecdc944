// The millisecond stopwatch of the player's song clock and of the watch on
// its output. It sits behind an interface so that tests can drive time by
// hand.
#pragma once

#include <atomic>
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

// Monotonic stopwatch over std::chrono::steady_clock. Reading takes no
// lock, so an audio device's callback may read it.
class TSteadyStopWatch final : public IStopWatch {
 public:
  void Start() override;
  void Stop() override;
  bool IsRunning() const override;
  std::int64_t ElapsedMilliseconds() const override;

 private:
  // Nanoseconds shifted left by one, the low bit set while running: the
  // clock's reading at which counting began then, else the time banked.
  std::atomic<std::int64_t> state_{0};
  // Odd while Start or Stop changes state_: a reader whose clock reading
  // overlapped a change reads again, so no reader sees time go back.
  std::atomic<std::uint64_t> changes_{0};
  std::mutex change_;  // Start and Stop
};

}  // namespace lyrivo

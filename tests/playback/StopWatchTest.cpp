/*
 * Tests TSteadyStopWatch as a pausable accumulator. Time counts only between Start and Stop, is
 * banked when the watch stops, and resumes from the banked value. A second thread reading while
 * the main thread toggles the watch must never see the count decrease.
 */
#include "playback/StopWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using Steady = std::chrono::steady_clock;

TEST(SteadyStopWatch, CountsOnlyWhileRunningAndKeepsWhatItCounted) {
  TSteadyStopWatch watch;
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  ASSERT_TRUE(test::WaitFor([&] { return watch.ElapsedMilliseconds() >= 5; }));
  watch.Stop();
  // Stop on a stopped watch must leave the banked value alone.
  watch.Stop();
  EXPECT_FALSE(watch.IsRunning());
  const std::int64_t banked = watch.ElapsedMilliseconds();
  EXPECT_GE(banked, 5);
  const auto stopped = Steady::now();
  // Real time passes while the watch is stopped, yet the reading must not move.
  ASSERT_TRUE(test::WaitFor([&] { return Steady::now() - stopped >= std::chrono::milliseconds(5); }));
  EXPECT_EQ(watch.ElapsedMilliseconds(), banked);
  // Counting goes on from what was banked, the time at rest left out.
  const auto before = Steady::now();
  watch.Start();
  const std::int64_t resumed = watch.ElapsedMilliseconds();
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - before).count();
  EXPECT_GE(resumed, banked);
  // The reading may gain at most the time measured around Start, plus 1 ms for rounding to whole
  // milliseconds.
  EXPECT_LE(resumed, banked + since + 1);
  // A second Start changes nothing.
  watch.Start();
  EXPECT_GE(watch.ElapsedMilliseconds(), resumed);
}

TEST(SteadyStopWatch, ReadersOnOtherThreadsNeverSeeTimeGoBack) {
  TSteadyStopWatch watch;
  std::atomic<bool> done{false};
  std::atomic<bool> wentBack{false};
  std::thread reader([&] {
    std::int64_t last = 0;
    while (!done.load()) {
      const std::int64_t now = watch.ElapsedMilliseconds();
      if (now < last) wentBack.store(true);
      last = now;
    }
  });
  // Many quick start/stop pairs give the reader many chances to catch a banking step half done.
  for (int i = 0; i < 20000; ++i) {
    watch.Start();
    watch.Stop();
  }
  done.store(true);
  reader.join();
  EXPECT_FALSE(wentBack.load());
}

}  // namespace
}  // namespace lyrivo

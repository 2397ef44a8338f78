#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace rtl {
namespace {

TEST(ClockTest, FakeClockMovesOnlyBySleepAndAdvance) {
  FakeClock clock(UINT32_MAX - 5);
  EXPECT_EQ(clock.TickCount(), UINT32_MAX - 5);
  clock.Sleep(20);  // wraps like the system tick count
  EXPECT_EQ(clock.TickCount(), 14u);
  clock.Advance(6);
  clock.Sleep(0);
  EXPECT_EQ(clock.TickCount(), 20u);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{20, 0}));
}

TEST(ClockTest, TheDefaultClockCanBeReplacedAndRestored) {
  Clock* system = &DefaultClock();
  FakeClock outer, inner;
  {
    ScopedDefaultClock use_outer(outer);
    {
      ScopedDefaultClock use_inner(inner);
      Sleep(90000);  // a 90-second retry budget passes at once
      EXPECT_EQ(GetTickCount(), 90000u);
    }
    EXPECT_EQ(&DefaultClock(), &outer);
    // Shared between threads, as retry loops of several sessions would.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([] {
        for (int i = 0; i < 1000; ++i) Sleep(1);
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(outer.TickCount(), 4000u);
    EXPECT_EQ(outer.SleepCount(), 4000u);
  }
  EXPECT_EQ(&DefaultClock(), system);
  EXPECT_EQ(inner.SleepCount(), 1u);
}

TEST(ClockTest, SystemClockSleepsAtLeastTheTimeAsked) {
  SystemClock clock;
  const uint32_t before = clock.TickCount();
  clock.Sleep(5);
  EXPECT_GE(static_cast<uint32_t>(clock.TickCount() - before), 5u);
}

}  // namespace
}  // namespace rtl

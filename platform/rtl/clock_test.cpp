#include "platform/rtl/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/testing/environment_test_support.h"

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

  FakeClock wall(0, 1'000'000);  // the wall clock moves with the ticks
  wall.Sleep(250);
  wall.Advance(5);
  EXPECT_EQ(wall.UnixMilliseconds(), 1'000'255);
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

int64_t SteadyMilliseconds() {
  const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t WallMilliseconds() {
  const auto elapsed = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// The system clock reads the machine's clocks: each reading lies between two readings of the
// standard library taken around it. Nothing here depends on how long anything takes.
TEST(ClockTest, SystemClockReadsTheMachinesClocks) {
  SystemClock clock;
  const int64_t steady_before = SteadyMilliseconds();
  const uint32_t ticks = clock.TickCount();
  const int64_t steady_after = SteadyMilliseconds();
  // The tick count is the steady clock in milliseconds, wrapped to 32 bits.
  EXPECT_LE(static_cast<uint32_t>(ticks - static_cast<uint32_t>(steady_before)),
            static_cast<uint32_t>(steady_after - steady_before));

  const int64_t wall_before = WallMilliseconds();
  const int64_t wall = clock.UnixMilliseconds();
  const int64_t wall_after = WallMilliseconds();
  EXPECT_LE(wall_before, wall);
  EXPECT_LE(wall, wall_after);
  clock.Sleep(0);
}

// Sets $TZ for its lifetime and makes the C library read it again on the way in and out.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    variable_.emplace("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    variable_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<testing::ScopedEnvironmentVariable> variable_;
};

TDateTime UnixMillisecondsToDateTime(int64_t milliseconds) {
  constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 as a TDateTime
  return kUnixEpoch + static_cast<double>(milliseconds) / 86400000.0;
}

// Now() is the system's wall clock in the local zone: taken in fixed zones on both sides of UTC,
// it lies between two UTC readings moved by the zone's offset, and its day is the local day.
TEST(ClockTest, NowIsTheLocalDayAndTimeOfTheSystemClock) {
  const struct {
    const char* zone;
    int offset_minutes;
  } zones[] = {{"UTC0", 0}, {"<+0530>-5:30", 330}, {"<-03>3", -180}, {"<+14>-14", 14 * 60}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    ScopedTimeZone zone(z.zone);
    const double offset = z.offset_minutes / 1440.0;
    const int64_t before = WallMilliseconds();
    const TDateTime now = Now();
    const TDateTime today = Date();
    const int64_t after = WallMilliseconds();
    // Now() counts whole milliseconds: allow one for the double rounding of the bounds.
    const double slack = 1.0 / 86400000.0;
    EXPECT_GE(now, UnixMillisecondsToDateTime(before) + offset - slack);
    EXPECT_LE(now, UnixMillisecondsToDateTime(after) + offset + slack);
    const double local_day_before = std::floor(UnixMillisecondsToDateTime(before) + offset);
    const double local_day_after = std::floor(UnixMillisecondsToDateTime(after) + offset);
    EXPECT_TRUE(today == local_day_before || today == local_day_after) << today;
    const TDateTime time_of_day = Time();
    EXPECT_GE(time_of_day, 0.0);
    EXPECT_LT(time_of_day, 1.0);
  }
}

}  // namespace
}  // namespace rtl

#pragma once
// Clock and sleep for retry loops. Every loop that waits takes both from a Clock so that tests
// can run lock conflicts and timeouts in milliseconds with a FakeClock.

#include <cstdint>
#include <mutex>
#include <vector>

namespace rtl {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps around after 2^32 ms like the system tick count.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Milliseconds since 1970-01-01 UTC by the wall clock. The base reads the system's; a clock
  // that fakes time answers with its own.
  virtual int64_t UnixMilliseconds();
};

// The monotonic system clock and a real sleep.
class SystemClock final : public Clock {
 public:
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
};

// A clock for tests: time moves only by Sleep and Advance, and every Sleep is recorded. The
// tick count starts at start, the wall clock at unix_start; both move together.
// Safe to share between threads.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint32_t start = 0, int64_t unix_start = 0) : now_(start), unix_now_(unix_start) {}
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  int64_t UnixMilliseconds() override;
  void Advance(uint32_t milliseconds);
  std::vector<uint32_t> Sleeps() const;
  size_t SleepCount() const;

 private:
  mutable std::mutex mutex_;
  uint32_t now_;
  int64_t unix_now_;
  std::vector<uint32_t> sleeps_;
};

// The process's clock: the system clock unless a test installed another.
Clock& DefaultClock();
// Installs clock as the process's clock (nullptr restores the system clock). The caller keeps
// ownership and keeps the clock alive while it is installed.
void SetDefaultClock(Clock* clock);

// Installs a clock for the lifetime of the object and restores the previous one after.
class ScopedDefaultClock {
 public:
  explicit ScopedDefaultClock(Clock& clock);
  ~ScopedDefaultClock();
  ScopedDefaultClock(const ScopedDefaultClock&) = delete;
  ScopedDefaultClock& operator=(const ScopedDefaultClock&) = delete;

 private:
  Clock* previous_;
};

// Shorthands for the process's clock.
inline uint32_t GetTickCount() {
  return DefaultClock().TickCount();
}
inline void Sleep(uint32_t milliseconds) {
  DefaultClock().Sleep(milliseconds);
}

}  // namespace rtl

/*
 * Implements the clocks: the system clock reads the steady and wall clocks; the fake clock keeps
 * tick and wall counters under one mutex that move together by Sleep and Advance, recording each
 * Sleep; an atomic pointer selects the process clock, falling back to a static system clock.
 * Scoped installs restore the previous pointer, so nested scopes must end in reverse order.
 */
#include "platform/rtl/clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace rtl {
namespace {

std::atomic<Clock*> installed_clock{nullptr};

}  // namespace

uint32_t SystemClock::TickCount() {
  const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Going through uint64_t keeps the low 32 bits: 2^32 + 5 ms reads as 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));  // wraps like the system tick count
}

void SystemClock::Sleep(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into remaining, so a sleep cut short by a signal
  // resumes for only the rest; other errors end it.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

int64_t Clock::UnixMilliseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

uint32_t FakeClock::TickCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void FakeClock::Sleep(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += milliseconds;  // unsigned: wraps like the real tick count
  unix_now_ += milliseconds;
  sleeps_.push_back(milliseconds);
}

void FakeClock::Advance(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += milliseconds;
  unix_now_ += milliseconds;
}

int64_t FakeClock::UnixMilliseconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unix_now_;
}

std::vector<uint32_t> FakeClock::Sleeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_;
}

size_t FakeClock::SleepCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_.size();
}

Clock& DefaultClock() {
  static SystemClock system_clock;
  // Acquire pairs with the release stores, so writes made to a clock before installing it are
  // visible here.
  Clock* clock = installed_clock.load(std::memory_order_acquire);
  return clock ? *clock : system_clock;
}

void SetDefaultClock(Clock* clock) {
  installed_clock.store(clock, std::memory_order_release);
}

ScopedDefaultClock::ScopedDefaultClock(Clock& clock)
    : previous_(installed_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedDefaultClock::~ScopedDefaultClock() {
  installed_clock.store(previous_, std::memory_order_release);
}

}  // namespace rtl

#include "engine/crypto/scramble_bytes.h"

namespace crypto {

namespace {

// Multiplier and addend of the 32-bit generator (full period modulo 2^32).
constexpr uint32_t kMultiplier = 134775813u;
constexpr uint32_t kAddend = 1u;

}  // namespace

int32_t ScrambleBytes(int32_t seed, void* buffer, int32_t count) {
  if (buffer == nullptr) return seed;
  auto state = static_cast<uint32_t>(seed);
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (int32_t i = 0; i < count; ++i) {
    state = (state ^ bytes[i]) * kMultiplier + kAddend;  // unsigned: wraps modulo 2^32
    bytes[i] = static_cast<unsigned char>(state >> 24);
  }
  return static_cast<int32_t>(state);
}

int32_t TimeSeed(rtl::Clock& clock) {
  constexpr int64_t kMillisecondsPerDay = 86400000;
  int64_t milliseconds_of_day = clock.UnixMilliseconds() % kMillisecondsPerDay;
  if (milliseconds_of_day < 0) milliseconds_of_day += kMillisecondsPerDay;  // a clock before 1970
  // Both readings advance together by the millisecond; spreading the ticks over the word keeps
  // the xor from cancelling their common steps.
  constexpr uint32_t kSpread = 2654435761u;
  return static_cast<int32_t>(static_cast<uint32_t>(milliseconds_of_day) ^ (clock.TickCount() * kSpread));
}

}  // namespace crypto

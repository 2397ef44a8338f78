#include "engine/crypto/scramble_bytes.h"

#include <time.h>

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

int32_t TimeSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto milliseconds_of_day =
      static_cast<uint32_t>((now.tv_sec % 86400) * 1000 + now.tv_nsec / 1000000);
  timespec counter{};
  clock_gettime(CLOCK_MONOTONIC, &counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.tv_sec) * 1000000000u + static_cast<uint64_t>(counter.tv_nsec);
  return static_cast<int32_t>(milliseconds_of_day ^ static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32));
}

}  // namespace crypto

#pragma once
// Overwriting of chaining values and digests with seeded noise before a wipe.

#include <cstdint>

#include "platform/rtl/clock.h"

namespace crypto {

// Replaces each of the count bytes at buffer by the top byte of a 32-bit linear congruential
// generator that is stepped once per byte, with the byte mixed into the seed first. Returns the
// seed after the last byte; a missing buffer (or count below 1) returns seed unchanged.
int32_t ScrambleBytes(int32_t seed, void* buffer, int32_t count);

// A seed from the clock: the milliseconds of the current UTC day by its wall clock xored with
// its tick count times 2654435761 (modulo 2^32). The process's clock unless another is given, so that a test
// can pin the noise.
int32_t TimeSeed(rtl::Clock& clock = rtl::DefaultClock());

}  // namespace crypto

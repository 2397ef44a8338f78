#pragma once
// Physical memory as the engine sizes its caches by it.

#include <cstdint>

namespace rtl {

// The largest amount reported: a 32-bit process never saw more than 2 GiB, and cache sizes
// derived from this value stay within what the engine's 32-bit sizes can hold.
inline constexpr int64_t kMaxReportedPhysicalMemory = INT32_MAX;

// Physical memory available now (MemAvailable), capped at kMaxReportedPhysicalMemory.
// Never negative; 0 when the system does not tell.
int64_t GetAvailablePhysicalMemory();

}  // namespace rtl

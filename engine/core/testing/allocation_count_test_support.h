#pragma once
// Test helper for the tests that show a hot path allocates nothing: it counts every allocation
// of the process through the sanitizer runtime's hooks, those of the engine memory manager
// included. Only AddressSanitizer builds have the hooks; the tests that use it stand inside
// #if defined(__SANITIZE_ADDRESS__) as this helper does.

#if defined(__SANITIZE_ADDRESS__)

#include <atomic>
#include <cstddef>
#include <cstdint>

// The sanitizer runtime's allocation hooks; gcc ships the runtime without this header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace qvx::testing {

inline std::atomic<int64_t> allocations_counted{0};

inline void CountAllocation(const volatile void*, size_t) {
  ++allocations_counted;
}
inline void IgnoreFree(const volatile void*) {}

// Starts counting, the first time it is called in the process; false when the runtime refused
// the hooks.
inline bool CountAllocations() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  return installed;
}

// The allocations counted so far: a test compares two readings.
inline int64_t AllocationsCounted() {
  return allocations_counted.load();
}

}  // namespace qvx::testing

#endif

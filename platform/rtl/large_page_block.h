#pragma once
// Anonymous memory in blocks that the system is asked to back with large pages: a process that
// fills tens of megabytes in one go takes one fault per block instead of one per small page, and
// on a virtual machine each fault costs microseconds.

#include <cstddef>

namespace rtl {

// The size of a block, which is also its alignment (the large page size of x86-64 and ARM64).
inline constexpr size_t kLargePageBlockSize = size_t{2} << 20;

// A block of kLargePageBlockSize zero bytes aligned to its size, or nullptr when the system
// gives no memory. Where the system has no large pages the block is backed by small pages as
// they are touched.
void* MapLargePageBlock() noexcept;
// Returns a block of MapLargePageBlock to the system; nullptr is ignored.
void UnmapLargePageBlock(void* block) noexcept;

}  // namespace rtl

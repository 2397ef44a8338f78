#include "platform/rtl/large_page_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace rtl {

void* MapLargePageBlock() noexcept {
  // Twice the size is mapped so that an aligned block lies inside; the parts around it go back.
  const size_t span = 2 * kLargePageBlockSize;
  void* mapped =
      mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePageBlockSize - 1) & ~(uintptr_t{kLargePageBlockSize} - 1);
  const size_t head = aligned - start;
  const size_t tail = span - head - kLargePageBlockSize;
  if (head > 0) munmap(mapped, head);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kLargePageBlockSize), tail);
  auto* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Advice only: a system without transparent large pages serves the block in small pages.
  madvise(block, kLargePageBlockSize, MADV_HUGEPAGE);
#endif
  return block;
}

void UnmapLargePageBlock(void* block) noexcept {
  if (block != nullptr) munmap(block, kLargePageBlockSize);
}

}  // namespace rtl

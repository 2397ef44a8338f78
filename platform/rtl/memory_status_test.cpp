/*
 * Checks that the available physical memory reported is above zero and at most INT32_MAX.
 */
#include "platform/rtl/memory_status.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

TEST(MemoryStatusTest, AvailableMemoryIsPositiveAndCapped) {
  const int64_t available = GetAvailablePhysicalMemory();
  EXPECT_GT(available, 0);
  EXPECT_LE(available, int64_t{2147483647});
}

}  // namespace
}  // namespace rtl

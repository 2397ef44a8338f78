/*
 * Tests for the engine memory manager's block layout, zeroing, size limits and release checks.
 * Each block carries a header in front of its data and a marker after it. The tests read those
 * bytes directly, damage them or forge them, and check the outcome. Release, size queries and
 * reallocation must raise engine errors with the expected codes and messages, or stop the process
 * on the abort-on-damage release path.
 */
#include "engine/core/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

// The header takes the nine bytes before the data: a little-endian 32-bit size at p-9, a zero byte
// at p-5 and a 32-bit head marker at p-4. A 32-bit tail marker follows the last data byte.
TEST(MemoryManagerTest, BlockCarriesHeaderAndMarkersAroundAlignedData) {
  TQVXMemoryManager& manager = EngineMemoryManager();
  for (int64_t size : {1, 10, 13, 4096}) {
    auto* p = static_cast<uint8_t*>(manager.GetMem(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    EXPECT_EQ(rtl::LoadLE32(p - 9), static_cast<uint32_t>(size));
    EXPECT_EQ(p[-5], 0);
    EXPECT_EQ(rtl::LoadLE32(p - 4), 0xACCACCACu);
    EXPECT_EQ(rtl::LoadLE32(p + size), 0xACCEACCEu);
    EXPECT_EQ(manager.GetMemSize(p), size);
    std::memset(p, 0x5A, static_cast<size_t>(size));  // the whole data is the caller's
    manager.FreeAndNillMem(p);
    // After releasing the block, FreeAndNillMem clears the caller's pointer through its reference.
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(manager.GetMemSize(nullptr), 0);
}

TEST(MemoryManagerTest, AllocMemZerosTheData) {
  auto* p = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(100));
  EXPECT_EQ(std::count(p, p + 100, 0), 100);
  EngineMemoryManager().FreeAndNillMem(p);
}

TEST(MemoryManagerTest, SizesOutsideTheBlockRangeAreRefused) {
  struct Case {
    int64_t size;
    int32_t code;
    std::string message;
  };
  // kMaxBlockSize + 1 shows as 2147483628, so the largest accepted size is 2147483627. 1 << 32
  // would become 0 if cut to 32 bits, so that case proves the check runs on the full 64-bit size.
  const std::vector<Case> cases = {
      {0, 30286, "Cannot allocate 0 bytes - Native error: 30286"},
      {-1, 30015, "GetMem error: Block size -1 is out of range - Native error: 30015"},
      {INT64_MIN, 30015,
       "GetMem error: Block size -9223372036854775808 is out of range - Native error: 30015"},
      {TQVXMemoryManager::kMaxBlockSize + 1, 30015,
       "GetMem error: Block size 2147483628 is out of range - Native error: 30015"},
      {int64_t{1} << 32, 30015, "GetMem error: Block size 4294967296 is out of range - Native error: 30015"},
  };
  for (const Case& c : cases) {
    const EQVXException get = EngineErrorOf([&] { EngineMemoryManager().GetMem(c.size); });
    EXPECT_EQ(get.NativeError(), c.code) << c.size;
    EXPECT_EQ(get.Message(), c.message);
    const EQVXException alloc = EngineErrorOf([&] { EngineMemoryManager().AllocMem(c.size); });
    EXPECT_EQ(alloc.Message(), c.message);
  }
}

TEST(MemoryManagerTest, OverrunIsFoundAtReleaseAfterTheBlockIsGone) {
  auto* p = static_cast<uint8_t*>(EngineMemoryManager().GetMem(10));
  p[10] = 0;  // one byte past the end, onto the tail marker
  // The tail marker no longer matches, so release raises 30137. The pointer is nulled anyway, so
  // the block is freed before the error is thrown.
  const EQVXException error = EngineErrorOf([&] { EngineMemoryManager().FreeAndNillMem(p); });
  EXPECT_EQ(error.Message(), "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(error.NativeError(), 30137);
  EXPECT_EQ(p, nullptr);  // and AddressSanitizer reports no leak at exit
}

// A pointer the manager did not return must be rejected by every entry point, each with its own
// code, and neither the pointer nor the bytes around it may change.
TEST(MemoryManagerTest, ForeignPointersAreRefusedAndLeftAlone) {
  // A buffer that looks like nothing the manager wrote; its data pointer sits inside it so that
  // reading the header stays within bounds.
  alignas(16) uint8_t foreign[64] = {};
  // Filling with 1..64 puts non-zero bytes where the zero byte and the head marker would sit.
  std::iota(foreign, foreign + 64, uint8_t{1});
  void* p = foreign + 32;
  const std::vector<uint8_t> before(foreign, foreign + 64);

  const EQVXException freed = EngineErrorOf([&] { EngineMemoryManager().FreeAndNillMem(p); });
  EXPECT_EQ(freed.Message(), "Invalid pointer - Native error: 30001");
  EXPECT_EQ(p, foreign + 32);

  const EQVXException sized = EngineErrorOf([&] { EngineMemoryManager().GetMemSize(p); });
  EXPECT_EQ(sized.Message(), "Invalid pointer - Native error: 30005");

  // ReallocMem wraps the inner invalid-pointer error (30002) and appends its own code 30014, which
  // is what NativeError reports.
  const EQVXException moved = EngineErrorOf([&] { EngineMemoryManager().ReallocMem(p, 20); });
  EXPECT_EQ(moved.Message(), "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
  EXPECT_EQ(moved.NativeError(), 30014);
  EXPECT_EQ(p, foreign + 32);
  EXPECT_EQ(std::vector<uint8_t>(foreign, foreign + 64), before);

  // A correct head marker in front of an impossible size is not one of ours either.
  const uint8_t forged[9] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0xAC, 0xCC, 0xCA, 0xAC};
  // The forged bytes replace the nine header bytes in front of p, so here it is the size, not the
  // marker, that gets the pointer refused.
  std::memcpy(foreign + 32 - 9, forged, sizeof forged);
  EXPECT_EQ(EngineErrorOf([&] { EngineMemoryManager().FreeAndNillMem(p); }).NativeError(), 30001);

  void* nil = nullptr;
  // Releasing null through FreeAndNillMem is an error (30138), unlike the abort variant below.
  EXPECT_EQ(EngineErrorOf([&] { EngineMemoryManager().FreeAndNillMem(nil); }).Message(),
            "FreeAndNillMem error: Nil pointer - Native error: 30138");
  EngineMemoryManager().FreeAndNillMemOrAbort(nil);  // nothing to do, nothing raised
}

TEST(MemoryManagerTest, ReallocMemKeepsTheCommonPartAndZeroesOnlyWhenAsked) {
  TQVXMemoryManager& manager = EngineMemoryManager();
  auto* p = static_cast<uint8_t*>(manager.GetMem(10));
  std::iota(p, p + 10, uint8_t{1});
  manager.ReallocMemZeroed(p, 20);
  ASSERT_EQ(manager.GetMemSize(p), 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);

  std::iota(p, p + 20, uint8_t{100});
  manager.ReallocMem(p, 10);
  ASSERT_EQ(manager.GetMemSize(p), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 100 + i);
  manager.FreeAndNillMem(p);
}

TEST(MemoryManagerTest, ReallocMemWrapsInnerErrorsWithoutLeaking) {
  TQVXMemoryManager& manager = EngineMemoryManager();
  auto* p = static_cast<uint8_t*>(manager.GetMem(8));
  // A new size of 0 fails before the old block is touched, and the text nests the inner message
  // and code ahead of 30014.
  const EQVXException zero = EngineErrorOf([&] { manager.ReallocMem(p, 0); });
  EXPECT_EQ(zero.Message(),
            "ReallocMem error: Cannot allocate 0 bytes - Native error: 30286 - Native error: 30014");
  EXPECT_EQ(manager.GetMemSize(p), 8);  // the old block is untouched

  // An overrun of the old block shows once the data has moved: both blocks are released
  // (AddressSanitizer's leak check covers the new one) and the pointer is cleared.
  p[8] = 0;
  // The damage is found only after the data has been copied out of the old 8-byte block. The
  // pointer must then be cleared rather than left on a freed block.
  const EQVXException overrun = EngineErrorOf([&] { manager.ReallocMemZeroed(p, 16); });
  EXPECT_EQ(overrun.Message(),
            "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: "
            "30014");
  EXPECT_EQ(p, nullptr);
}

TEST(MemoryManagerDeathTest, DestructorReleaseStopsTheProcessOnDamage) {
  // The threadsafe style runs each death statement in a freshly started copy of the test binary
  // instead of a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* p = static_cast<uint8_t*>(EngineMemoryManager().GetMem(4));
        p[4] = 1;
        EngineMemoryManager().FreeAndNillMemOrAbort(p);
      },
      "memory overrun detected");
  // A zeroed buffer has no valid header, so the abort path reports an invalid pointer rather than
  // an overrun.
  alignas(16) uint8_t foreign[32] = {};
  EXPECT_DEATH(
      {
        void* p = foreign + 16;
        EngineMemoryManager().FreeAndNillMemOrAbort(p);
      },
      "invalid pointer");
}

}  // namespace
}  // namespace qvx

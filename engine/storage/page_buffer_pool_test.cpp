// The buffers of a page manager's pages: the heap first, then slots of large-page blocks.
#include "engine/storage/page_buffer_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/in_memory_page_manager.h"
#include "engine/storage/page_header.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

constexpr int32_t kPageSize = 4096;

struct TakenBuffer {
  uint8_t* data;
  bool pooled;
};

std::vector<TakenBuffer> TakeBuffers(TQVXPageBufferPool& pool, int32_t count, int32_t size = kPageSize) {
  std::vector<TakenBuffer> taken;
  for (int32_t i = 0; i < count; ++i) {
    TakenBuffer buffer{};
    buffer.data = pool.Take(size, true, buffer.pooled);
    taken.push_back(buffer);
  }
  return taken;
}

void ReleaseBuffers(TQVXPageBufferPool& pool, std::vector<TakenBuffer>& taken) {
  for (TakenBuffer& buffer : taken) pool.Release(buffer.data, buffer.pooled);
  taken.clear();
}

bool AllZero(const uint8_t* data, int32_t size) {
  return std::all_of(data, data + size, [](uint8_t byte) { return byte == 0; });
}

TEST(PageBufferPoolTest, BuffersPastTheFirstHundredsLieInBlocksThatGoBackWhenEmpty) {
  TQVXPageBufferPool pool;
  std::vector<TakenBuffer> heap = TakeBuffers(pool, TQVXPageBufferPool::kHeapBuffersFirst);
  EXPECT_TRUE(std::none_of(heap.begin(), heap.end(), [](const TakenBuffer& b) { return b.pooled; }));
  EXPECT_EQ(pool.BlockCount(), 0);

  // More than two blocks' worth: every slot zeroed, none overlapping another.
  constexpr int32_t kPooled = 1100;
  std::vector<TakenBuffer> pooled = TakeBuffers(pool, kPooled);
  EXPECT_GE(pool.BlockCount(), 3);
  EXPECT_EQ(pool.PooledBuffers(), kPooled);
  for (int32_t i = 0; i < kPooled; ++i) {
    ASSERT_TRUE(pooled[i].pooled);
    ASSERT_TRUE(AllZero(pooled[i].data, kPageSize));
    std::memset(pooled[i].data, i % 251 + 1, kPageSize);
  }
  for (int32_t i = 0; i < kPooled; ++i) {
    ASSERT_EQ(pooled[i].data[0], i % 251 + 1);
    ASSERT_EQ(pooled[i].data[kPageSize - 1], i % 251 + 1);
  }

  // A size other than the slots' goes to the heap.
  bool other_pooled = true;
  uint8_t* other = pool.Take(kPageSize * 2, true, other_pooled);
  EXPECT_FALSE(other_pooled);
  pool.Release(other, other_pooled);
  EXPECT_EQ(other, nullptr);

  // Half given back: the slots are used again, zeroed when asked although they were written.
  const int32_t blocks = pool.BlockCount();
  for (int32_t i = 0; i < kPooled; i += 2) pool.Release(pooled[i].data, true);
  std::vector<TakenBuffer> again = TakeBuffers(pool, kPooled / 2);
  for (const TakenBuffer& buffer : again) {
    ASSERT_TRUE(buffer.pooled);
    ASSERT_TRUE(AllZero(buffer.data, kPageSize));
  }
  EXPECT_EQ(pool.BlockCount(), blocks);
  ReleaseBuffers(pool, again);
  for (int32_t i = 1; i < kPooled; i += 2) pool.Release(pooled[i].data, true);

  // One empty block stays for the next buffers.
  EXPECT_EQ(pool.PooledBuffers(), 0);
  EXPECT_EQ(pool.BlockCount(), 1);
  ReleaseBuffers(pool, heap);
}

TEST(PageBufferPoolTest, AWritePastASlotIsReportedAfterTheSlotWentBack) {
  TQVXPageBufferPool pool;
  std::vector<TakenBuffer> heap = TakeBuffers(pool, TQVXPageBufferPool::kHeapBuffersFirst);
  bool pooled = false;
  uint8_t* buffer = pool.Take(kPageSize, false, pooled);
  ASSERT_TRUE(pooled);
  buffer[kPageSize] = 0;
  EXPECT_EQ(EngineErrorOf([&] { pool.Release(buffer, pooled); }).NativeError(), 30137);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(pool.PooledBuffers(), 0);
  ReleaseBuffers(pool, heap);
}

// Pages of a manager that holds many: a pooled buffer grows past the page size keeping its bytes
// (a B-tree page one entry over), and a rollback gives every buffer back.
TEST(PageBufferPoolTest, APageInASlotGrowsKeepingItsBytesAndARollbackGivesEveryBufferBack) {
  TQVXInMemoryPageManager manager(kPageSize, 40);
  std::vector<TQVXPage*> pages;
  for (int32_t i = 0; i <= TQVXPageBufferPool::kHeapBuffersFirst + 10; ++i) {
    pages.push_back(manager.AddPage(0, ptTableIndex));
  }
  ASSERT_GT(manager.PageBuffers().PooledBuffers(), 0);
  TQVXPage* page = pages.back();
  EXPECT_EQ(page_header::PageType(page->GetBuffer()), ptTableIndex);
  page->GetData()[7] = 0x5A;
  page->SetBufferSize(kPageSize + 24);
  EXPECT_EQ(page->GetData()[7], 0x5A);
  EXPECT_EQ(page_header::PageType(page->GetBuffer()), ptTableIndex);
  page->GetBuffer()[kPageSize + 23] = 1;
  for (TQVXPage* each : pages) manager.PutPage(each);
  manager.CancelSessionPages(0);
  EXPECT_EQ(manager.PageBuffers().PooledBuffers(), 0);
  EXPECT_LE(manager.PageBuffers().BlockCount(), 1);
}

}  // namespace
}  // namespace qvx

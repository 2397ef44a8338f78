/*
 * Tests TQVXMemoryStream's growth, clamping and zero-filling rules. They cover the exact first
 * allocation, doubling past the capacity, and a position that may lie past the size. Grown or
 * skipped bytes must read as zeros. Capacities are checked against the memory manager's own size
 * query, and the last test drives growth to the manager's block limit.
 */
#include "engine/core/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/testing/stream_test_support.h"

namespace qvx {
namespace {

using testing::ByteSequence;

TEST(MemoryStreamTest, AppendingGrowsCapacityToTwiceTheNewSize) {
  TQVXMemoryStream stream;
  EXPECT_EQ(stream.Memory(), nullptr);
  const auto ten = ByteSequence(10);
  EXPECT_EQ(stream.Write(ten.data(), 10), 10);
  EXPECT_EQ(stream.Size(), 10);
  EXPECT_EQ(stream.Capacity(), 10);  // the first allocation is exact
  const uint8_t one = 99;
  EXPECT_EQ(stream.Write(&one, 1), 1);
  EXPECT_EQ(stream.Size(), 11);
  // One byte past a capacity of 10 needs size 11, so the buffer grows to twice that, 22.
  EXPECT_EQ(stream.Capacity(), 22);
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(EngineMemoryManager().GetMemSize(stream.Memory()), 22);

  // Growth within the capacity does not reallocate; shrinking keeps the capacity.
  const uint8_t* buffer = stream.Memory();
  // 22 equals the capacity, so only the size changes and the buffer pointer stays the same.
  stream.SetSize(22);
  EXPECT_EQ(stream.Memory(), buffer);
  stream.SetSize(4);
  EXPECT_EQ(stream.Capacity(), 22);
  EXPECT_EQ(stream.Position(), 4);  // moved back to the new end

  std::vector<uint8_t> read(4);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(read.data(), 100), 4);
  EXPECT_EQ(read, ByteSequence(4));
}

TEST(MemoryStreamTest, ReadStopsAtTheSizeAndNeverPastIt) {
  TQVXMemoryStream stream;
  const auto data = ByteSequence(8);
  stream.Write(data.data(), 8);
  std::vector<uint8_t> read(8, 0);

  stream.SetPosition(5);
  EXPECT_EQ(stream.Read(read.data(), 8), 3);
  EXPECT_EQ(stream.Position(), 8);

  // From position 8, an offset of 4 gives 12. The seek succeeds though the size is 8, and reads
  // there return 0.
  EXPECT_EQ(stream.Seek(4, rtl::soCurrent), 12);  // past the end is allowed
  EXPECT_EQ(stream.Read(read.data(), 8), 0);
  EXPECT_EQ(stream.Position(), 12);

  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(read.data(), 0), 0);
  EXPECT_EQ(stream.Read(read.data(), -1), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStreamTest, SeekOriginsAndRefusedTargets) {
  TQVXMemoryStream stream;
  const auto data = ByteSequence(10);
  stream.Write(data.data(), 10);
  EXPECT_EQ(stream.Seek(3, rtl::soBeginning), 3);
  EXPECT_EQ(stream.Seek(2, rtl::soCurrent), 5);
  EXPECT_EQ(stream.Seek(-4, rtl::soEnd), 6);
  // Targets before the start or beyond 32 bits leave the position where it was.
  EXPECT_EQ(stream.Seek(-7, rtl::soCurrent), 6);
  // 1 << 31 is one past INT32_MAX, so the offset itself is refused. INT64_MIN is stopped by the
  // same offset check before base plus offset could overflow.
  EXPECT_EQ(stream.Seek(int64_t{1} << 31, rtl::soBeginning), 6);
  EXPECT_EQ(stream.Seek(INT64_MIN, rtl::soEnd), 6);
  EXPECT_EQ(stream.Seek(INT32_MAX, rtl::soBeginning), INT32_MAX);
}

TEST(MemoryStreamTest, SizeZeroReleasesAndTheNextWriteAllocatesExactly) {
  // A null buffer with capacity 64 allocates 64 bytes up front while the size stays 0, so the
  // 30-byte write fits without reallocating.
  TQVXMemoryStream stream(nullptr, 64);
  EXPECT_EQ(stream.Capacity(), 64);
  EXPECT_EQ(stream.Size(), 0);
  const auto data = ByteSequence(30);
  stream.Write(data.data(), 30);
  stream.SetSize(0);
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Capacity(), 0);
  EXPECT_EQ(stream.Position(), 0);
  // With no buffer the capacity is 0, so this write takes the exact first-allocation path and gets
  // a 7-byte block.
  stream.Write(data.data(), 7);
  EXPECT_EQ(stream.Capacity(), 7);
  EXPECT_EQ(EngineMemoryManager().GetMemSize(stream.Memory()), 7);
}

TEST(MemoryStreamTest, AdoptsAnEngineBlockWithItsSize) {
  auto* block = static_cast<uint8_t*>(EngineMemoryManager().GetMem(12));
  std::iota(block, block + 12, uint8_t{40});
  // The capacity argument is ignored when a buffer is given; size and capacity both come from
  // GetMemSize.
  TQVXMemoryStream stream(block, 0);
  EXPECT_EQ(stream.Size(), 12);
  EXPECT_EQ(stream.Capacity(), 12);
  EXPECT_EQ(stream.Position(), 0);
  std::vector<uint8_t> read(12);
  EXPECT_EQ(stream.Read(read.data(), 12), 12);
  EXPECT_EQ(read, ByteSequence(12, 40));
  // The stream owns the block now and releases it (AddressSanitizer checks the leak).
}

TEST(MemoryStreamTest, WriteAfterSeekPastTheEndZeroFillsTheGap) {
  TQVXMemoryStream stream;
  const auto data = ByteSequence(20);
  stream.Write(data.data(), 20);
  stream.SetSize(5);  // capacity 20 keeps the old bytes 5..19 in the block
  stream.SetPosition(12);
  const uint8_t tail[2] = {0xEE, 0xEF};
  // Position 12 lies past size 5, so Write zeroes bytes 5..11 before copying. The end, 14, fits
  // the capacity of 20, so the block is not reallocated and its stale bytes would otherwise show.
  stream.Write(tail, 2);
  ASSERT_EQ(stream.Size(), 14);
  std::vector<uint8_t> expected = ByteSequence(5);
  expected.resize(12, 0);
  expected.push_back(0xEE);
  expected.push_back(0xEF);
  EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + 14), expected);
}

TEST(MemoryStreamTest, GrowingTheSizeAppendsZeros) {
  const auto bytes = [](TQVXMemoryStream& stream, int32_t from, int32_t to) {
    return std::vector<uint8_t>(stream.Memory() + from, stream.Memory() + to);
  };
  // A first allocation: the block's earlier contents must not show.
  TQVXMemoryStream stream;
  // On an empty stream this is a first allocation through GetMem, and SetSize then clears all 300
  // bytes.
  stream.SetSize(300);
  EXPECT_EQ(bytes(stream, 0, 300), std::vector<uint8_t>(300, 0));

  // Within the capacity: the stream's own bytes from before a shrink must not show.
  const auto data = ByteSequence(300, 1);
  stream.SetPosition(0);
  stream.Write(data.data(), 300);
  stream.SetSize(5);
  stream.SetSize(300);
  std::vector<uint8_t> expected = ByteSequence(5, 1);
  expected.resize(300, 0);
  EXPECT_EQ(bytes(stream, 0, 300), expected);

  // Past the capacity: the reallocated block's tail is cleared as well.
  stream.SetSize(5000);
  ASSERT_GT(stream.Capacity(), 300);
  expected.resize(5000, 0);
  EXPECT_EQ(bytes(stream, 0, 5000), expected);
}

TEST(MemoryStreamTest, GrowthPastTheBlockLimitIsRefused) {
  TQVXMemoryStream stream;
  const auto data = ByteSequence(16);
  stream.Write(data.data(), 16);
  // INT32_MAX - 5 is 2147483642. Writing 10 bytes there needs 2147483652, more than one block
  // holds, so the stream passes that exact size on and the memory manager refuses it.
  ASSERT_EQ(stream.Seek(INT32_MAX - 5, rtl::soBeginning), INT32_MAX - 5);
  try {
    stream.Write(data.data(), 10);
    FAIL() << "growth past the limit was accepted";
  } catch (const EQVXException& error) {
    // The refusal comes through ReallocMem, so the code is its wrapping 30014, and the inner
    // GetMem text is searched for inside the message.
    EXPECT_EQ(error.NativeError(), 30014);
    EXPECT_NE(error.Message().find("GetMem error: Block size 2147483652 is out of range"), std::string::npos)
        << error.Message();
  }
  EXPECT_EQ(stream.Size(), 16);
  EXPECT_EQ(stream.Capacity(), 16);

  TQVXMemoryStream empty;
  try {
    // 3 << 31 is 6442450944. With no buffer this goes straight to GetMem, so the error is its own
    // 30015, unwrapped.
    empty.SetSize(int64_t{3} << 31);
    FAIL() << "a size past 32 bits was accepted";
  } catch (const EQVXException& error) {
    EXPECT_EQ(error.NativeError(), 30015);
  }
  EXPECT_EQ(empty.Size(), 0);
}

}  // namespace
}  // namespace qvx

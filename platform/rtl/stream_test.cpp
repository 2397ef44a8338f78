/*
 * Tests the stream base's size query, its checked transfers and CopyFrom, using a memory stream
 * that supplies only Read, Write and Seek so that everything else comes from the base. The base
 * finds the size by seeking, ReadBuffer and WriteBuffer turn short counts into EReadError and
 * EWriteError, and CopyFrom drives the source's Read and the target's Write in a loop.
 */
#include "platform/rtl/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

// A minimal growable memory stream that relies on the base for size, checked transfers and
// copying. A write limit lets a test provoke short writes.
class TestStream : public TStream {
 public:
  explicit TestStream(std::vector<uint8_t> data = {}, int64_t write_limit = INT64_MAX)
      : data_(std::move(data)), write_limit_(write_limit) {}

  int32_t Read(void* buffer, int32_t count) override {
    // Seek may leave the position past the end, so the available count is clamped at 0; at size 10
    // and position 12 the read moves nothing.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data_.size()) - position_);
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    ++reads_;
    return n;
  }
  int32_t Write(const void* buffer, int32_t count) override {
    // Writes stop at write_limit_: with a limit of 6 at position 4, a two-byte write moves 2 bytes
    // and the next one moves 0, which WriteBuffer reports.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(write_limit_ - position_, 0, count));
    // Writing past the end resizes the vector, and the gap between the old end and the position
    // becomes zero bytes.
    if (position_ + n > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(position_ + n));
    if (n > 0) std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0
                         : origin == soCurrent ? position_
                                               : static_cast<int64_t>(data_.size());
    position_ = base + offset;
    return position_;
  }

  std::vector<uint8_t> data_;
  int64_t write_limit_;
  int64_t position_ = 0;
  int reads_ = 0;
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // The i / 251 term breaks the 256-byte period of i * 7, so a copy that is off by any multiple of
  // 256 bytes still fails the comparison.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST(StreamTest, SizeSeeksToTheEndAndRestoresThePosition) {
  TestStream s(Pattern(10));
  s.SetPosition(3);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(2);  // the base cannot change sizes
  EXPECT_EQ(s.Size(), 10);
}

TEST(StreamTest, CheckedTransfersRaiseOnShortCounts) {
  TestStream s(Pattern(4), /*write_limit=*/6);
  uint8_t buffer[8] = {};
  // All four bytes are read, so the position is now at the end, and the next one-byte read moves
  // nothing.
  s.ReadBuffer(buffer, 4);
  EXPECT_EQ(buffer[3], Pattern(4)[3]);
  s.ReadBuffer(buffer, 0);  // nothing to read is no error, even at the end
  try {
    s.ReadBuffer(buffer, 1);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  // The position is 4, so with a limit of 6 this write fits, and the one after it moves 0 bytes.
  s.WriteBuffer(buffer, 2);
  try {
    s.WriteBuffer(buffer, 1);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(StreamTest, CopyFromWithCountZeroCopiesTheWholeSourceFromItsStart) {
  const auto content = Pattern(3 * (1 << 20) + 17);  // several blocks and a remainder
  TestStream source(content);
  // This position is ignored, because count 0 copies from the start of the source.
  source.SetPosition(12345);
  TestStream target;
  EXPECT_EQ(target.CopyFrom(source, 0), static_cast<int64_t>(content.size()));
  EXPECT_EQ(target.data_, content);
  EXPECT_GE(source.reads_, 4);  // the copy went in bounded blocks
}

TEST(StreamTest, CopyFromWithCountCopiesFromTheSourcePosition) {
  const auto content = Pattern(100);
  TestStream source(content);
  source.SetPosition(40);
  TestStream target(Pattern(5));
  // The target's position is at its end, so the copy appends and the data grows from 5 to 35
  // bytes.
  target.SetPosition(5);
  EXPECT_EQ(target.CopyFrom(source, 30), 30);
  ASSERT_EQ(target.data_.size(), 35u);
  EXPECT_TRUE(std::equal(content.begin() + 40, content.begin() + 70, target.data_.begin() + 5));
  // The source advances by exactly the count: 40 + 30.
  EXPECT_EQ(source.Position(), 70);
}

TEST(StreamTest, CopyFromPastTheSourceEndRaises) {
  TestStream source(Pattern(10));
  TestStream target;
  // Only 10 bytes are there, so the eleventh cannot be read and the copy raises.
  EXPECT_THROW(target.CopyFrom(source, 11), EReadError);
}

}  // namespace
}  // namespace rtl

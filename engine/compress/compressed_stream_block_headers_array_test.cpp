/*
 * Tests the block index: FindBlock on an empty array and on three blocks, growth and shrink steps
 * with entries kept across reallocation, range errors, and the header's little-endian stored
 * layout and round trip.
 */
#include "engine/compress/compressed_stream_block_headers_array.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// Headers differ by compressed size, and the next offset is 20 + compressed size, as the writer
// sets it.
TQVXCompressedStreamBlockHeader HeaderOf(int32_t compressed) {
  return TQVXCompressedStreamBlockHeader{compressed, 1000, 0x01020304u, compressed + 20};
}

TEST(CompressedStreamBlockHeadersArrayTest, FindBlock) {
  TQVXCompressedStreamBlockHeadersArray blocks;
  EXPECT_EQ(blocks.FindBlock(123), 0);
  for (int64_t position : {0, 1000, 2000}) blocks.AppendBlock(HeaderOf(7), position);
  const struct {
    int64_t position;
    int64_t block;
  } cases[] = {{1500, 1}, {5000, 2}, {0, 0}, {999, 0}, {1000, 1}, {2000, 2}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(blocks.FindBlock(c.position), c.block) << c.position;
}

TEST(CompressedStreamBlockHeadersArrayTest, GrowsInDoublingStepsAndKeepsEntries) {
  TQVXCompressedStreamBlockHeadersArray blocks;
  EXPECT_EQ(blocks.GrowDelta(), 10);
  EXPECT_EQ(blocks.MaxDelta(), 10000);
  blocks.AppendBlock(HeaderOf(1), 0);
  // First append: the grow step doubles from 10 to 20, and a capacity of 0 + 20 covers the one
  // entry.
  EXPECT_EQ(blocks.Capacity(), 20);
  for (int i = 1; i < 21; ++i) blocks.AppendBlock(HeaderOf(i + 1), i * 100);
  // The 21st entry exceeds 20, so the step doubles to 40 and capacity becomes 20 + 40 = 60.
  EXPECT_EQ(blocks.Capacity(), 60);
  EXPECT_EQ(blocks.Count(), 21);
  EXPECT_EQ(blocks.Header(20), HeaderOf(21));
  EXPECT_EQ(blocks.Position(20), 2000);

  // Shrinking gives memory back only when more than the shrink step lies unused.
  blocks.SetSize(15);
  // Capacity 60 minus 15 leaves 45 slots unused, which is above the shrink step of 10, so the
  // array is cut to exactly 15.
  EXPECT_EQ(blocks.Capacity(), 15);
  EXPECT_EQ(blocks.Header(14), HeaderOf(15));
  blocks.SetSize(0);
  EXPECT_EQ(blocks.Capacity(), 0);
  EXPECT_EQ(blocks.Count(), 0);
  EXPECT_THROW(blocks.Header(0), rtl::ERangeError);
  EXPECT_THROW(blocks.SetSize(-1), rtl::ERangeError);
}

TEST(CompressedStreamBlockHeadersArrayTest, HeaderStoredLayoutIsLittleEndian) {
  const TQVXCompressedStreamBlockHeader header{0x11223344, 0x55667788, 0x99AABBCCu, 0x0102030405060708};
  uint8_t bytes[20];
  header.Encode(bytes);
  // Each field's bytes appear lowest first, at offsets 0, 4, 8 and 12.
  const uint8_t expected[20] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB,
                                0xAA, 0x99, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
  EXPECT_EQ(TQVXCompressedStreamBlockHeader::Decode(bytes), header);
}

}  // namespace
}  // namespace qvx

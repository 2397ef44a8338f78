/*
 * Tests block-wise copying between streams and the checked read, write and seek helpers.
 * CappedStream lets a test choose a small block size, which forces several chunks. Its size cap
 * makes writes come up short, so each error path is reached with exact positions and sizes in its
 * message.
 */
#include "engine/core/qvx_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/core/testing/stream_test_support.h"

namespace qvx {
namespace {

// A memory stream that takes at most max_size bytes and whose block size the test chooses.
class CappedStream : public TQVXMemoryStream {
 public:
  explicit CappedStream(int32_t block_size, int64_t max_size = INT32_MAX) : max_size_(max_size) {
    SetBlockSize(block_size);
  }
  // Only the bytes that fit below max_size_ are written and counted; at or past the cap nothing is
  // written.
  int32_t Write(const void* buffer, int32_t count) override {
    const int64_t room = std::max<int64_t>(0, max_size_ - Position());
    return TQVXMemoryStream::Write(buffer, static_cast<int32_t>(std::min<int64_t>(count, room)));
  }

 private:
  int64_t max_size_;
};

using testing::ByteSequence;
using testing::BytesOf;
using testing::EngineErrorText;

TEST(QVXStreamTest, DefaultBlockSize) {
  EXPECT_EQ(TQVXMemoryStream().BlockSize(), 102400);
}

TEST(QVXStreamTest, SaveToStreamCopiesEverythingAndRestoresPositions) {
  CappedStream source(64);
  const auto data = ByteSequence(250);
  source.Write(data.data(), 250);
  source.SetPosition(17);
  TQVXMemoryStream dest;
  const auto prefix = ByteSequence(3, 200);
  dest.Write(prefix.data(), 3);

  // The source is copied from its start despite its position 17, and the bytes land at dest's
  // position 3, after the prefix.
  source.SaveToStream(dest);

  std::vector<uint8_t> expected = prefix;
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(BytesOf(dest), expected);
  EXPECT_EQ(source.Position(), 17);
  EXPECT_EQ(dest.Position(), 3);
}

TEST(QVXStreamTest, LoadFromStreamRangeReplacesTheContent) {
  TQVXMemoryStream source;
  const auto data = ByteSequence(250);
  source.Write(data.data(), 250);
  source.SetPosition(9);

  CappedStream target(64);
  const auto old = ByteSequence(40, 100);
  target.Write(old.data(), 40);
  target.SetPosition(30);

  // Bytes 5..154 replace all 40 old bytes, and the target's position 30 is restored though the
  // content changed.
  target.LoadFromStreamRange(source, 5, 150);
  EXPECT_EQ(BytesOf(target), std::vector<uint8_t>(data.begin() + 5, data.begin() + 155));
  EXPECT_EQ(target.Position(), 30);
  EXPECT_EQ(source.Position(), 9);

  target.LoadFromStream(source);
  EXPECT_EQ(BytesOf(target), data);

  target.LoadFromStreamRange(source, 5, 0);
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(source.Position(), 9);
}

TEST(QVXStreamTest, BlockCopyFailuresNameTheirSide) {
  TQVXMemoryStream short_source;
  const auto data = ByteSequence(100);
  short_source.Write(data.data(), 100);

  CappedStream zero_blocks(0);
  EXPECT_EQ(EngineErrorText([&] { zero_blocks.SaveToStream(short_source); }),
            "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(EngineErrorText([&] { zero_blocks.LoadFromStream(short_source); }),
            "Stream block size = 0 is not allowed - Native error: 10419");

  // The source ends at 100 while the range reaches 130: the second block comes up short.
  CappedStream target(64);
  // The range 30..130 is read in blocks of 64. The first block ends at 94, and the second asks for
  // 36 bytes when the source holds only 6 more.
  EXPECT_EQ(EngineErrorText([&] { target.LoadFromStreamRange(short_source, 30, 100); }),
            "Cannot read from stream. Position = 94, Stream size = 100, Block size = 36, "
            "Bytes Read = 6 - Native error: 10148");

  CappedStream small_target(64, 70);
  // With a cap of 70 the first 64-byte block fits, and the second 36-byte block writes only 6.
  EXPECT_EQ(EngineErrorText([&] { small_target.LoadFromStream(short_source); }),
            "Cannot write to stream. Position = 64, Stream size = 70, Block size = 36, "
            "Bytes Write = 6 - Native error: 10149");

  CappedStream source(64);
  source.Write(data.data(), 100);
  CappedStream small_dest(64, 10);
  // The very first 64-byte block puts only 10 bytes into a destination capped at 10.
  EXPECT_EQ(EngineErrorText([&] { source.SaveToStream(small_dest); }),
            "Cannot write to stream. Position = 0, Stream size = 10, Block size = 64, "
            "Bytes Write = 10 - Native error: 10147");
}

TEST(StreamCheckedTest, ShortTransfersAndRefusedSeeksRaiseWithTheCallersCode) {
  TQVXMemoryStream stream;
  const auto data = ByteSequence(10);
  StreamWriteChecked(data.data(), 10, stream, 20001);
  StreamSeekChecked(stream, 20002, 4);
  std::vector<uint8_t> read(8);
  StreamReadChecked(read.data(), 2, stream, 20003);
  // Seeking to 4 and reading two bytes puts the byte at offset 5 into read[1] and leaves the
  // position at 6.
  EXPECT_EQ(read[1], 6);

  EXPECT_EQ(EngineErrorText([&] { StreamReadChecked(read.data(), 8, stream, 20123); }),
            "Cannot read from stream. Position = 6, Stream size = 10, Block size = 8, "
            "Bytes Read = 4 - Native error: 20123");

  CappedStream capped(64, 12);
  capped.Write(data.data(), 10);
  // Only 2 bytes of room remain under the cap of 12, so 2 of the 5 are written.
  EXPECT_EQ(EngineErrorText([&] { StreamWriteChecked(data.data(), 5, capped, 30400); }),
            "Cannot write to stream. Position = 10, Stream size = 12, Block size = 5, "
            "Bytes Write = 2 - Native error: 30400");

  StreamSeekChecked(stream, 10141, 25);  // past the end is a valid position
  // Refused seeks leave the position at 25, which the message reports. 5000000000 lies past the
  // 32-bit position range.
  EXPECT_EQ(EngineErrorText([&] { StreamSeekChecked(stream, 10141, -1); }),
            "Cannot set stream position to -1. Position = 25, Size = 10 - Native error: 10141");
  EXPECT_EQ(EngineErrorText([&] { StreamSeekChecked(stream, 10141, int64_t{5000000000}); }),
            "Cannot set stream position to 5000000000. Position = 25, Size = 10 - "
            "Native error: 10141");
}

}  // namespace
}  // namespace qvx

/*
 * Tests TQVXCompressedBLOBStream over in-memory underlying streams. Helpers write a value as new
 * and return the descriptor its owner would store. Others read it back in chosen piece sizes, or
 * reopen it with is_new false so the stored layout is walked and checked again. Block headers are
 * read and patched directly in the memory stream at their byte positions, which follow from packed
 * 20-byte headers. Failures are compared by native error code through NativeErrorOf.
 */
#include "engine/compress/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/compress/crc32.h"
#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

using Bytes = std::vector<uint8_t>;

// Text with some noise: compresses, but not to nothing.
Bytes Content(size_t size, unsigned seed = 1) {
  // Seeded, so the same size and seed always give the same bytes. Tests rely on this when they
  // rebuild expected data: Content(300) equals the first 300 bytes of Content(500).
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // About one byte in five takes a second random draw; the rest repeat the phrase.
    bytes[i] =
        random() % 5 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("oil feed rate "[i % 14]);
  }
  return bytes;
}

TQVXBLOBDescriptor NewDescriptor(TQVXCompressionAlgorithm algorithm, int32_t block_size, int64_t start = 0,
                                 uint8_t level = 6) {
  TQVXBLOBDescriptor descriptor;
  descriptor.BlockSize = block_size;
  descriptor.StartPosition = start;
  descriptor.Algorithm = algorithm;
  descriptor.Level = level;
  return descriptor;
}

// SIZE_MAX writes everything in one call. StreamWriteChecked with native error 1 turns any short
// write into an exception.
void WriteAll(TQVXCompressedBLOBStream& blob, const Bytes& data, size_t piece = SIZE_MAX) {
  for (size_t done = 0; done < data.size();) {
    const auto n = static_cast<int32_t>(std::min(piece, data.size() - done));
    StreamWriteChecked(data.data() + done, n, blob, 1);
    done += static_cast<size_t>(n);
  }
}

// Writes data as a new value and returns the descriptor that the owner would store.
TQVXBLOBDescriptor StoreValue(TQVXMemoryStream& under, const TQVXBLOBDescriptor& descriptor,
                              const Bytes& data) {
  TQVXCompressedBLOBStream blob(under, descriptor, true);
  WriteAll(blob, data);
  return blob.Descriptor();
}

Bytes ReadAll(TQVXCompressedBLOBStream& blob, size_t piece = SIZE_MAX) {
  // The buffer is sized from the value, so every Read is expected to return the full piece. The
  // break keeps a short read from looping forever.
  Bytes out(static_cast<size_t>(blob.Size()));
  blob.SetPosition(0);
  for (size_t done = 0; done < out.size();) {
    const auto n = static_cast<int32_t>(std::min(piece, out.size() - done));
    const int32_t got = blob.Read(out.data() + done, n);
    EXPECT_EQ(got, n);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return out;
}

Bytes Reopened(TQVXMemoryStream& under, const TQVXBLOBDescriptor& descriptor) {
  // is_new false makes the constructor walk and check the stored headers before anything is read.
  TQVXCompressedBLOBStream blob(under, descriptor, false);
  return ReadAll(blob);
}

TQVXCompressedStreamBlockHeader HeaderAt(TQVXMemoryStream& under, int64_t position) {
  // 20 is the stored header size. Headers are copied straight out of the memory stream at their
  // byte position.
  uint8_t bytes[20];
  std::memcpy(bytes, under.Memory() + position, 20);
  return TQVXCompressedStreamBlockHeader::Decode(bytes);
}

void PutHeaderAt(TQVXMemoryStream& under, int64_t position, const TQVXCompressedStreamBlockHeader& header) {
  uint8_t bytes[20];
  header.Encode(bytes);
  std::memcpy(under.Memory() + position, bytes, 20);
}

// Returns the native error of an EQVXException thrown by action, or 0 if none is thrown; other
// exceptions pass through.
int32_t NativeErrorOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const EQVXException& error) {
    if (message != nullptr) *message = error.Message();
    return error.NativeError();
  }
  return 0;
}

TEST(CompressedBLOBStreamTest, AMillionBytesMakeTwoBlocks) {
  TQVXMemoryStream under;
  const Bytes data = Content(1000000);
  const TQVXBLOBDescriptor stored = StoreValue(under, NewDescriptor(caZlib, 524288), data);
  // 1000000 bytes in blocks of 524288 make one full block and a last block of 475712.
  EXPECT_EQ(stored.BlockCount, 2);
  EXPECT_EQ(stored.BLOBSize, 1000000);

  const auto first = HeaderAt(under, 0);
  EXPECT_EQ(first.UncompressedSize, 524288);
  EXPECT_EQ(first.Crc32, CRC32(0, data.data(), 524288));
  EXPECT_EQ(first.NextOffset, 20 + first.CompressedSize);
  // Headers are packed, so the second one sits right after the first block's data.
  const auto second = HeaderAt(under, 20 + first.CompressedSize);
  EXPECT_EQ(second.UncompressedSize, 475712);
  EXPECT_EQ(second.Crc32, CRC32(0, data.data() + 524288, 475712));
  // The underlying stream holds exactly two 20-byte headers plus both blocks' data.
  EXPECT_EQ(under.Size(), 40 + first.CompressedSize + second.CompressedSize);

  EXPECT_EQ(Reopened(under, stored), data);
}

TEST(CompressedBLOBStreamTest, NewValueTakesTheLevelsBlockSize) {
  TQVXMemoryStream under;
  TQVXCompressedBLOBStream blob(under, NewDescriptor(caBzip, 0, 0, 2), true);
  // Block size 0 on a new value takes the level's default. Bzip at level 2 gives 524288, both in
  // the descriptor and as the stream's own block size.
  EXPECT_EQ(blob.Descriptor().BlockSize, 524288);
  EXPECT_EQ(blob.BlockSize(), 524288);
}

TEST(CompressedBLOBStreamTest, AppendingRewritesOnlyThePartialLastBlock) {
  TQVXMemoryStream under;
  const Bytes data = Content(524300);
  const Bytes head(data.begin(), data.begin() + 524290);
  TQVXBLOBDescriptor stored = StoreValue(under, NewDescriptor(caZlib, 524288), head);
  // 524290 bytes make one full block and a 2-byte last block.
  ASSERT_EQ(stored.BlockCount, 2);
  const auto first = HeaderAt(under, 0);

  {
    TQVXCompressedBLOBStream blob(under, stored, false);
    blob.Seek(0, rtl::soEnd);
    StreamWriteChecked(data.data() + 524290, 10, blob, 1);
    stored = blob.Descriptor();
  }
  EXPECT_EQ(stored.BlockCount, 2);
  EXPECT_EQ(stored.BLOBSize, 524300);
  // The full first block is untouched; only the 2-byte block is recompressed, now holding 12.
  EXPECT_EQ(HeaderAt(under, 0), first);
  const auto second = HeaderAt(under, 20 + first.CompressedSize);
  EXPECT_EQ(second.UncompressedSize, 12);
  EXPECT_EQ(Reopened(under, stored), data);
}

TEST(CompressedBLOBStreamTest, TruncateOnABlockBoundaryKeepsTheStreamLength) {
  TQVXMemoryStream under;
  const Bytes data = Content(1000000);
  TQVXCompressedBLOBStream blob(under, NewDescriptor(caZlib, 524288), true);
  WriteAll(blob, data);
  const int64_t stored_size = under.Size();

  // 524288 is a block boundary, so the second block is dropped and nothing is recompressed.
  blob.SetSize(524288);
  EXPECT_EQ(blob.Descriptor().BlockCount, 1);
  EXPECT_EQ(blob.Descriptor().BLOBSize, 524288);
  // The position stood at 1000000 after the writes; it is pulled back to the new size.
  EXPECT_EQ(blob.Position(), 524288);
  EXPECT_EQ(under.Size(), stored_size);
  EXPECT_EQ(Reopened(under, blob.Descriptor()), Bytes(data.begin(), data.begin() + 524288));

  // A later append overwrites the bytes left behind.
  const Bytes more = Content(1000, 2);
  // The append lands where the kept block's NextOffset points, over the old second block.
  WriteAll(blob, more);
  Bytes expected(data.begin(), data.begin() + 524288);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(Reopened(under, blob.Descriptor()), expected);
}

TEST(CompressedBLOBStreamTest, TruncateInsideABlockRecompressesItAndCutsTheStream) {
  TQVXMemoryStream under;
  const Bytes data = Content(1000000);
  TQVXCompressedBLOBStream blob(under, NewDescriptor(caZlib, 524288), true);
  WriteAll(blob, data);

  // 600000 keeps block 0 and cuts block 1 to 600000 - 524288 = 75712 bytes, recompressed in place.
  blob.SetSize(600000);
  EXPECT_EQ(blob.Descriptor().BlockCount, 2);
  const int64_t second_position = 20 + HeaderAt(under, 0).CompressedSize;
  const auto second = HeaderAt(under, second_position);
  EXPECT_EQ(second.UncompressedSize, 75712);
  EXPECT_EQ(second.NextOffset, 20 + second.CompressedSize);
  // The underlying stream now ends right after the recompressed block.
  EXPECT_EQ(under.Size(), second_position + second.NextOffset);
  EXPECT_EQ(Reopened(under, blob.Descriptor()), Bytes(data.begin(), data.begin() + 600000));

  blob.SetSize(0);
  EXPECT_EQ(blob.Descriptor().BlockCount, 0);
  EXPECT_EQ(blob.Size(), 0);
}

TEST(CompressedBLOBStreamTest, WriteInsideTheValueStoresNothing) {
  TQVXMemoryStream under;
  const Bytes data = Content(100);
  TQVXCompressedBLOBStream blob(under, NewDescriptor(caZlib, 4096), true);
  WriteAll(blob, data);
  const int64_t stored_size = under.Size();

  // Position 5 lies inside the 100-byte value, where a compressed value cannot be written.
  blob.SetPosition(5);
  EXPECT_EQ(blob.Write("xyz", 3), 0);
  EXPECT_EQ(under.Size(), stored_size);
  EXPECT_EQ(blob.Size(), 100);
  // The short write reaches the callers as an error through the checked writes.
  EXPECT_THROW(blob.WriteBuffer("xyz", 3), rtl::EWriteError);
  // StreamWriteChecked reports the short write with the native error it was given.
  EXPECT_EQ(NativeErrorOf([&] { StreamWriteChecked("xyz", 3, blob, 4711); }), 4711);
  EXPECT_EQ(Reopened(under, blob.Descriptor()), data);
}

TEST(CompressedBLOBStreamTest, WriteBeyondTheEndFillsTheGapWithZeros) {
  for (auto algorithm : {caZlib, caNone}) {
    TQVXMemoryStream under;
    const Bytes data = Content(100);
    // Block size 64 splits the 100 bytes into blocks of 64 and 36. For caZlib, the gap up to 150
    // becomes 28 zeros that complete block 1 and 22 that start block 2. The tail then refills
    // block 2 to 26 bytes.
    TQVXCompressedBLOBStream blob(under, NewDescriptor(algorithm, 64), true);
    WriteAll(blob, data);
    blob.SetPosition(150);
    StreamWriteChecked("tail", 4, blob, 1);
    EXPECT_EQ(blob.Size(), 154);
    Bytes expected = data;
    expected.resize(150, 0);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    EXPECT_EQ(ReadAll(blob), expected) << int(algorithm);
  }
}

TEST(CompressedBLOBStreamTest, GrowingTheSizeAppendsZeros) {
  TQVXMemoryStream under;
  TQVXCompressedBLOBStream blob(under, NewDescriptor(caBzip, 1000, 0, 1), true);
  // Growing 10 bytes to 2500 in blocks of 1000 writes pieces of 990, 1000 and 500: three blocks.
  WriteAll(blob, Bytes(10, 7));
  blob.SetSize(2500);
  EXPECT_EQ(blob.Descriptor().BlockCount, 3);
  EXPECT_EQ(blob.Descriptor().BLOBSize, 2500);
  Bytes expected(2500, 0);
  std::fill(expected.begin(), expected.begin() + 10, 7);
  EXPECT_EQ(Reopened(under, blob.Descriptor()), expected);
}

// Neither the underlying block's earlier contents nor the value's own bytes from before a
// shrink may show through a grown part, whichever way the value grows.
TEST(CompressedBLOBStreamTest, EveryAlgorithmGrowsWithZerosOnly) {
  for (auto algorithm : {caNone, caZlib, caBzip, caPPM}) {
    TQVXMemoryStream under;
    TQVXCompressedBLOBStream blob(under, NewDescriptor(algorithm, 1000, 0, 1), true);
    blob.SetSize(700);  // a fresh value grown at once
    EXPECT_EQ(ReadAll(blob), Bytes(700, 0)) << int(algorithm);

    blob.SetSize(0);
    blob.SetPosition(0);
    WriteAll(blob, Bytes(600, 7));
    // Shrinking to 5 recompresses the first block from its first 5 bytes (for caNone it cuts the
    // underlying stream). The later sevens therefore cannot reappear when the value grows.
    blob.SetSize(5);
    blob.SetSize(1500);  // shrunk, then grown again
    Bytes expected(1500, 0);
    std::fill(expected.begin(), expected.begin() + 5, 7);
    EXPECT_EQ(ReadAll(blob), expected) << int(algorithm);

    blob.SetSize(5);
    // Position 900 is past the 5-byte value, so the write first grows the value to 900 with zeros.
    blob.SetPosition(900);  // a write past the end
    StreamWriteChecked("x", 1, blob, 1);
    expected.resize(901);
    std::fill(expected.begin() + 5, expected.end(), 0);
    expected[900] = 'x';
    EXPECT_EQ(ReadAll(blob), expected) << int(algorithm);
    EXPECT_EQ(Reopened(under, blob.Descriptor()), expected) << int(algorithm);
  }
}

TEST(CompressedBLOBStreamTest, EveryAlgorithmRoundTripsInOddPieces) {
  const int32_t block_size = 4096;
  // One byte, exactly one block, and three blocks plus 123 bytes: block counts 1, 1 and 4.
  const Bytes sizes_and_seeds[] = {Content(1, 3), Content(block_size, 4), Content(3 * block_size + 123, 5)};
  for (auto algorithm : {caNone, caZlib, caBzip, caPPM}) {
    for (const Bytes& data : sizes_and_seeds) {
      TQVXMemoryStream under;
      under.Write("prefix", 6);  // the value starts after another owner's bytes
      TQVXBLOBDescriptor stored;
      {
        // Start 6 places the value right after the prefix, at the end of the stream.
        TQVXCompressedBLOBStream blob(under, NewDescriptor(algorithm, block_size, 6, 3), true);
        // Pieces of 1000 do not line up with 4096-byte blocks, so most appends refill a partial
        // last block.
        WriteAll(blob, data, 1000);
        stored = blob.Descriptor();
      }
      EXPECT_EQ(stored.BLOBSize, static_cast<int64_t>(data.size()));
      EXPECT_EQ(stored.BlockCount,
                algorithm == caNone ? 0 : static_cast<int64_t>((data.size() + block_size - 1) / block_size));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(under.Memory()), 6), "prefix");
      TQVXCompressedBLOBStream blob(under, stored, false);
      // 777-byte reads cross block boundaries at varying offsets.
      EXPECT_EQ(ReadAll(blob, 777), data) << int(algorithm) << "/" << data.size();

      // Reads from the middle, across a block boundary, and at the end.
      if (data.size() > static_cast<size_t>(block_size)) {
        uint8_t piece[10];
        // Starting 5 bytes before the first boundary, a 10-byte read takes 5 bytes from each of
        // two blocks.
        EXPECT_EQ(blob.Seek(block_size - 5, rtl::soBeginning), block_size - 5);
        ASSERT_EQ(blob.Read(piece, 10), 10);
        EXPECT_EQ(Bytes(piece, piece + 10),
                  Bytes(data.begin() + block_size - 5, data.begin() + block_size + 5));
        blob.Seek(-3, rtl::soEnd);
        // Only 3 bytes remain; the next read is at the end and returns 0.
        EXPECT_EQ(blob.Read(piece, 10), 3);
        EXPECT_EQ(blob.Read(piece, 10), 0);
        EXPECT_EQ(blob.Seek(-1000000, rtl::soCurrent), 0);
      }
    }
  }
}

// Counts the bytes that the compressed stream reads from its underlying stream.
class CountingStream : public TQVXMemoryStream {
 public:
  // Every byte that passes through Read is counted, which measures what the blob reads from its
  // stream.
  int32_t Read(void* buffer, int32_t count) override {
    const int32_t done = TQVXMemoryStream::Read(buffer, count);
    bytes_read_ += done;
    return done;
  }
  int64_t BytesRead() const { return bytes_read_; }

 private:
  int64_t bytes_read_ = 0;
};

TEST(CompressedBLOBStreamTest, ReadingInSmallPiecesReadsEachBlockOnce) {
  CountingStream under;
  const Bytes data = Content(5 * 8192 + 100);
  const TQVXBLOBDescriptor stored = StoreValue(under, NewDescriptor(caZlib, 8192), data);
  TQVXCompressedBLOBStream blob(under, stored, false);
  // Opening already read the headers, so only bytes read after it are measured.
  const int64_t after_open = under.BytesRead();
  EXPECT_EQ(ReadAll(blob, 3), data);
  // 5 * 8192 + 100 bytes make 6 blocks. Reading 3 bytes at a time reads each block's data exactly
  // once, so the total is the stream size less six 20-byte headers.
  EXPECT_EQ(under.BytesRead() - after_open, under.Size() - 20 * stored.BlockCount);
}

TEST(CompressedBLOBStreamTest, ChecksumMismatchFailsTheRead) {
  TQVXMemoryStream under;
  const TQVXBLOBDescriptor stored = StoreValue(under, NewDescriptor(caZlib, 4096), Content(1000));
  auto header = HeaderAt(under, 0);
  const uint32_t right = header.Crc32;
  // Flipping the lowest bit leaves the header otherwise valid, so opening succeeds and the first
  // read fails on the CRC.
  header.Crc32 ^= 1;
  PutHeaderAt(under, 0, header);
  TQVXCompressedBLOBStream blob(under, stored, false);
  uint8_t byte;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { blob.Read(&byte, 1); }, &message), 10089);
  // The computed CRC comes first, then the stored one, and the message ends with the native error.
  EXPECT_EQ(message, "Decompress buffer failed. CheckSum = " + std::to_string(right) +
                         ", Header.Crc32 = " + std::to_string(right ^ 1) + " - Native error: 10089");
}

TEST(CompressedBLOBStreamTest, DamagedLayoutsAreRefusedOrFailCleanly) {
  TQVXMemoryStream pristine;
  const Bytes data = Content(3000);
  // 3000 bytes in blocks of 1024 are stored as 1024, 1024 and 952; last_position is the third
  // header. A block count of 4 makes that 952-byte block non-final, hence 10084 rather than a read
  // past the end.
  const TQVXBLOBDescriptor stored = StoreValue(pristine, NewDescriptor(caZlib, 1024), data);
  const auto first = HeaderAt(pristine, 0);
  const int64_t second_position = 20 + first.CompressedSize;
  const int64_t last_position = second_position + HeaderAt(pristine, second_position).NextOffset;

  // Each case damages either the stream copy or the descriptor. It names the error expected at
  // open, or at the first full read when the layout still passes every header check.
  const struct {
    const char* what;
    std::function<void(TQVXMemoryStream&, TQVXBLOBDescriptor&)> damage;
    bool fails_at_open;
    int32_t native_error;
  } cases[] = {
      {"block size 0", [](auto&, auto& d) { d.BlockSize = 0; }, true, 10079},
      {"negative block count", [](auto&, auto& d) { d.BlockCount = -1; }, true, 10079},
      {"block size past the bound", [](auto&, auto& d) { d.BlockSize = kMaxCompressedBlockSize + 1; }, true,
       10079},
      {"start past the stream", [](auto& s, auto& d) { d.StartPosition = s.Size() + 1; }, true, 10081},
      {"unknown algorithm", [](auto&, auto& d) { d.Algorithm = static_cast<TQVXCompressionAlgorithm>(9); },
       true, 10079},
      {"start before the stream", [](auto&, auto& d) { d.StartPosition = -1; }, true, 10103},
      {"sizes do not add up", [](auto&, auto& d) { d.BLOBSize = 2999; }, true, 10098},
      {"block count past the last block", [](auto&, auto& d) { d.BlockCount = 4; }, true, 10084},
      {"stream cut inside a header", [&](auto& s, auto&) { s.SetSize(20 + first.CompressedSize + 10); }, true,
       10082},
      {"full block holds less",
       [&](auto& s, auto&) {
         // 1000 bytes in a block that is not last breaks the rule that such blocks hold the full
         // block size.
         auto h = first;
         h.UncompressedSize = 1000;
         PutHeaderAt(s, 0, h);
       },
       true, 10084},
      {"block larger than block size",
       [&](auto& s, auto& d) {
         // 2000 exceeds the block size of 1024. BLOBSize is raised to 1024 + 1024 + 2000, so the
         // header check fails rather than the size sum.
         auto h = HeaderAt(s, last_position);
         h.UncompressedSize = 2000;
         PutHeaderAt(s, last_position, h);
         d.BLOBSize = 4048;
       },
       true, 10084},
      {"data past the stream",
       [&](auto& s, auto&) {
         auto h = HeaderAt(s, last_position);
         // One more compressed byte makes the last block's data run one byte past the end of the
         // stream.
         h.CompressedSize += 1;
         PutHeaderAt(s, last_position, h);
       },
       true, 10084},
      {"negative compressed size",
       [&](auto& s, auto&) {
         auto h = first;
         // A negative size is refused by the positive-size rule before it can move any position.
         h.CompressedSize = -20;
         h.NextOffset = 0;
         PutHeaderAt(s, 0, h);
       },
       true, 10084},
      {"damaged compressed bytes", [](auto& s, auto&) { s.Memory()[21] ^= 0xFF; }, false, 10087},
      {"last block promises more",
       [&](auto& s, auto& d) {
         // Header and descriptor agree on 957 bytes, so opening succeeds, but the data
         // decompresses to 952 and the read fails with 10088.
         auto h = HeaderAt(s, last_position);
         h.UncompressedSize += 5;
         PutHeaderAt(s, last_position, h);
         d.BLOBSize += 5;
       },
       false, 10088},
  };
  // Each case starts from a fresh copy so damage never carries over.
  for (const auto& c : cases) {
    TQVXMemoryStream under;
    under.Write(pristine.Memory(), static_cast<int32_t>(pristine.Size()));
    TQVXBLOBDescriptor descriptor = stored;
    c.damage(under, descriptor);
    if (c.fails_at_open) {
      EXPECT_EQ(NativeErrorOf([&] { TQVXCompressedBLOBStream blob(under, descriptor, false); }),
                c.native_error)
          << c.what;
    } else {
      // Byte 21 lies in the first block's compressed data just past its 20-byte header, so only
      // decompression can notice it.
      TQVXCompressedBLOBStream blob(under, descriptor, false);
      Bytes out(static_cast<size_t>(descriptor.BLOBSize));
      EXPECT_EQ(NativeErrorOf([&] { blob.Read(out.data(), static_cast<int32_t>(out.size())); }),
                c.native_error)
          << c.what;
    }
  }
}

// A few stored bytes whose header claims almost 2 GB: refused by the block size bound at open,
// and, within the bound, a read fails after producing what the data holds (no allocation of the
// claim).
TEST(CompressedBLOBStreamTest, HugeSizeClaimsOfAFewStoredBytesFailCheaply) {
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    TQVXMemoryStream under;
    TQVXBLOBDescriptor stored = StoreValue(under, NewDescriptor(algorithm, 1024, 0, 1), Bytes{'x'});
    auto header = HeaderAt(under, 0);
    // The header claims 0x7FFFFFF0 bytes for a block that holds one. With a block size to match,
    // the descriptor fails the kMaxCompressedBlockSize bound with 10079 before any header is read.
    header.UncompressedSize = 0x7FFFFFF0;
    PutHeaderAt(under, 0, header);
    stored.BLOBSize = header.UncompressedSize;
    stored.BlockSize = 0x7FFFFFF0;
    EXPECT_EQ(NativeErrorOf([&] { TQVXCompressedBLOBStream blob(under, stored, false); }), 10079);

    // At the bound the layout passes every check, so the failure moves to the read. The data
    // yields one byte, not the claimed size, giving 10088.
    header.UncompressedSize = kMaxCompressedBlockSize;
    PutHeaderAt(under, 0, header);
    stored.BLOBSize = header.UncompressedSize;
    stored.BlockSize = kMaxCompressedBlockSize;
    TQVXCompressedBLOBStream blob(under, stored, false);
    uint8_t byte;
    EXPECT_EQ(NativeErrorOf([&] { blob.Read(&byte, 1); }), 10088) << int(algorithm);
  }
}

TEST(CompressedBLOBStreamTest, AValueStartingPastTheEndOfItsStreamIsRefused) {
  for (auto algorithm : {caNone, caZlib, caPPM}) {
    TQVXMemoryStream under;
    under.Write("head", 4);
    std::string message;
    EXPECT_EQ(
        NativeErrorOf([&] { TQVXCompressedBLOBStream blob(under, NewDescriptor(algorithm, 0, 4096), true); },
                      &message),
        10081);
    EXPECT_EQ(message, "Stream size = 4 too small. Should be at least = 4096 - Native error: 10081");
    EXPECT_EQ(under.Size(), 4);  // nothing written
    // At the end is where a new value begins.
    TQVXCompressedBLOBStream blob(under, NewDescriptor(algorithm, 0, 4), true);
    WriteAll(blob, Content(10));
    EXPECT_EQ(Reopened(under, blob.Descriptor()), Content(10));
  }
}

TEST(CompressedBLOBStreamTest, UncompressedValueLiesBehindItsStart) {
  TQVXMemoryStream under;
  under.Write("head", 4);
  TQVXBLOBDescriptor stored;
  {
    TQVXCompressedBLOBStream blob(under, NewDescriptor(caNone, 0, 4), true);
    WriteAll(blob, Content(500));
    EXPECT_EQ(blob.Seek(-10, rtl::soBeginning), 0);  // never before the value's start
    // For caNone, shrinking cuts the underlying stream at start plus size: 4 + 300 = 304.
    blob.SetSize(300);
    EXPECT_EQ(under.Size(), 304);
    stored = blob.Descriptor();
  }
  EXPECT_EQ(stored.BLOBSize, 300);
  EXPECT_EQ(Reopened(under, stored), Content(300));

  // 301 bytes no longer fit after start 4 in a 304-byte stream.
  stored.BLOBSize = 301;
  EXPECT_EQ(NativeErrorOf([&] { TQVXCompressedBLOBStream blob(under, stored, false); }), 10081);
}

// A stored item longer than its value (a damaged file): the bytes past the value are not the
// value's, so growing it, writing past its end or appending to it neither shows them nor counts
// them into the size.
TEST(CompressedBLOBStreamTest, UncompressedValueNeverTakesTheBytesPastItsStoredSize) {
  struct Change {
    const char* name;
    std::function<void(TQVXCompressedBLOBStream&)> apply;
    Bytes tail;  // what follows the value's 100 bytes afterwards
  };
  const Change changes[] = {
      {"grown", [](TQVXCompressedBLOBStream& blob) { blob.SetSize(300); }, Bytes(200, 0)},
      {"written past the end",
       [](TQVXCompressedBLOBStream& blob) {
         // Position 200 leaves a 100-byte gap of zeros before the x, giving a tail of 101.
         blob.SetPosition(200);
         StreamWriteChecked("x", 1, blob, 1);
       },
       [] {
         Bytes tail(101, 0);
         tail.back() = 'x';
         return tail;
       }()},
      {"appended",
       [](TQVXCompressedBLOBStream& blob) {
         blob.Seek(0, rtl::soEnd);
         StreamWriteChecked("fresh", 5, blob, 1);
       },
       Bytes{'f', 'r', 'e', 's', 'h'}},
  };
  for (const Change& change : changes) {
    TQVXMemoryStream under;
    under.Write("head", 4);
    const Bytes item = Content(500);
    under.Write(item.data(), static_cast<int32_t>(item.size()));
    // The item's 500 bytes lie after start 4, but the descriptor claims only 100 of them.
    TQVXBLOBDescriptor stored = NewDescriptor(caNone, 0, 4);
    stored.BLOBSize = 100;
    TQVXCompressedBLOBStream blob(under, stored, false);
    // Each change first drops the 400 bytes past the value. Growth then shows zeros, and the size
    // counts only the value.
    change.apply(blob);

    Bytes expected(item.begin(), item.begin() + 100);
    expected.insert(expected.end(), change.tail.begin(), change.tail.end());
    EXPECT_EQ(blob.Size(), static_cast<int64_t>(expected.size())) << change.name;
    EXPECT_EQ(blob.Descriptor().BLOBSize, static_cast<int64_t>(expected.size())) << change.name;
    // The stored size is the prefix plus the value, so the dropped bytes are gone from the
    // underlying stream too.
    EXPECT_EQ(blob.GetStoredSize(), 4 + static_cast<int64_t>(expected.size())) << change.name;
    EXPECT_EQ(ReadAll(blob), expected) << change.name;
    EXPECT_EQ(Reopened(under, blob.Descriptor()), expected) << change.name;
  }
}

}  // namespace
}  // namespace qvx

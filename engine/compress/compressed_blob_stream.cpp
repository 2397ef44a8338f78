/*
 * Presents a stored BLOB value as a stream of its uncompressed bytes. The constructor checks the
 * descriptor and, for compressed values, walks the block headers from the start position into
 * headers_, summing their sizes into size_. Reads turn the position into a block index and copy
 * from a one-block cache (decompressed_ and decompressed_block_). Writes only append: a partial
 * last block is decompressed, refilled and rewritten in place, and whole blocks follow it, with
 * descriptor_ updated after each one. SetSize grows with zero-filled appends (Extend) or shrinks
 * by dropping headers and recompressing a cut block (Truncate). Uncompressed values skip all of
 * this and map straight onto the underlying stream, shifted by start_position_.
 */
#include "engine/compress/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/compress/crc32.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/value_buffer.h"

namespace qvx {
namespace {

// Block data begins kHeaderSize bytes after its header, so the smallest valid NextOffset is
// kHeaderSize plus the compressed size.
constexpr int32_t kHeaderSize = TQVXCompressedStreamBlockHeader::kStoredSize;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// Used by the positioning failures, which fill it with the wanted position, a reached position and
// the stream size.
constexpr const char* kCannotSetPosition = "Cannot set stream position to %d. Position = %d, Size = %d";

// Seeks and reads the position back; a difference raises the position message with the wanted
// position, the position reached and the size.
void SeekExactly(rtl::TStream& stream, int64_t position, int32_t native_error) {
  stream.SetPosition(position);
  const int64_t reached = stream.Position();
  if (reached != position) {
    throw EQVXException(native_error, kCannotSetPosition, {position, reached, stream.Size()});
  }
}

}  // namespace

TQVXCompressedBLOBStream::TQVXCompressedBLOBStream(rtl::TStream& stream, const TQVXBLOBDescriptor& descriptor,
                                                   bool is_new)
    : stream_(stream),
      descriptor_(descriptor),
      algorithm_(descriptor.Algorithm),
      level_(descriptor.Level),
      start_position_(descriptor.StartPosition) {
  // This check runs first: a start the underlying stream cannot reach (the tests use -1) raises
  // 10103 before the descriptor is examined. It also leaves the stream at the start, where
  // LoadBlockHeaders expects it.
  SeekExactly(stream_, start_position_, 10103);
  // The lambda reads descriptor_ only when it is called, so the message shows the descriptor as it
  // stands at the throw.
  const auto invalid_descriptor = [this] {
    return EQVXException(
        10079,
        "Invalid BLOB descriptor. CompAlg = %d, Block size = %d, Block count = %d, "
        "BLOB size = %d",
        {static_cast<int>(algorithm_), descriptor_.BlockSize, descriptor_.BlockCount, descriptor_.BLOBSize});
  };
  // Any algorithm value above caPPM is refused with 10079.
  if (algorithm_ > caPPM) throw invalid_descriptor();
  // A value begins inside its stream or at its end; a start past the end would make the first
  // write grow the stream up to it.
  const int64_t stream_size = stream_.Size();
  if (start_position_ > stream_size) {
    throw EQVXException(10081, "Stream size = %d too small. Should be at least = %d",
                        {stream_size, start_position_});
  }

  // Uncompressed values have no headers. The block count is left as it came, and the size comes
  // only from the descriptor.
  if (!Compressed()) {
    // A block size of 0 keeps the stream's current block size. Block size does not affect where an
    // uncompressed value's bytes lie.
    if (descriptor_.BlockSize > 0) SetBlockSize(descriptor_.BlockSize);
    if (is_new) {
      size_ = 0;
      descriptor_.BLOBSize = 0;
    } else {
      if (descriptor_.BLOBSize < 0) throw invalid_descriptor();
      size_ = descriptor_.BLOBSize;
      // The check is written as a difference. Here start_position_ is at most stream_size and
      // size_ is not negative, so no sum can overflow. Example: start 4 on a 304-byte stream
      // leaves room for 300 bytes, so a BLOBSize of 301 fails.
      if (stream_size - start_position_ < size_) {
        throw EQVXException(10081, "Stream size = %d too small. Should be at least = %d",
                            {stream_size, start_position_ + size_});
      }
    }
  } else {
    if (is_new) {
      // Example: bzip at level 2 takes 524288, as the tests expect.
      if (descriptor_.BlockSize == 0) descriptor_.BlockSize = DefaultCompressedBlockSize(level_);
      descriptor_.BlockCount = 0;
      descriptor_.BLOBSize = 0;
    }
    // A new value reaches this point with count and size 0, so only its block size can fail the
    // check.
    if (descriptor_.BlockSize <= 0 || descriptor_.BlockSize > kMaxCompressedBlockSize ||
        descriptor_.BlockCount < 0 || descriptor_.BLOBSize < 0) {
      throw invalid_descriptor();
    }
    SetBlockSize(descriptor_.BlockSize);
    LoadBlockHeaders();
    // Example: a value stored as 3000 bytes but described as 2999 passes every header check and
    // fails here.
    if (size_ != descriptor_.BLOBSize) {
      throw EQVXException(10098, "Invalid BLOB size = %d. Blocks hold = %d", {descriptor_.BLOBSize, size_});
    }
  }
  // position_ is relative to the value. The header walk moved the underlying stream, but reads and
  // writes seek for themselves.
  position_ = 0;
  current_block_ = 0;
}

// Rebuilds headers_ and size_ from the stored layout. Each header is checked before its NextOffset
// is trusted to reach the next one.
void TQVXCompressedBLOBStream::LoadBlockHeaders() {
  headers_.SetSize(0);
  size_ = 0;
  const int64_t before = stream_.Position();
  if (before != start_position_) {
    throw EQVXException(10080, kCannotSetPosition, {start_position_, before, stream_.Size()});
  }
  const int64_t stream_size = stream_.Size();
  for (int64_t block = 0; block < descriptor_.BlockCount; ++block) {
    const int64_t position = stream_.Position();
    // The check is written as a difference so it cannot overflow. A header cut off by the end of
    // the stream fails here with 10082, before any read.
    if (stream_size - position < kHeaderSize) {
      throw EQVXException(10082, "Stream size = %d too small. Should be at least = %d",
                          {stream_size, position + kHeaderSize});
    }
    uint8_t bytes[kHeaderSize];
    StreamReadChecked(bytes, kHeaderSize, stream_, 10082);
    const auto header = TQVXCompressedStreamBlockHeader::Decode(bytes);
    CheckBlockHeader(header, block, position, stream_size);
    size_ += header.UncompressedSize;
    headers_.AppendBlock(header, position);
    // CheckBlockHeader has already capped NextOffset at kInt64Max - position, so this sum cannot
    // overflow. A NextOffset larger than header plus data leaves a gap, which is skipped.
    const int64_t next = position + header.NextOffset;
    stream_.SetPosition(next);
    if (stream_.Position() != next) {
      throw EQVXException(10083, kCannotSetPosition, {next, position + kHeaderSize, stream_size});
    }
  }
}

// Each block must have two positive sizes. Its uncompressed size must be at most the block size,
// and exactly the block size unless it is the last block. Its data must end inside the stream, and
// NextOffset must cover header plus data. Example: 3000 bytes in blocks of 1024 are stored as
// 1024, 1024 and 952. A block count of 4 makes the 952-byte block non-final, so it fails.
void TQVXCompressedBLOBStream::CheckBlockHeader(const TQVXCompressedStreamBlockHeader& header, int64_t block,
                                                int64_t position, int64_t stream_size) const {
  const int32_t block_size = BlockSizeOfValue();
  const bool last = block == descriptor_.BlockCount - 1;
  // Computed in 64 bits, so a large CompressedSize cannot wrap around before the comparison.
  const int64_t data_end = position + kHeaderSize + static_cast<int64_t>(header.CompressedSize);
  const bool sound = header.CompressedSize > 0 && header.UncompressedSize > 0 &&
                     header.UncompressedSize <= block_size &&
                     (last || header.UncompressedSize == block_size) && data_end <= stream_size &&
                     header.NextOffset >= kHeaderSize + static_cast<int64_t>(header.CompressedSize) &&
                     header.NextOffset <= kInt64Max - position;
  if (!sound) {
    throw EQVXException(10084,
                        "Invalid compressed block header. Block = %d, Position = %d, CompSize = %d, "
                        "UncompSize = %d, NextOffset = %d",
                        {block, position, header.CompressedSize, header.UncompressedSize, header.NextOffset});
  }
}

// Reads one block's compressed bytes from just after its header and returns the uncompressed
// bytes. They are checked three ways: the decompressor must report success, the produced length
// must match the header, and the CRC must match the stored one.
std::vector<uint8_t> TQVXCompressedBLOBStream::DecompressBlock(int64_t block) {
  const TQVXCompressedStreamBlockHeader& header = headers_.Header(block);
  const TQVXValueBuffer compressed(header.CompressedSize);
  SeekExactly(stream_, headers_.Position(block) + kHeaderSize, 10086);
  StreamReadChecked(compressed.Data(), header.CompressedSize, stream_, 10086);
  std::vector<uint8_t> data;
  // Passes the header's expected size into the call; the count left afterwards is compared with
  // the header. A header that promises more than its data holds fails with 10088.
  int32_t produced = header.UncompressedSize;
  if (!DecompressBuffer(algorithm_, compressed.Data(), header.CompressedSize, produced, data)) {
    throw EQVXException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {static_cast<int>(algorithm_), header.CompressedSize, header.UncompressedSize});
  }
  if (produced != header.UncompressedSize) {
    throw EQVXException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                        {produced, header.UncompressedSize});
  }
  // The CRC covers the uncompressed bytes; CompressBlock computes it the same way before
  // compressing.
  const uint32_t crc = CRC32(0, data.data(), produced);
  if (crc != header.Crc32) {
    throw EQVXException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                        {crc, header.Crc32});
  }
  return data;
}

const std::vector<uint8_t>& TQVXCompressedBLOBStream::DecompressedBlock(int64_t block) {
  // A one-block cache, so reading a block in small pieces decompresses it only once. The index is
  // set to -1 first, so if DecompressBlock throws, no block is claimed as cached.
  if (decompressed_block_ != block) {
    decompressed_block_ = -1;
    decompressed_ = DecompressBlock(block);
    decompressed_block_ = block;
  }
  return decompressed_;
}

// Fills the cache from bytes already in hand after a write, so reading the block just written
// needs no decompression.
void TQVXCompressedBLOBStream::KeepDecompressed(int64_t block, const uint8_t* data, int32_t count) {
  decompressed_block_ = -1;
  decompressed_.assign(data, data + count);
  decompressed_block_ = block;
}

TQVXCompressedBLOBStream::TCompressedBlock TQVXCompressedBLOBStream::CompressBlock(const uint8_t* data,
                                                                                   int32_t count) const {
  TCompressedBlock block;
  block.Header.UncompressedSize = count;
  block.Header.Crc32 = CRC32(0, data, count);
  // CompressBuffer receives the header and the output vector; the compressed size is read from the
  // header afterwards.
  if (!CompressBuffer(algorithm_, level_, data, block.Header, block.Data, count)) {
    throw EQVXException(
        10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
        {static_cast<int>(algorithm_), static_cast<int>(level_), count, block.Header.CompressedSize});
  }
  // Blocks are packed: the next header follows the compressed data directly, and WriteCompressed
  // places the next block there.
  block.Header.NextOffset = static_cast<int64_t>(block.Header.CompressedSize) + kHeaderSize;
  return block;
}

void TQVXCompressedBLOBStream::WriteBlockAt(const TCompressedBlock& block, int64_t header_position) {
  // Writes header and data back to back, leaving the stream just past the data.
  SeekExactly(stream_, header_position, 10099);
  uint8_t bytes[kHeaderSize];
  block.Header.Encode(bytes);
  StreamWriteChecked(bytes, kHeaderSize, stream_, 10100);
  StreamWriteChecked(block.Data.data(), block.Header.CompressedSize, stream_, 10101);
}

int32_t TQVXCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (!Compressed()) return ReadUncompressed(buffer, count);
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const int32_t block_size = BlockSizeOfValue();
  // Block index and offset come from the value position. Example: with block size 4096, position
  // 4091 and count 10, the loop copies 5 bytes from block 0, then 5 from block 1 at offset 0.
  int64_t block = position_ / block_size;
  int32_t done = 0;
  while (position_ < size_ && done < count) {
    const std::vector<uint8_t>& data = DecompressedBlock(block);
    const int64_t offset = position_ % block_size;
    // The copy is bounded by four limits: the rest of the block, the rest of the request, the rest
    // of the value, and the bytes the block actually decompressed to. A bound of zero or less
    // means the block is shorter than its place in the value, which raises 10090.
    const int64_t n = std::min({static_cast<int64_t>(block_size) - offset, static_cast<int64_t>(count - done),
                                size_ - position_, static_cast<int64_t>(data.size()) - offset});
    if (n <= 0) throw EQVXException(10090, "Cannot read from stream. ReadSize = %d", {n});
    std::memcpy(out + done, data.data() + offset, static_cast<size_t>(n));
    done += static_cast<int32_t>(n);
    if (done < count) ++block;
    position_ += n;
  }
  return done;
}

int32_t TQVXCompressedBLOBStream::ReadUncompressed(void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  // Capped at the value's end, so bytes of the underlying stream past the value are never
  // returned.
  const auto n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
  stream_.SetPosition(start_position_ + position_);
  const int32_t done = stream_.Read(buffer, n);
  // Taken back from the underlying stream, so a short read moves the position only by what was
  // actually read.
  position_ = stream_.Position() - start_position_;
  return std::max(done, 0);
}

int32_t TQVXCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (!Compressed()) return WriteUncompressed(buffer, count);
  if (count <= 0 || position_ < size_) return 0;
  // The gap is filled through SetSize, which leaves position_ alone because it equals the new
  // size. Both values are checked before the append.
  if (position_ > size_) {
    const int64_t target = position_;
    SetSize(target);
    if (size_ != target)
      throw EQVXException(10092, "Invalid stream size = %d. Should be = %d", {size_, target});
    if (position_ != target) throw EQVXException(10091, kCannotSetPosition, {target, position_, size_});
  }
  return WriteCompressed(static_cast<const uint8_t*>(buffer), count);
}

// Appends count bytes at position_, which callers have made equal to size_. current_block_ starts
// at the last block so that a partial one can be refilled.
int32_t TQVXCompressedBLOBStream::WriteCompressed(const uint8_t* buffer, int32_t count) {
  const int32_t block_size = BlockSizeOfValue();
  int64_t remaining = count;
  current_block_ = headers_.Count() > 0 ? headers_.Count() - 1 : 0;
  // Non-zero only when the last block is partial. Example: 524290 bytes in blocks of 524288 leave
  // 2 bytes in block 1. Appending 10 gives offset 2, and the block is rewritten holding 12.
  const auto offset = static_cast<int32_t>(position_ % block_size);
  // Runs after each block is stored, so size_, position_ and the descriptor's count and size
  // always describe the blocks written so far, even if a later block throws.
  const auto advance = [&](int32_t n) {
    buffer += n;
    remaining -= n;
    size_ += n;
    position_ += n;
    ++current_block_;
    descriptor_.BlockCount = headers_.Count();
    descriptor_.BLOBSize = size_;
  };

  if (offset > 0) {
    // The last block is partial: it is decompressed, filled up and written again in place.
    const auto n = static_cast<int32_t>(std::min<int64_t>(remaining, block_size - offset));
    std::vector<uint8_t> data = DecompressedBlock(current_block_);
    data.resize(static_cast<size_t>(offset));
    data.insert(data.end(), buffer, buffer + n);
    // The cache is dropped before the block is overwritten, so a throw before KeepDecompressed
    // cannot leave stale contents cached.
    decompressed_block_ = -1;
    const TCompressedBlock block = CompressBlock(data.data(), offset + n);
    // The block is rewritten at its own header position; nothing follows the last block. Its
    // updated header's NextOffset then places the next block after the new data.
    WriteBlockAt(block, headers_.Position(current_block_));
    headers_.Header(current_block_) = block.Header;
    KeepDecompressed(current_block_, data.data(), offset + n);
    advance(n);
  }

  if (remaining > 0) {
    const int64_t last = headers_.Count() - 1;
    // After a truncation, this position lies over whatever followed the last kept block, so the
    // new blocks overwrite it.
    const int64_t next =
        last >= 0 ? headers_.Position(last) + headers_.Header(last).NextOffset : start_position_;
    SeekExactly(stream_, next, 10102);
    while (remaining > 0) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(remaining, block_size));
      // WriteBlockAt leaves the stream just past the data, which is where the next header belongs.
      const int64_t header_position = stream_.Position();
      const TCompressedBlock block = CompressBlock(buffer, n);
      decompressed_block_ = -1;
      WriteBlockAt(block, header_position);
      headers_.AppendBlock(block.Header, header_position);
      // Only the final block is cached; each earlier one would be replaced by the next.
      if (remaining == n) KeepDecompressed(headers_.Count() - 1, buffer, n);
      advance(n);
    }
  }
  return count;
}

void TQVXCompressedBLOBStream::DropBytesPastValue() {
  const int64_t value_end = start_position_ + size_;
  if (stream_.Size() > value_end) stream_.SetSize(value_end);
}

int32_t TQVXCompressedBLOBStream::WriteUncompressed(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // Makes the underlying stream end where the value ends, so the size read back below is the
  // value's own.
  DropBytesPastValue();
  // A position past the end first grows the value, so the gap holds zero bytes.
  if (position_ > size_) SetSize(position_);
  stream_.SetPosition(start_position_ + position_);
  const int32_t done = stream_.Write(buffer, count);
  size_ = stream_.Size() - start_position_;
  position_ = stream_.Position() - start_position_;
  descriptor_.BLOBSize = size_;
  return std::max(done, 0);
}

int64_t TQVXCompressedBLOBStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == rtl::soCurrent) base = position_;
  if (origin == rtl::soEnd) base = size_;
  int64_t target = 0;
  // An overflowing sum saturates toward the offset's sign: a huge negative offset gives 0, a huge
  // positive one gives kInt64Max.
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : kInt64Max;
  target = std::max<int64_t>(target, 0);
  if (Compressed()) {
    position_ = target;
  } else {
    // A position before the value's start would let a write land on other data.
    if (target > kInt64Max - start_position_) target = kInt64Max - start_position_;
    stream_.SetPosition(start_position_ + target);
    position_ = stream_.Position() - start_position_;
  }
  return position_;
}

void TQVXCompressedBLOBStream::SetSize(int64_t new_size) {
  new_size = std::max<int64_t>(new_size, 0);
  if (!Compressed()) {
    // Before growing, bytes past the value are removed so the grown part reads as zeros. Shrinking
    // only cuts the underlying stream.
    if (new_size > size_) DropBytesPastValue();
    stream_.SetSize(start_position_ + new_size);
  } else if (new_size > size_) {
    Extend(new_size);
  } else if (new_size < size_) {
    Truncate(new_size);
  }
  size_ = new_size;
  descriptor_.BLOBSize = new_size;
  // The position is pulled back to the new end and never moved forward.
  if (position_ > new_size) position_ = new_size;
}

void TQVXCompressedBLOBStream::Extend(int64_t new_size) {
  const int32_t block_size = BlockSizeOfValue();
  // WriteCompressed appends at position_, so the position is set to the end first.
  position_ = size_;
  // At most one block of zeros, reused for each piece.
  const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(block_size, new_size - size_)));
  while (size_ < new_size) {
    // Pieces end on block boundaries, so that no block is compressed twice.
    const auto piece =
        static_cast<int32_t>(std::min<int64_t>(new_size - size_, block_size - size_ % block_size));
    const int64_t before = position_;
    const int32_t written = WriteCompressed(zeros.data(), piece);
    if (written != piece) {
      throw EQVXException(10097,
                          "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, "
                          "Bytes Write = %d",
                          {before, size_, piece, written});
    }
  }
}

void TQVXCompressedBLOBStream::Truncate(int64_t new_size) {
  const int32_t block_size = BlockSizeOfValue();
  // Example: cutting to 600000 with block size 524288 keeps one full block plus a cut block of
  // 75712 bytes.
  const int64_t kept_full = new_size / block_size;
  const auto rest = static_cast<int32_t>(new_size % block_size);
  TCompressedBlock cut;
  if (rest > 0) {
    // The cut block must be read before headers_ is shrunk, because reading it needs its header.
    // It is recompressed from its first rest bytes.
    const std::vector<uint8_t> data = DecompressBlock(kept_full);
    cut = CompressBlock(data.data(), rest);
  }
  // The cached block may be one that is cut or dropped.
  decompressed_block_ = -1;
  const int64_t kept = rest > 0 ? kept_full + 1 : kept_full;
  headers_.SetSize(kept);
  descriptor_.BlockCount = kept;
  current_block_ = kept;
  if (rest == 0) return;  // the stream keeps its length; later appends overwrite the tail

  const int64_t header_position = headers_.Position(kept_full);
  // The underlying stream is cut at the cut block's header and the shorter block is written there,
  // so the stream ends right after its data.
  stream_.SetSize(header_position);
  const int64_t stream_size = stream_.Size();
  if (stream_size != header_position) {
    throw EQVXException(10093, "Invalid stream size = %d. Should be = %d", {stream_size, header_position});
  }
  // Seeking to the end and reading the position back confirms the cut before anything is written.
  stream_.Seek(0, rtl::soEnd);
  const int64_t reached = stream_.Position();
  if (reached != header_position) {
    throw EQVXException(10094, kCannotSetPosition, {header_position, reached, stream_size});
  }
  // headers_ gets the new header too, so a later append finds the new NextOffset.
  headers_.Header(kept_full) = cut.Header;
  uint8_t bytes[kHeaderSize];
  cut.Header.Encode(bytes);
  if (stream_.Write(bytes, kHeaderSize) != kHeaderSize) throw EQVXException(10095, "Error writing to stream");
  if (stream_.Write(cut.Data.data(), cut.Header.CompressedSize) != cut.Header.CompressedSize) {
    throw EQVXException(10096, "Error writing to stream");
  }
}

}  // namespace qvx

#pragma once
// TQVXCompressedBLOBStream: a stored BLOB value seen as an ordinary stream of its uncompressed
// bytes. The value lies in an underlying stream that belongs to the table engine storing it:
//
// - algorithm caNone: the bytes run from the start position to the end of the underlying
//   stream, without headers;
// - otherwise: a sequence of independently compressed blocks, each a 20-byte header
//   (TQVXCompressedStreamBlockHeader) followed at once by its compressed bytes. Every block but
//   the last holds exactly block-size uncompressed bytes, the last the rest; the descriptor's
//   block count says how many there are.
//
// Reading decompresses the blocks it touches (the last one decompressed is kept, so reading in
// small pieces costs one decompression per block). Writing appends whole compressed blocks;
// only a partial last block is ever recompressed. The layout read at open is checked against
// the descriptor and the underlying stream before anything relies on it.
//
// After writing, the owner reads Descriptor() back and stores its block count and BLOB size
// with the value.

#include <cstdint>
#include <vector>

#include "engine/compress/blob_descriptor.h"
#include "engine/compress/compressed_stream_block_headers_array.h"
#include "engine/core/qvx_stream.h"

namespace qvx {

class TQVXCompressedBLOBStream : public TQVXStream {
 public:
  // Opens the value that descriptor describes on stream (not owned). is_new starts an empty
  // value (a new one, or one whose content is replaced); a block size of 0 then takes the
  // level's default. Otherwise the existing layout is read and checked.
  // Errors: the start position cannot be reached (10103); a start past the end of the stream or
  // an uncompressed value longer than the stream holds (10081); a descriptor with an unknown
  // algorithm, a negative or zero block size, block count or size, or a block size above
  // kMaxCompressedBlockSize (10079); a header cut off by the end of the stream (10082) or
  // whose next header cannot be reached (10083); a header whose sizes disagree with the block
  // size or whose data runs past the stream (10084); blocks that do not add up to the value's
  // size (10098).
  TQVXCompressedBLOBStream(rtl::TStream& stream, const TQVXBLOBDescriptor& descriptor, bool is_new);
  TQVXCompressedBLOBStream(const TQVXCompressedBLOBStream&) = delete;
  TQVXCompressedBLOBStream& operator=(const TQVXCompressedBLOBStream&) = delete;

  // Nothing is read at or past the end. A block that cannot be read back raises 10086 (short
  // read), 10087 (decompression failed), 10088 (wrong size) or 10089 (CRC mismatch).
  int32_t Read(void* buffer, int32_t count) override;
  // Compressed values only grow at their end: a write at a position inside the value stores
  // nothing and returns 0. Callers must therefore write through a checked write
  // (StreamWriteChecked, WriteBuffer) so that such a short write surfaces as an error. A
  // position past the end first fills the gap with zero bytes.
  int32_t Write(const void* buffer, int32_t count) override;
  // Positions below 0 become 0. On a compressed value the position is only recorded; reading
  // and writing act on it.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  // Growing appends zero bytes; shrinking drops whole blocks and recompresses a cut block. A
  // negative size counts as 0.
  void SetSize(int64_t new_size) override;

  // The size of the underlying stream: what the owner stores.
  int64_t GetStoredSize() { return stream_.Size(); }
  const TQVXBLOBDescriptor& Descriptor() const { return descriptor_; }

 private:
  struct TCompressedBlock {
    TQVXCompressedStreamBlockHeader Header;
    std::vector<uint8_t> Data;
  };

  bool Compressed() const { return algorithm_ != caNone; }
  int32_t BlockSizeOfValue() const { return descriptor_.BlockSize; }
  void LoadBlockHeaders();
  void CheckBlockHeader(const TQVXCompressedStreamBlockHeader& header, int64_t block, int64_t position,
                        int64_t stream_size) const;
  std::vector<uint8_t> DecompressBlock(int64_t block);
  const std::vector<uint8_t>& DecompressedBlock(int64_t block);
  void KeepDecompressed(int64_t block, const uint8_t* data, int32_t count);
  TCompressedBlock CompressBlock(const uint8_t* data, int32_t count) const;
  void WriteBlockAt(const TCompressedBlock& block, int64_t header_position);
  int32_t WriteCompressed(const uint8_t* buffer, int32_t count);
  // An uncompressed value ends where its underlying stream ends. A stored item longer than its
  // value (a damaged file) holds bytes past it that are not the value's: they are dropped before
  // the value changes, so that growing it gives zero bytes and its size stays its own.
  void DropBytesPastValue();
  int32_t WriteUncompressed(const void* buffer, int32_t count);
  int32_t ReadUncompressed(void* buffer, int32_t count);
  void Extend(int64_t new_size);
  void Truncate(int64_t new_size);

  rtl::TStream& stream_;
  TQVXBLOBDescriptor descriptor_;
  TQVXCompressionAlgorithm algorithm_;
  uint8_t level_;
  int64_t start_position_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t current_block_ = 0;  // the block that the next write goes to
  TQVXCompressedStreamBlockHeadersArray headers_;

  int64_t decompressed_block_ = -1;  // which block decompressed_ holds; -1 none
  std::vector<uint8_t> decompressed_;
};

}  // namespace qvx

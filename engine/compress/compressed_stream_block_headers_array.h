#pragma once
// TQVXCompressedStreamBlockHeadersArray: the block index of one compressed BLOB stream, one
// entry per block: its header and the position of the block (ascending, since blocks are
// appended in stream order). The compressed BLOB stream records where each block's header lies
// in the underlying stream. Growth and shrink steps double up to MaxDelta, as in the engine's
// integer array, and apply to both arrays at once.

#include <cstdint>
#include <vector>

#include "engine/compress/compressed_stream_block_header.h"

namespace qvx {

class TQVXCompressedStreamBlockHeadersArray {
 public:
  TQVXCompressedStreamBlockHeadersArray() = default;

  // n = 0 releases both arrays. A negative n raises ERangeError.
  void SetSize(int64_t n);
  // Count + 1, then the header and its position are stored at the end.
  void AppendBlock(const TQVXCompressedStreamBlockHeader& header, int64_t position);
  // The index of the last block whose position is at most position; 0 when position lies
  // before the first block or the array is empty. Binary search.
  int64_t FindBlock(int64_t position) const;

  int64_t Count() const { return count_; }
  int64_t Capacity() const { return static_cast<int64_t>(positions_.size()); }
  int64_t GrowDelta() const { return grow_delta_; }
  int64_t ShrinkDelta() const { return shrink_delta_; }
  int64_t MaxDelta() const { return max_delta_; }

  // Entries 0 .. Count - 1; an index outside raises ERangeError.
  TQVXCompressedStreamBlockHeader& Header(int64_t index);
  const TQVXCompressedStreamBlockHeader& Header(int64_t index) const;
  int64_t& Position(int64_t index);
  int64_t Position(int64_t index) const;

 private:
  void Reallocate(int64_t capacity);
  void CheckIndex(int64_t index) const;

  std::vector<TQVXCompressedStreamBlockHeader> headers_;  // both vectors' size is the capacity
  std::vector<int64_t> positions_;
  int64_t count_ = 0;
  int64_t grow_delta_ = 10;
  int64_t shrink_delta_ = 10;
  int64_t max_delta_ = 10000;
};

}  // namespace qvx

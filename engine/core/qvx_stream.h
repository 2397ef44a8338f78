#pragma once
// TQVXStream: the base of the engine's streams. It adds a block size and block-wise copying
// between streams to the run-time layer's TStream.

#include <cstdint>

#include "platform/rtl/stream.h"

namespace qvx {

class TQVXStream : public rtl::TStream {
 public:
  static constexpr int32_t kDefaultBlockSize = 102400;

  int32_t BlockSize() const noexcept { return block_size_; }

  // Copies this stream's whole content, from its position 0, into dest at dest's position, one
  // block at a time. Both positions are restored afterwards.
  // Errors: block size 0 (10418), short read (10146), short write (10147).
  void SaveToStream(rtl::TStream& dest);
  // LoadFromStreamRange(source, 0, source's size).
  void LoadFromStream(rtl::TStream& source);
  // Replaces this stream's content with count bytes of source starting at start. Both
  // positions are restored afterwards.
  // Errors: block size 0 (10419), short read of source (10148), short write (10149).
  void LoadFromStreamRange(rtl::TStream& source, int64_t start, int64_t count);

 protected:
  void SetBlockSize(int32_t block_size) noexcept { block_size_ = block_size; }

 private:
  int32_t block_size_ = kDefaultBlockSize;
};

}  // namespace qvx

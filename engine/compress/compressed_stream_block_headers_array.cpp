/*
 * Keeps a growable index of compressed blocks as two parallel vectors, headers and their
 * positions. The vectors' size is the capacity, and count_ marks the entries in use. Capacity
 * changes only in SetSize, through Reallocate, and AppendBlock builds on SetSize. The accessors
 * check indices against count_, not capacity. FindBlock binary-searches the positions, so they
 * must have been appended in ascending order.
 */
#include "engine/compress/compressed_stream_block_headers_array.h"

#include <algorithm>

#include "platform/rtl/exception.h"

namespace qvx {

void TQVXCompressedStreamBlockHeadersArray::Reallocate(int64_t capacity) {
  // Only entries that are in use and still fit are copied; new slots start as zero headers with
  // position 0.
  const auto kept = static_cast<size_t>(std::min(capacity, count_));
  std::vector<TQVXCompressedStreamBlockHeader> headers(static_cast<size_t>(capacity));
  std::vector<int64_t> positions(static_cast<size_t>(capacity));
  std::copy_n(headers_.begin(), kept, headers.begin());
  std::copy_n(positions_.begin(), kept, positions.begin());
  headers_.swap(headers);
  positions_.swap(positions);
}

void TQVXCompressedStreamBlockHeadersArray::SetSize(int64_t n) {
  if (n < 0) throw rtl::ERangeError("Block header array size must not be negative");
  if (n == 0) {
    std::vector<TQVXCompressedStreamBlockHeader>().swap(headers_);
    std::vector<int64_t>().swap(positions_);
    count_ = 0;
    return;
  }
  const int64_t capacity = Capacity();
  if (n > capacity) {
    // The step doubles before it is used, so the first growth from empty reserves 20 slots, not
    // 10. The new capacity is the larger of n and capacity plus the step.
    grow_delta_ = std::min(grow_delta_ * 2, max_delta_);
    Reallocate(n < capacity + grow_delta_ ? capacity + grow_delta_ : n);
  } else if (n < count_ && capacity - n > shrink_delta_) {
    shrink_delta_ = std::min(shrink_delta_ * 2, max_delta_);
    Reallocate(n);
  }
  count_ = n;
}

void TQVXCompressedStreamBlockHeadersArray::AppendBlock(const TQVXCompressedStreamBlockHeader& header,
                                                        int64_t position) {
  SetSize(count_ + 1);
  headers_[static_cast<size_t>(count_ - 1)] = header;
  positions_[static_cast<size_t>(count_ - 1)] = position;
}

int64_t TQVXCompressedStreamBlockHeadersArray::FindBlock(int64_t position) const {
  const auto first = positions_.begin();
  const auto last = first + count_;
  // upper_bound finds the first block that starts after position; the one before it holds it.
  const auto after = std::upper_bound(first, last, position);
  // With positions 0, 1000 and 2000 and position 1500, upper_bound stops at index 2, giving block
  // 1.
  return after == first ? 0 : (after - first) - 1;
}

void TQVXCompressedStreamBlockHeadersArray::CheckIndex(int64_t index) const {
  if (index < 0 || index >= count_) throw rtl::ERangeError("Block header index out of range");
}

TQVXCompressedStreamBlockHeader& TQVXCompressedStreamBlockHeadersArray::Header(int64_t index) {
  CheckIndex(index);
  return headers_[static_cast<size_t>(index)];
}

const TQVXCompressedStreamBlockHeader& TQVXCompressedStreamBlockHeadersArray::Header(int64_t index) const {
  CheckIndex(index);
  return headers_[static_cast<size_t>(index)];
}

int64_t& TQVXCompressedStreamBlockHeadersArray::Position(int64_t index) {
  CheckIndex(index);
  return positions_[static_cast<size_t>(index)];
}

int64_t TQVXCompressedStreamBlockHeadersArray::Position(int64_t index) const {
  CheckIndex(index);
  return positions_[static_cast<size_t>(index)];
}

}  // namespace qvx

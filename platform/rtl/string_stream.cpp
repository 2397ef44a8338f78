/*
 * Implements reading, writing, seeking and resizing over the byte string bytes_, with position_ as
 * the cursor that every call shares. Seeks may pass the end, and a later write fills the gap with
 * zero bytes. Sizes and write ends above kLargestSize, and positions below zero or past the int64
 * range, raise exceptions instead.
 */
#include "platform/rtl/string_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/exception.h"

namespace rtl {

namespace {

// Sizes beyond this are refused before the string is asked to grow.
constexpr int64_t kLargestSize = std::numeric_limits<int32_t>::max();

}  // namespace

int32_t TStringStream::Read(void* buffer, int32_t count) {
  const auto size = static_cast<int64_t>(bytes_.size());
  // The position may lie past the end after a seek, and then nothing is read.
  if (buffer == nullptr || count <= 0 || position_ >= size) return 0;
  const auto moved = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(moved));
  position_ += moved;
  return moved;
}

int32_t TStringStream::Write(const void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return 0;
  // This is position_ + count > kLargestSize, arranged so the sum cannot overflow; at position
  // INT32_MAX a one-byte write raises.
  if (position_ > kLargestSize - count) throw EWriteError("Stream write error");
  const int64_t end = position_ + count;
  if (end > static_cast<int64_t>(bytes_.size())) bytes_.resize(static_cast<size_t>(end), '\0');
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == soCurrent) base = position_;
  if (origin == soEnd) base = static_cast<int64_t>(bytes_.size());
  // base is never negative, so only a positive offset can overflow; Seek(-3, soCurrent) at
  // position 2 gives -1 and raises.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
    throw EStreamError("Invalid stream position");
  }
  position_ = base + offset;
  return position_;
}

void TStringStream::SetSize(int64_t new_size) {
  if (new_size < 0 || new_size > kLargestSize) throw EStreamError("Invalid stream size");
  bytes_.resize(static_cast<size_t>(new_size), '\0');
  // After a shrink the position is pulled back to the new end: at position 6, SetSize(2) leaves it
  // at 2.
  if (position_ > new_size) position_ = new_size;
}

}  // namespace rtl

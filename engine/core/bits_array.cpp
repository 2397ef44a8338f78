#include "engine/core/bits_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/core/buffer_bits.h"
#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/stream_integers.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr const char* kInvalidBitNo = "Invalid bit no = %d, number of bits = %d";

// Arrays are made by the thousand (one per table, page manager and cursor): a table of counts
// per array would cost more to build than most arrays are ever asked.
int32_t BitsIn(uint8_t byte) {
  return std::popcount(byte);
}

}  // namespace

TQVXBitsArray::~TQVXBitsArray() {
  EngineMemoryManager().FreeAndNillMemOrAbort(bits_);
}

void TQVXBitsArray::ClearTail() {
  const int32_t used_in_last = bit_count_ & 7;
  if (bits_ != nullptr && used_in_last != 0) {
    bits_[ByteCount() - 1] &= static_cast<uint8_t>((1u << used_in_last) - 1);
  }
}

void TQVXBitsArray::SetSize(int32_t n) {
  if (n < 0) throw rtl::ERangeError("Bit array size must not be negative");
  if (n == 0) {
    if (bits_ != nullptr) EngineMemoryManager().FreeAndNillMem(bits_);
    bit_count_ = 0;
    set_count_ = 0;
    no_set_bit_below_ = std::numeric_limits<int32_t>::max();
    return;
  }
  const int64_t bytes = (static_cast<int64_t>(n) + 7) / 8;
  if (bits_ != nullptr) {
    // Clear the old tail first: growing within the last byte must expose clear bits only.
    ClearTail();
    const int64_t capacity = EngineMemoryManager().GetMemSize(bits_);
    const int64_t used = ByteCount();
    // Bytes kept from a larger size may hold old bits: a grown array exposes clear bits only.
    if (bytes > used) std::memset(bits_ + used, 0, static_cast<size_t>(std::min(bytes, capacity) - used));
    if (bytes > capacity) {
      // The block at least doubles: an array grown a bit at a time (a bitmap filled in key
      // order) moves its bytes a logarithmic number of times, not once every eight bits.
      constexpr int64_t kMaxBytes = (int64_t{std::numeric_limits<int32_t>::max()} + 7) / 8;
      EngineMemoryManager().ReallocMemZeroed(bits_, std::max(bytes, std::min(capacity * 2, kMaxBytes)));
    }
  } else {
    bits_ = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(bytes));
  }
  const bool shrunk = n < bit_count_;
  bit_count_ = n;
  if (shrunk) {
    ClearTail();
    set_count_ = CountSetBits();
  }
}

bool TQVXBitsArray::GetBit(int32_t bit_no) const {
  if (bit_no < 0 || bit_no >= bit_count_) throw EQVXException(10394, kInvalidBitNo, {bit_no, bit_count_});
  return GetBufferBit(bit_no, bits_);
}

void TQVXBitsArray::SetBit(int32_t bit_no, bool value) {
  if (bit_no < 0 || bit_no >= bit_count_) throw EQVXException(10395, kInvalidBitNo, {bit_no, bit_count_});
  if (GetBufferBit(bit_no, bits_) == value) return;
  SetBufferBit(value, bit_no, bits_);
  set_count_ += value ? 1 : -1;
  if (value) no_set_bit_below_ = std::min(no_set_bit_below_, bit_no);
}

int32_t TQVXBitsArray::CountSetBits() const {
  if (bit_count_ < 1) return 0;
  const int32_t whole_bytes = bit_count_ / 8;
  int32_t count = 0;
  for (int32_t i = 0; i < whole_bytes; ++i) count += BitsIn(bits_[i]);
  const int32_t rest = bit_count_ & 7;
  if (rest != 0) count += BitsIn(static_cast<uint8_t>(bits_[whole_bytes] & ((1u << rest) - 1)));
  return count;
}

void TQVXBitsArray::SetAllBits() {
  if (bits_ == nullptr) return;
  std::memset(bits_, 0xFF, static_cast<size_t>(ByteCount()));
  ClearTail();
  set_count_ = bit_count_;
  no_set_bit_below_ = 0;
}

int32_t TQVXBitsArray::BitNoFromOrdinal(int32_t n) const {
  if (n < 0 || n >= set_count_) throw EQVXException(10428, kInvalidBitNo, {n, set_count_});
  if (bit_count_ == set_count_) return n;
  const int32_t bytes = ByteCount();
  int32_t passed = 0;  // set bits in the bytes skipped so far
  for (int32_t i = 0; i < bytes; ++i) {
    const int32_t in_byte = BitsIn(bits_[i]);
    if (passed + in_byte <= n) {
      passed += in_byte;
      continue;
    }
    for (int32_t bit = 0; bit < 8; ++bit) {
      if ((bits_[i] >> bit) & 1u) {
        if (passed == n) return i * 8 + bit;
        ++passed;
      }
    }
  }
  // SetCount always matches the bits, so the ordinal is found above.
  throw EQVXException(10428, kInvalidBitNo, {n, set_count_});
}

int32_t TQVXBitsArray::OrdinalFromBitNo(int32_t bit_no) const {
  if (bit_no < 0 || bit_no >= bit_count_) throw EQVXException(10429, kInvalidBitNo, {bit_no, bit_count_});
  if (bit_count_ == set_count_) return bit_no;
  const int32_t byte_no = bit_no / 8;
  int32_t count = -1;
  for (int32_t i = 0; i < byte_no; ++i) count += BitsIn(bits_[i]);
  const uint32_t mask = (2u << (bit_no & 7)) - 1;  // positions 0 .. bit_no mod 8
  return count + BitsIn(static_cast<uint8_t>(bits_[byte_no] & mask));
}

bool TQVXBitsArray::FindFirstBit(bool value, int32_t& bit_no) const {
  const int32_t bytes = ByteCount();
  const uint8_t skip = value ? 0x00 : 0xFF;  // bytes that cannot hold the bit looked for
  for (int32_t i = 0; i < bytes; ++i) {
    if (bits_[i] == skip) continue;
    for (int32_t bit = 0; bit < 8 && i * 8 + bit < bit_count_; ++bit) {
      if (((bits_[i] >> bit) & 1u) == (value ? 1u : 0u)) {
        bit_no = i * 8 + bit;
        return true;
      }
    }
  }
  return false;
}

bool TQVXBitsArray::FindNextSetBit(bool restart, bool forward, int32_t from, int32_t& bit_no) const {
  // A filter bitmap over a large table is mostly empty: whole words and bytes without a set bit
  // are passed over at once, so stepping from one found row to the next costs no walk over
  // every record number in between.
  const int64_t count = bit_count_;
  int64_t position = restart ? (forward ? 0 : count - 1) : static_cast<int64_t>(from) + (forward ? 1 : -1);
  const auto word_is_zero = [this](int64_t first_bit) {
    uint64_t word = 0;
    std::memcpy(&word, bits_ + first_bit / 8, sizeof word);
    return word == 0;
  };
  if (set_count_ == 0) return false;
  if (forward) {
    if (position >= 0) position = std::max(position, static_cast<int64_t>(no_set_bit_below_));
    while (position >= 0 && position < count) {
      if ((position & 63) == 0 && position + 64 <= count && word_is_zero(position)) {
        position += 64;
      } else if ((position & 7) == 0 && bits_[position / 8] == 0) {
        position += 8;
      } else if (GetBufferBit(static_cast<int32_t>(position), bits_)) {
        bit_no = static_cast<int32_t>(position);
        return true;
      } else {
        ++position;
      }
    }
  } else {
    while (position >= 0 && position < count) {
      if ((position & 63) == 63 && word_is_zero(position - 63)) {
        position -= 64;
      } else if ((position & 7) == 7 && bits_[position / 8] == 0) {
        position -= 8;
      } else if (GetBufferBit(static_cast<int32_t>(position), bits_)) {
        bit_no = static_cast<int32_t>(position);
        return true;
      } else {
        --position;
      }
    }
  }
  return false;
}

void TQVXBitsArray::SaveToStream(rtl::TStream& stream) const {
  StreamWriteInt32(stream, bit_count_, 10398);
  StreamWriteInt32(stream, set_count_, 10427);
  if (bit_count_ >= 1) {
    if (bits_ == nullptr) throw EQVXException(10399, "Nil pointer occured");
    StreamWriteChecked(bits_, ByteCount(), stream, 10400);
  }
}

void TQVXBitsArray::LoadFromStream(rtl::TStream& stream) {
  const int32_t bit_count = StreamReadInt32(stream, 10401);
  StreamReadInt32(stream, 10426);  // the stored SetCount is recounted from the bits below
  if (bit_count < 0) throw EQVXException(10401, "Invalid number of bits = %d", {bit_count});
  const int64_t bytes = (static_cast<int64_t>(bit_count) + 7) / 8;
  CheckStreamHolds(stream, bytes, 10402);
  SetSize(0);
  SetSize(bit_count);
  if (bit_count >= 1) {
    // No half-read bits with a count that does not match them.
    rtl::ScopeGuard drop_half_read([&] { SetSize(0); });
    StreamReadChecked(bits_, static_cast<int32_t>(bytes), stream, 10402);
    drop_half_read.Dismiss();
  }
  ClearTail();
  set_count_ = CountSetBits();
  no_set_bit_below_ = 0;
}

}  // namespace qvx

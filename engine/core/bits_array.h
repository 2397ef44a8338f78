#pragma once
// TQVXBitsArray: a bit array with rank and select, kept in one engine memory block. Bit i is bit
// i mod 8 (least significant first) of byte i div 8. The bits past BitCount in the last byte are
// always clear, so SetCount, rank and select agree whatever the array went through.

#include <cstdint>
#include <limits>

#include "platform/rtl/stream.h"

namespace qvx {

class TQVXBitsArray {
 public:
  TQVXBitsArray() = default;
  ~TQVXBitsArray();
  TQVXBitsArray(const TQVXBitsArray&) = delete;
  TQVXBitsArray& operator=(const TQVXBitsArray&) = delete;

  // New bits are clear; a shrunk array recounts its set bits.
  void SetSize(int32_t n);

  // Bit numbers at or past BitCount raise "Invalid bit no = %d, number of bits = %d" (10394 / 10395).
  bool GetBit(int32_t bit_no) const;
  void SetBit(int32_t bit_no, bool value);

  int32_t CountSetBits() const;
  void SetAllBits();

  // The bit number of the set bit with ordinal n (0-based); n >= SetCount raises (10428).
  int32_t BitNoFromOrdinal(int32_t n) const;
  // The number of set bits at positions 0 .. bit_no, minus one; bit_no >= BitCount raises (10429).
  int32_t OrdinalFromBitNo(int32_t bit_no) const;

  // The first bit equal to value; false when there is none.
  bool FindFirstBit(bool value, int32_t& bit_no) const;
  // The next set bit from `from` (exclusive) in the direction, or from the first / last bit when
  // restart; false when the walk leaves the array.
  bool FindNextSetBit(bool restart, bool forward, int32_t from, int32_t& bit_no) const;

  // BitCount, SetCount (int32 each), then ceil(BitCount / 8) bytes when BitCount >= 1. Loading
  // refuses counts that the remaining bytes cannot hold and recounts SetCount from the bits.
  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream) const;

  int32_t BitCount() const { return bit_count_; }
  int32_t SetCount() const { return set_count_; }
  // The bit bytes (nullptr while the array is empty).
  const uint8_t* Bits() const { return bits_; }

 private:
  int32_t ByteCount() const { return static_cast<int32_t>((static_cast<int64_t>(bit_count_) + 7) / 8); }
  // Clears the bits past BitCount in the last byte.
  void ClearTail();

  uint8_t* bits_ = nullptr;
  int32_t bit_count_ = 0;
  int32_t set_count_ = 0;
  // No set bit lies below it: a forward walk from the start (a filter bitmap of a few records
  // far into a large table) begins at the first of them.
  int32_t no_set_bit_below_ = std::numeric_limits<int32_t>::max();
};

}  // namespace qvx

#pragma once
// The carry-less range coder of the PPM compressor. Low starts at 0 and range at 0xFFFFFFFF; a
// byte is shifted out while the top bytes of low and low + range agree, or while range is
// below 2^15 (range then becomes (-low) and 0x7FFF, so the interval stops short of the carry).
// The encoder ends by flushing the four bytes of low, high byte first.

#include <cstdint>
#include <vector>

namespace qvx {

class TPPMRangeEncoder {
 public:
  // Appends to out, which grows as needed.
  explicit TPPMRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  // Codes the interval [low_count, high_count) of total.
  void Encode(uint32_t low_count, uint32_t high_count, uint32_t total) {
    Narrow(low_count, high_count, total > range_ ? 0 : range_ / total);
  }
  // The same with total = 2^shift.
  void EncodeShift(uint32_t low_count, uint32_t high_count, int shift) {
    Narrow(low_count, high_count, range_ >> shift);
  }
  void Flush();
  // A total wider than the range could not be coded; the output is then unusable.
  bool Failed() const { return failed_; }

 private:
  void Narrow(uint32_t low_count, uint32_t high_count, uint32_t unit);

  std::vector<uint8_t>& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  bool failed_ = false;
};

class TPPMRangeDecoder {
 public:
  TPPMRangeDecoder(const uint8_t* in, int64_t size) : in_(in), size_(size) {}

  // Reads the first four bytes into the code register.
  void Init();
  // The count that the encoder's interval of total contains. Must be followed by Decode.
  uint32_t GetThreshold(uint32_t total);
  uint32_t GetThresholdShift(int shift);
  void Decode(uint32_t low_count, uint32_t high_count);
  // Damaged data made the range collapse.
  bool Failed() const { return failed_; }

 private:
  // Bytes past the end of the input read as all bits set.
  uint32_t NextByte() { return position_ < size_ ? in_[position_++] : 0xFFFFFFFFu; }
  uint32_t Threshold(uint32_t unit);

  const uint8_t* in_;
  int64_t size_;
  int64_t position_ = 0;
  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  bool failed_ = false;
};

}  // namespace qvx

#pragma once
// TDivisibility: whether a 32-bit number is a multiple of a divisor fixed in advance, by one
// multiplication and a comparison instead of a division. Every page fetch asks whether its
// page is a free-space map page, and two divisions there cost more than the rest of a cache
// hit.
//
// A multiple of d = 2^s * o (o odd) has its s low bits clear, and x = n >> s is a multiple of o
// exactly when x times the inverse of o modulo 2^32 is at most (2^32 - 1) / o.

#include <bit>
#include <cstdint>
#include <limits>

namespace qvx {

class TDivisibility {
 public:
  // divisor must be positive.
  explicit TDivisibility(uint32_t divisor)
      : shift_(static_cast<uint32_t>(std::countr_zero(divisor))),
        low_mask_((uint32_t{1} << shift_) - 1),
        inverse_(InverseOfOdd(divisor >> shift_)),
        limit_(std::numeric_limits<uint32_t>::max() / (divisor >> shift_)) {}

  bool Divides(uint32_t n) const { return (n & low_mask_) == 0 && (n >> shift_) * inverse_ <= limit_; }

 private:
  // Newton's iteration doubles the correct low bits each step: 3 (odd * odd = 1 mod 8) to 48.
  static uint32_t InverseOfOdd(uint32_t odd) {
    uint32_t inverse = odd;
    for (int step = 0; step < 4; ++step) inverse *= 2 - odd * inverse;
    return inverse;
  }

  uint32_t shift_;
  uint32_t low_mask_;
  uint32_t inverse_;
  uint32_t limit_;
};

}  // namespace qvx

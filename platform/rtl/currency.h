#pragma once
// Currency: a fixed-point amount with four decimals, kept as a 64-bit integer of ten-thousandths
// (so 1.5 is held as 15000). The range is -922337203685477.5808 .. 922337203685477.5807.

#include <compare>
#include <cstdint>

namespace rtl {

struct Currency {
  static constexpr int64_t kScale = 10000;

  int64_t Scaled = 0;

  static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
  double ToDouble() const { return static_cast<double>(Scaled) / kScale; }

  friend constexpr bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
  friend constexpr auto operator<=>(Currency a, Currency b) { return a.Scaled <=> b.Scaled; }
};

// The amount nearest to the value, halves to even (as the floating-point unit rounds);
// false for NaN, infinities and values outside the Currency range.
bool TryDoubleToCurrency(double value, Currency& result);

}  // namespace rtl

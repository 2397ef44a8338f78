#include "engine/expressions/decimal_round.h"

#include <cmath>
#include <cstdlib>

namespace qvx {
namespace {

// 10^4951 already overflows the extended range; larger counts cannot scale anything.
constexpr int32_t kMaxScaleDigits = 4951;
// Scaled values from here on have no fraction left in extended precision, and R must fit int64.
constexpr long double kMaxScaled = 4611686018427387904.0L;  // 2^62
// The band stays below half a unit of the last kept digit, else integers themselves would move
// (1e15 rounded half-up would become 1000000000000001). A quarter unit keeps every integer and
// every exact tie where it belongs in every mode.
constexpr long double kMaxTolerance = 0.25L;

int64_t RoundEven(long double x) {
  return std::llrintl(x);
}

}  // namespace

long double DecimalRound(long double value, int32_t digits, double max_rel_err, TQVXRoundMode mode) {
  if (!std::isfinite(value) || mode == rmNone) return value;
  const int64_t magnitude = std::llabs(static_cast<int64_t>(digits));
  if (magnitude > kMaxScaleDigits) return value;
  long double scale = 1.0L;
  for (int64_t i = 0; i < magnitude; ++i) scale *= 10.0L;
  if (!std::isfinite(scale)) return value;

  long double x, e;
  if (digits >= 0) {
    x = value * scale;
    e = std::fabs(value * static_cast<long double>(max_rel_err)) * scale;
  } else {
    x = value / scale;
    e = std::fabs(value * static_cast<long double>(max_rel_err)) / scale;
  }
  if (!(std::fabs(x) < kMaxScaled)) return value;
  if (!(e < kMaxTolerance)) e = kMaxTolerance;

  const long double ax = std::fabs(x);
  int64_t r;
  switch (mode) {
    case rmHalfEven: {
      const int64_t r1 = RoundEven(x - e);
      r = (r1 % 2 == 0) ? r1 : RoundEven(x + e);
      break;
    }
    case rmHalfPos:
      r = RoundEven(x + e);
      break;
    case rmHalfNeg:
      r = RoundEven(x - e);
      break;
    case rmHalfDown:
      r = RoundEven(ax - e);
      break;
    case rmHalfUp:
      r = RoundEven(ax + e);
      break;
    case rmRndNeg:
      r = RoundEven(x + (e - 0.5L));
      break;
    case rmRndPos:
      r = RoundEven(x - (e - 0.5L));
      break;
    case rmRndDown:
      r = RoundEven(ax + (e - 0.5L));
      break;
    case rmRndUp:
      r = RoundEven(ax - (e - 0.5L));
      break;
    default:
      r = RoundEven(x);
      break;
  }
  long double result =
      digits >= 0 ? static_cast<long double>(r) / scale : static_cast<long double>(r) * scale;
  const bool on_magnitude = mode == rmHalfDown || mode == rmHalfUp || mode == rmRndDown || mode == rmRndUp;
  if (on_magnitude && value < 0) result = -result;
  return result;
}

long double DecimalRoundDouble(double value, int32_t digits, TQVXRoundMode mode) {
  return DecimalRound(static_cast<long double>(value), digits, kDecimalRoundMaxRelErr, mode);
}

}  // namespace qvx

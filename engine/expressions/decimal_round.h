#pragma once
// Rounding of a floating-point value to a number of decimal digits by one of nine modes, the
// arithmetic behind ROUND. A value that lies within a small relative error of a tie (or of an
// integer boundary for the directed modes) counts as lying on it, so that the binary
// representation error (2.675 stored as 2.67499999...) does not decide the result.

#include <cstdint>

namespace qvx {

enum TQVXRoundMode : uint8_t {
  rmNone = 0,      // the value is returned unchanged
  rmHalfEven = 1,  // nearest, ties to the even neighbour
  rmHalfPos = 2,   // nearest, ties toward plus infinity
  rmHalfNeg = 3,   // nearest, ties toward minus infinity
  rmHalfDown = 4,  // nearest, ties toward zero
  rmHalfUp = 5,    // nearest, ties away from zero
  rmRndNeg = 6,    // floor
  rmRndPos = 7,    // ceiling
  rmRndDown = 8,   // toward zero
  rmRndUp = 9,     // away from zero
};

// The relative error that DecimalRoundDouble uses for the tolerance band.
constexpr double kDecimalRoundMaxRelErr = 5.481726184209375e-16;

// Digits > 0 keeps that many decimals, 0 rounds to an integer, < 0 to tens, hundreds ...
// Not a finite number, mode 0, a digit count beyond the extended range and a value whose scaled
// form leaves the range of exact integers (|x| >= 2^62 units of the last kept digit, where the
// value has no digits left to drop) come back unchanged. Any other mode value rounds to nearest,
// ties to even, without tolerance.
long double DecimalRound(long double value, int32_t digits, double max_rel_err, TQVXRoundMode mode);

long double DecimalRoundDouble(double value, int32_t digits, TQVXRoundMode mode);

}  // namespace qvx

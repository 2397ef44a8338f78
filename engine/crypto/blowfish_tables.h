#pragma once
// The initial P-array and S-boxes of Blowfish (Schneier, 1993): the hexadecimal digits of pi.

#include <cstdint>

namespace crypto {

extern const uint32_t kBlowfishPiPArray[18];
extern const uint32_t kBlowfishPiSBoxes[4][256];

}  // namespace crypto

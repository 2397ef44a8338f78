#pragma once
// What a decoder of a text form may give back: the checks of the random-text test and the fuzz
// target hold every decoded text to it.

#include <cstddef>
#include <cstdint>

namespace crypto::test {

// Bytes a text of the format with the given code may decode to, at most.
inline size_t DecodedBound(int32_t code, size_t text_size) {
  switch (code) {
    case 16:
    case 1016:
      return text_size / 2 + 1;
    case 4196:
      return (text_size + 3) / 4 * 3;
    case 21845:
    case 22616:
      return text_size * 3 / 4;
    default:
      return text_size;
  }
}

}  // namespace crypto::test

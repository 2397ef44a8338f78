#pragma once
// SpreadNumberBits: a 64-bit key's bits mixed (splitmix64's finish) so that runs of whole numbers
// spread over the slots of a table addressed by their low bits.

#include <cstdint>

namespace qvx {

inline uint64_t SpreadNumberBits(uint64_t key) {
  key ^= key >> 30;
  key *= 0xbf58476d1ce4e5b9ULL;
  key ^= key >> 27;
  key *= 0x94d049bb133111ebULL;
  key ^= key >> 31;
  return key;
}

}  // namespace qvx

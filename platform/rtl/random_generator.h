#pragma once
// MinStdRandom: the small "minimal standard" generator (multiplier 48271, modulus 2^31 - 1) behind
// the engine's write counters, lock waits, RAND and random names. None of these must resist
// guessing, they must only differ between files and runs, so the seeds come from a file system's
// FillRandom and a seeded generator repeats its draws for tests. Kept apart from <random>, which
// would otherwise reach every file that includes the page manager.

#include <cstdint>

namespace rtl {

class FileSystem;

class MinStdRandom {
 public:
  static constexpr uint32_t kModulus = 2147483647u;  // 2^31 - 1

  explicit MinStdRandom(uint32_t seed = 1) { Seed(seed); }

  // A seed that is a multiple of the modulus starts the generator as seed 1 would.
  void Seed(uint32_t seed);
  // The next value, 1 to kModulus - 1.
  uint32_t Next();
  // A value from 0 to bound - 1 (bound at least 1), every one equally likely; draws the
  // same values from a seed as the standard library's uniform integer distribution does over
  // its minstd_rand, so seeded sequences stayed as they were.
  uint32_t Below(uint32_t bound);

 private:
  uint32_t state_ = 1;
};

// Four bytes of the file system's FillRandom as a seed. Raises EOSError when the source fails.
uint32_t DrawSeed(FileSystem& file_system);

}  // namespace rtl

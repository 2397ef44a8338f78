/*
 * Checks MinStdRandom against the standard library: raw draws against minstd_rand, and Below
 * against uniform_int_distribution over many seeds and bounds, plus range coverage and seeding
 * from a file system.
 */
#include "platform/rtl/random_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "platform/rtl/testing/test_file_system.h"

namespace rtl {
namespace {

TEST(MinStdRandomTest, TheTenThousandthDrawOfSeedOneIsTheStandardOne) {
  MinStdRandom random;
  uint32_t value = 0;
  for (int i = 0; i < 10000; ++i) value = random.Next();
  EXPECT_EQ(value, 399268537u);
}

TEST(MinStdRandomTest, SeedsRepeatTheStandardLibrarysSequences) {
  // The engine drew write counters, lock waits and RAND through the standard library before:
  // a seed still gives the same values, over narrow, whole and wider-than-one-draw ranges.
  for (const uint32_t seed : {0u, 1u, 2147483647u, 20261213u, 4294967295u}) {
    // Seeds 0 and 2147483647 reduce to 0 and start as 1, and 4294967295 reduces to 1. Bound
    // 2147483646 takes Below's single-draw branch and 2147483647 its two-draw branch.
    for (const uint32_t bound : {1u, 2u, 50u, 65535u, 1000000u, 0x3FFFFFFFu, 2147483646u, 2147483647u}) {
      MinStdRandom random(seed);
      std::minstd_rand reference(seed);
      std::uniform_int_distribution<uint32_t> distribution(0, bound - 1);
      for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(random.Below(bound), distribution(reference)) << "seed " << seed << " bound " << bound;
      }
    }
  }
}

TEST(MinStdRandomTest, DrawsStayBelowTheBoundAndReachItsEnds) {
  MinStdRandom random(7);
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t value = random.Below(10);
    ASSERT_LT(value, 10u);
    seen.insert(value);
  }
  // 2000 draws below 10 are expected to reach all ten values.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(random.Below(1), 0u);
}

TEST(MinStdRandomTest, DrawSeedTakesTheFileSystemsBytes) {
  TestFileSystem file_system;
  const uint32_t first = DrawSeed(file_system);
  TestFileSystem again;
  // Two fresh TestFileSystem instances give the same seed.
  EXPECT_EQ(DrawSeed(again), first);
}

}  // namespace
}  // namespace rtl

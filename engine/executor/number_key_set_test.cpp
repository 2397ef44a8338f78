// TQVXNumberKeySet against std::set over the same keys: zero (the free slot's mark), the largest
// key, repeats, and enough keys to grow the array several times, each key looked up after every
// growth.

#include "engine/executor/number_key_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qvx {
namespace {

TEST(NumberKeySetTest, HoldsWhatAnOrderedSetHolds) {
  std::vector<uint64_t> keys = {0, UINT64_MAX, 1, 0, 64, 128, UINT64_MAX, 1};
  // Runs of neighbouring numbers and of multiples of the array's length, which a hash of the
  // low bits alone would pile into one slot.
  for (uint64_t i = 0; i < 3000; ++i) keys.push_back(i % 3 == 0 ? i * 1024 : 5000000000 + i / 2);
  TQVXNumberKeySet set;
  std::set<uint64_t> expected;
  for (size_t n = 0; n < keys.size(); ++n) {
    EXPECT_EQ(set.Insert(keys[n]), expected.insert(keys[n]).second) << keys[n];
    if ((n & (n - 1)) != 0) continue;
    for (const uint64_t key : expected) EXPECT_TRUE(set.Contains(key)) << key;
  }
  for (const uint64_t key : expected) EXPECT_TRUE(set.Contains(key)) << key;
  for (const uint64_t absent : {uint64_t{2}, uint64_t{1025}, UINT64_MAX - 1, uint64_t{4999999999}})
    EXPECT_FALSE(set.Contains(absent)) << absent;
  EXPECT_FALSE(TQVXNumberKeySet().Contains(0));
  EXPECT_FALSE(TQVXNumberKeySet().Contains(7));
}

}  // namespace
}  // namespace qvx

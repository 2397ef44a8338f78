/*
 * Checks the shape of random names and that a seed replays them; the second test reseeds the
 * process-wide generator that every later draw in the process shares.
 */
#include "engine/core/random_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qvx {
namespace {

TEST(RandomNameTest, PrefixFollowedByANumberBelowOneMillion) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = MakeRandomName("TEMPORARY_INDEX_");
    ASSERT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u);
    // The prefix is 16 characters long, so the rest is the number.
    const std::string digits = name.substr(16);
    ASSERT_GE(digits.size(), 1u);
    ASSERT_LE(digits.size(), 6u);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    // Decimal text of a number has no leading zero, except for 0 itself.
    ASSERT_TRUE(digits == "0" || digits[0] != '0') << name;
    names.insert(name);
  }
  // 200 draws from a million repeat a name rarely; a stuck generator repeats them all.
  EXPECT_GT(names.size(), 190u);
}

TEST(RandomNameTest, ASeedRepeatsTheNamesOfEveryPrefix) {
  const auto draw = [] {
    std::vector<std::string> names;
    // One generator serves every prefix, so a seed replays the whole sequence of draws in exactly
    // this order.
    for (const char* prefix : {"TEMPORARY_TABLE_", "TEMPORARY_INDEX_", "Expr", "Expr"}) {
      names.push_back(MakeRandomName(prefix));
    }
    return names;
  };
  SeedRandomNames(2718);
  const std::vector<std::string> first = draw();
  SeedRandomNames(2718);
  EXPECT_EQ(draw(), first);
  SeedRandomNames(3141);
  EXPECT_NE(draw(), first);
}

}  // namespace
}  // namespace qvx

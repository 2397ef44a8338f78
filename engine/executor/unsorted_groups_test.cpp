// The table of groups finds the same groups and gives them in the same order whether it hashes
// keys of fixed-width numbers or compares every key: nulls as one group, 0 and -0 as one, NaNs as
// one, and a key that stops fitting the hash (a Double in a column of whole numbers that equals
// one of them, a text) found among the groups hashed so far.

#include "engine/executor/unsorted_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qvx {
namespace {

using TSetter = std::function<void(TQVXVariant&)>;

TSetter KeyWhole(int32_t value) {
  return [value](TQVXVariant& v) {
    v.Clear();
    v.SetAsInteger(value);
  };
}
TSetter KeyLarge(int64_t value) {
  return [value](TQVXVariant& v) {
    v.Clear();
    v.SetAsLargeInt(value);
  };
}
TSetter KeyReal(double value) {
  return [value](TQVXVariant& v) {
    v.Clear();
    v.SetAsDouble(value);
  };
}
TSetter KeyText(const std::string& value) {
  return [value](TQVXVariant& v) {
    v.Clear();
    v.SetAsString(value);
  };
}
TSetter KeyNull() {
  return [](TQVXVariant& v) { v.Clear(bdtInt32); };
}

// The group numbers that the rows' keys were given, then the group numbers in key order.
std::vector<int32_t> GroupsOf(bool hashed, const std::vector<std::vector<TSetter>>& rows,
                              bool& found_by_numbers) {
  const size_t columns = rows.front().size();
  TQVXGroupTable table(std::vector<std::string>(columns, "c"), 0, 1, hashed);
  std::vector<int32_t> numbers;
  // Twice: the second fill reuses the first one's groups.
  for (int pass = 0; pass < 2; ++pass) {
    numbers.clear();
    table.Clear();
    TQVXGroupKey key;
    for (size_t c = 0; c < columns; ++c) key.push_back(std::make_unique<TQVXVariant>());
    for (const std::vector<TSetter>& row : rows) {
      for (size_t c = 0; c < columns; ++c) row[c](*key[c]);
      numbers.push_back(table.Take(key).number);
    }
    std::vector<TQVXGroupTable::Group*> ordered;
    table.Ordered(ordered);
    numbers.push_back(-1);
    for (const TQVXGroupTable::Group* group : ordered) numbers.push_back(group->number);
  }
  found_by_numbers = table.FoundByNumbers();
  return numbers;
}

TEST(GroupTableTest, HashedKeysGiveTheGroupsAndOrderOfComparedKeys) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* name;
    std::vector<std::vector<TSetter>> rows;
    bool found_by_numbers;
  };
  const std::vector<TCase> cases = {
      {"whole numbers and nulls",
       {{KeyWhole(5)}, {KeyWhole(-3)}, {KeyNull()}, {KeyWhole(5)}, {KeyNull()}, {KeyWhole(0)}},
       true},
      {"large integers, two columns",
       {{KeyLarge(1LL << 40), KeyWhole(2)},
        {KeyLarge(-1), KeyNull()},
        {KeyLarge(1LL << 40), KeyWhole(2)},
        {KeyLarge(-1), KeyWhole(2)},
        {KeyLarge(-1), KeyNull()}},
       true},
      {"Doubles: 0 and -0, NaNs, infinities",
       {{KeyReal(0.0)},
        {KeyReal(-0.0)},
        {KeyReal(nan)},
        {KeyReal(1.5)},
        {KeyReal(-nan)},
        {KeyNull()},
        {KeyReal(-std::numeric_limits<double>::infinity())},
        {KeyReal(std::numeric_limits<double>::infinity())}},
       true},
      {"a Double equal to a whole number already hashed",
       {{KeyWhole(5)}, {KeyWhole(3)}, {KeyReal(5.0)}, {KeyWhole(3)}, {KeyReal(4.5)}, {KeyWhole(4)}},
       false},
      {"a text after numbers",
       {{KeyWhole(1), KeyWhole(2)}, {KeyWhole(1), KeyText("b")}, {KeyWhole(1), KeyWhole(2)}},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool compared_found_by_numbers = true;
    bool hashed_found_by_numbers = false;
    const std::vector<int32_t> compared = GroupsOf(false, c.rows, compared_found_by_numbers);
    const std::vector<int32_t> hashed = GroupsOf(true, c.rows, hashed_found_by_numbers);
    EXPECT_EQ(hashed, compared);
    EXPECT_FALSE(compared_found_by_numbers);
    EXPECT_EQ(hashed_found_by_numbers, c.found_by_numbers);
  }
}

TEST(GroupTableTest, ManyHashedGroupsKeepTheirNumbers) {
  std::vector<std::vector<TSetter>> rows;
  for (int32_t i = 0; i < 5000; ++i) rows.push_back({KeyWhole((i * 7919) % 1201 - 600)});
  bool compared_by_numbers = true;
  bool hashed_by_numbers = false;
  EXPECT_EQ(GroupsOf(true, rows, hashed_by_numbers), GroupsOf(false, rows, compared_by_numbers));
  EXPECT_TRUE(hashed_by_numbers);
}

}  // namespace
}  // namespace qvx

// The hashed side of a join: every key finds exactly its rows, in the order they were added, for
// sides small enough to be sorted in place and for larger ones, with one key part and with two.

#include "engine/executor/join_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qvx {
namespace {

struct TSideCase {
  std::string name;
  int32_t key_count;
  int32_t rows;
  // Distinct keys drawn over: few give long groups, many give groups of one.
  int32_t key_values;
};

TEST(JoinHashTableTest, EveryKeyFindsItsRowsInTheOrderTheyCame) {
  const std::vector<TSideCase> cases = {
      {"one row", 1, 1, 1},
      {"small, one key repeated", 1, 9, 1},
      {"small, mixed", 1, 10, 4},
      {"small, two parts", 2, 12, 3},
      {"at the in-place limit", 1, 32, 5},
      {"past it", 1, 33, 5},
      {"large, two parts", 2, 200, 7},
      {"large, unique keys", 1, 100, 1000},
  };
  for (const TSideCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQVXJoinHashTable table(c.key_count);
    table.Clear(sizeof(int32_t));
    table.Reserve(static_cast<size_t>(c.rows));
    // Keys drawn out of order (descending and scattered), so that the sort has to move rows.
    std::map<std::vector<int64_t>, std::vector<int32_t>> expected;
    uint32_t draw = 12345;
    for (int32_t row = 0; row < c.rows; ++row) {
      std::vector<int64_t> key;
      for (int32_t part = 0; part < c.key_count; ++part) {
        draw = draw * 1103515245u + 12345u;
        key.push_back(static_cast<int64_t>((draw >> 8) % static_cast<uint32_t>(c.key_values)) - 2);
      }
      uint8_t record[sizeof(int32_t)];
      std::memcpy(record, &row, sizeof row);
      table.AddRow(key.data(), {record, {row, 0}});
      expected[key].push_back(row);
    }
    table.Finish();
    ASSERT_EQ(table.RowCount(), c.rows);
    for (const auto& [key, rows] : expected) {
      std::vector<int32_t> found;
      for (const int32_t row : table.Find(key.data())) {
        int32_t stored = 0;
        std::memcpy(&stored, table.Row(row).Record, sizeof stored);
        EXPECT_EQ(table.Row(row).RecordID.PageNo, stored);
        found.push_back(stored);
      }
      EXPECT_EQ(found, rows);
    }
    const std::vector<int64_t> absent(static_cast<size_t>(c.key_count), 1'000'000);
    EXPECT_TRUE(table.Find(absent.data()).empty());
  }
}

}  // namespace
}  // namespace qvx

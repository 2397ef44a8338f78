// The rows a hash join keeps by key: each key finds exactly its own rows, in the order they were
// added, whatever the keys' order of arrival, however many keys share a slot's run, and after
// the table is cleared and filled again.

#include "engine/executor/join_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qvx {
namespace {

// Rows of one byte each, the byte being the row's number; keys of two parts.
std::vector<int32_t> RowsOf(const TQVXJoinHashTable& table, int64_t first, int64_t second) {
  const int64_t key[] = {first, second};
  std::vector<int32_t> rows;
  for (const int32_t row : table.Find(key)) {
    EXPECT_EQ(table.Row(row).Record[0], static_cast<uint8_t>(row));
    rows.push_back(row);
  }
  return rows;
}

TEST(JoinHashTableTest, EachKeyFindsItsOwnRowsInTheOrderTheyCame) {
  TQVXJoinHashTable table(2);
  for (const int rows : {0, 1, 7, 200}) {
    SCOPED_TRACE(rows);
    table.Clear(1);
    // Keys that arrive interleaved, differ in one part only, and come from far apart.
    std::map<std::pair<int64_t, int64_t>, std::vector<int32_t>> expected;
    for (int32_t row = 0; row < rows; ++row) {
      const int64_t key[] = {row % 5 == 0 ? INT64_MIN : (row * 7) % 13, row % 3 - 1};
      const uint8_t record[] = {static_cast<uint8_t>(row)};
      table.AddRow(key, {record, {row, 0}});
      expected[{key[0], key[1]}].push_back(row);
    }
    table.Finish();
    EXPECT_EQ(table.RowCount(), rows);
    for (const auto& [key, key_rows] : expected) EXPECT_EQ(RowsOf(table, key.first, key.second), key_rows);
    EXPECT_TRUE(RowsOf(table, 99, 0).empty());
    EXPECT_TRUE(RowsOf(table, 1, 5).empty());
  }
}

}  // namespace
}  // namespace qvx

// The rows a hash join keeps by key: each key finds exactly its own rows, in the order they were
// added, whatever the keys' order of arrival, however many keys share a slot's run, and after
// the table is cleared and filled again; each row keeps its own bytes and record id, whatever its
// size.

#include "engine/executor/join_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qvx {
namespace {

// Rows of row_size bytes, each byte the row's number plus its place, and record ids made of the
// row's number; keys of two parts.
TQVXRecordID IdOf(int32_t row) {
  return {row * 3 + 1, static_cast<int16_t>(row % 7 - 3)};
}

std::vector<int32_t> RowsOf(const TQVXJoinHashTable& table, size_t row_size, int64_t first, int64_t second) {
  const int64_t key[] = {first, second};
  std::vector<int32_t> rows;
  for (const int32_t row : table.Find(key)) {
    const TQVXRowLoan loan = table.Row(row);
    for (size_t i = 0; i < row_size; ++i) EXPECT_EQ(loan.Record[i], static_cast<uint8_t>(row + i));
    EXPECT_EQ(loan.RecordID.PageNo, IdOf(row).PageNo);
    EXPECT_EQ(loan.RecordID.Slot, IdOf(row).Slot);
    rows.push_back(row);
  }
  return rows;
}

TEST(JoinHashTableTest, EachKeyFindsItsOwnRowsInTheOrderTheyCame) {
  TQVXJoinHashTable table(2);
  // Row sizes that leave the keys off and on a boundary of their size; room for all the rows,
  // for half of them, or none asked for.
  const struct {
    int rows;
    size_t row_size;
    size_t reserved;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {7, 3, 7}, {200, 1, 0}, {200, 13, 100}, {33, 8, 33}, {5, 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.row_size << " bytes");
    table.Clear(c.row_size);
    table.Reserve(c.reserved);
    // Keys that arrive interleaved, differ in one part only, and come from far apart.
    std::map<std::pair<int64_t, int64_t>, std::vector<int32_t>> expected;
    for (int32_t row = 0; row < c.rows; ++row) {
      const int64_t key[] = {row % 5 == 0 ? INT64_MIN : (row * 7) % 13, row % 3 - 1};
      std::vector<uint8_t> record(c.row_size + 1);
      for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(row + i);
      table.AddRow(key, {record.data(), IdOf(row)});
      expected[{key[0], key[1]}].push_back(row);
    }
    table.Finish();
    EXPECT_EQ(table.RowCount(), c.rows);
    for (const auto& [key, key_rows] : expected)
      EXPECT_EQ(RowsOf(table, c.row_size, key.first, key.second), key_rows);
    EXPECT_TRUE(RowsOf(table, c.row_size, 99, 0).empty());
    EXPECT_TRUE(RowsOf(table, c.row_size, 1, 5).empty());
  }
  // Cleared, the table finds nothing until it is filled and finished again.
  table.Clear(1);
  EXPECT_TRUE(RowsOf(table, 1, 0, -1).empty());
}

}  // namespace
}  // namespace qvx

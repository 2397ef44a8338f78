#pragma once
// The rows of a join's small scanned side, read once per execution and kept in memory by their
// key, so that each driving row finds its partners without a search of the scanned table. Keys
// are whole numbers (the integer, date and time columns), compared by value; the rows of one key
// keep the order in which they were added (the scanned table's index order).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXJoinHashTable {
 public:
  // One kept row: a value per output column of the join, nullptr where the column is not the
  // scanned side's.
  using TRow = std::vector<std::unique_ptr<TQVXVariant>>;

  explicit TQVXJoinHashTable(int32_t key_count);

  // Whether values of the type are key parts: the whole numbers (integers, dates, times).
  static bool IsKeyType(TQVXBaseDataType type);
  // The value as a key part; false when it is null or not a whole-number type.
  static bool KeyPartOf(const TQVXVariant& value, int64_t& part);
  // The same for a value of the type in its buffer form (size bytes at data), as a record holds it.
  static bool KeyPartOf(const uint8_t* data, int32_t size, TQVXBaseDataType type, int64_t& part);

  void Clear();
  // Room for rows, so that adding them moves none.
  void Reserve(size_t rows);
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  // Adds a row under key (key_count parts); the caller fills the returned row's values.
  TRow& AddRow(const int64_t* key, size_t column_count);
  // Makes the rows findable; called once all rows are added.
  void Finish();
  // The numbers of the rows under key, in the order they were added.
  std::span<const int32_t> Find(const int64_t* key) const;
  const TRow& Row(int32_t row) const { return rows_[static_cast<size_t>(row)]; }

 private:
  uint64_t HashOf(const int64_t* key) const;
  bool SameKey(const int64_t* a, const int64_t* b) const;

  struct TGroup {
    int32_t first = 0;  // in ordered_rows_
    int32_t count = 0;
  };

  int32_t key_count_;
  std::vector<TRow> rows_;
  // key_count_ parts per row, in row order.
  std::vector<int64_t> keys_;
  // The row numbers grouped by key, each group in row order.
  std::vector<int32_t> ordered_rows_;
  std::vector<TGroup> groups_;
  // Open addressing: group number + 1, 0 for a free slot.
  std::vector<int32_t> slots_;
};

}  // namespace qvx

#pragma once
// The rows of a join's small scanned side, read once per execution and kept in memory by their
// key, so that each driving row finds its partners without a search of the scanned table. Keys
// are whole numbers (the integer, date and time columns), compared by value; the rows of one key
// keep the order in which they were added (the scanned table's index order). A row is kept as
// its table's record buffer (the record's bytes and id), which the join lends the table to show.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/table/key_seek.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXJoinHashTable {
 public:
  explicit TQVXJoinHashTable(int32_t key_count);

  // Whether values of the type are key parts: the whole numbers (integers, dates, times).
  static bool IsKeyType(TQVXBaseDataType type);
  // The value as a key part; false when it is null or not a whole-number type.
  static bool KeyPartOf(const TQVXVariant& value, int64_t& part);
  // The same for a value of the type in its buffer form (size bytes at data), as a record holds it.
  static bool KeyPartOf(const uint8_t* data, int32_t size, TQVXBaseDataType type, int64_t& part);

  // Drops every row; the rows added next are record buffers of row_size bytes.
  void Clear(size_t row_size);
  // Room for rows, so that adding them moves none.
  void Reserve(size_t rows);
  int32_t RowCount() const { return static_cast<int32_t>(ids_.size()); }
  // Adds a copy of the row (row_size bytes) under key (key_count parts).
  void AddRow(const int64_t* key, const TQVXRowLoan& row);
  // Makes the rows findable; called once all rows are added.
  void Finish();
  // The numbers of the rows under key, in the order they were added.
  std::span<const int32_t> Find(const int64_t* key) const;
  // A kept row, valid while the table is not cleared.
  TQVXRowLoan Row(int32_t row) const {
    return {rows_.data() + static_cast<size_t>(row) * row_size_, ids_[static_cast<size_t>(row)]};
  }

 private:
  uint64_t HashOf(const int64_t* key) const;
  bool SameKey(const int64_t* a, const int64_t* b) const;

  struct TGroup {
    int32_t first = 0;  // in ordered_rows_
    int32_t count = 0;
  };

  int32_t key_count_;
  size_t row_size_ = 0;
  // row_size_ bytes per row, in row order, and each row's record id.
  std::vector<uint8_t> rows_;
  std::vector<TQVXRecordID> ids_;
  // key_count_ parts per row, in row order.
  std::vector<int64_t> keys_;
  // The row numbers grouped by key, each group in row order.
  std::vector<int32_t> ordered_rows_;
  std::vector<TGroup> groups_;
  // Open addressing: group number + 1, 0 for a free slot.
  std::vector<int32_t> slots_;
  // Each row's group while Finish lays the groups out.
  std::vector<int32_t> row_groups_;
};

}  // namespace qvx

#pragma once
// The rows of a join's small scanned side, read once per execution and kept in memory by their
// key, so that each driving row finds its partners without a search of the scanned table. Keys
// are whole numbers (the integer, date and time columns), compared by value; the rows of one key
// keep the order in which they were added (the scanned table's index order). A row is kept as
// its table's record buffer (the record's bytes and id), which the join lends the table to show.

#include <cstddef>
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
  int32_t RowCount() const { return row_count_; }
  // Adds a copy of the row (row_size bytes) under key (key_count parts).
  void AddRow(const int64_t* key, const TQVXRowLoan& row);
  // Makes the rows findable; called once all rows are added.
  void Finish();
  // The numbers of the rows under key, in the order they were added.
  std::span<const int32_t> Find(const int64_t* key) const;
  // A kept row, valid while the table is not cleared.
  TQVXRowLoan Row(int32_t row) const {
    const uint8_t* entry = Entry(row);
    return {entry, TQVXRecordID::Load(entry + id_offset_)};
  }

 private:
  // The hash of a key's parts, read from their bytes (as an entry keeps them).
  uint64_t HashOf(const uint8_t* parts) const;
  // Whether the key whose parts these are is the one kept with row.
  bool SameKey(const uint8_t* parts, int32_t row) const;
  uint8_t* Entry(int32_t row) { return entries_.data() + static_cast<size_t>(row) * entry_size_; }
  const uint8_t* Entry(int32_t row) const { return entries_.data() + static_cast<size_t>(row) * entry_size_; }

  int32_t key_count_;
  size_t row_size_ = 0;
  // One entry a row, in row order, entry_size_ bytes each (the buffer may be longer: the rows
  // are RowCount()): the record's row_size_ bytes, its id
  // (stored as a record holds it), and its key_count_ key parts. One buffer for all three: a join's scanned
  // side mostly holds a handful of rows, for which one allocation costs more than the copying.
  size_t entry_size_ = 0;
  size_t id_offset_ = 0;
  size_t key_offset_ = 0;
  int32_t row_count_ = 0;
  std::vector<uint8_t> entries_;
  // What Finish lays out, in one buffer for the same reason: the open-addressing slots (group
  // number + 1, 0 for a free one), the row numbers grouped by key (each group in row order),
  // each group's first place in them and its row count, and each row's group while Finish lays
  // the groups out.
  std::vector<int32_t> index_;
  size_t slot_count_ = 0;
  size_t ordered_at_ = 0;
  size_t groups_at_ = 0;
  size_t row_groups_at_ = 0;
  int32_t group_count_ = 0;
  int32_t& GroupFirst(int32_t group) { return index_[groups_at_ + 2 * static_cast<size_t>(group)]; }
  int32_t& GroupCount(int32_t group) { return index_[groups_at_ + 2 * static_cast<size_t>(group) + 1]; }
  int32_t GroupFirst(int32_t group) const { return index_[groups_at_ + 2 * static_cast<size_t>(group)]; }
  int32_t GroupCount(int32_t group) const { return index_[groups_at_ + 2 * static_cast<size_t>(group) + 1]; }
};

}  // namespace qvx

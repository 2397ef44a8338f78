#pragma once
// TQVXTopRowsScan: how TOP n [, m] straight over one base table, which sorts that table's rows in
// memory for its ORDER BY (TQVXAOSQLTopRowCount, TQVXAO::SortRowsBeforeRowRange), reads the table
// for its fill: every record that passes the table's WHERE is read in one search of the table
// (TQVXTableData::VisitQualifyingRecords), keyed by the ORDER BY over the table's own fields as it
// is read, and only the first n + m - 1 in sort order are kept, in a heap whose top is the last of
// them; those are then lent to the table's operator (TQVXLentRow) in sort order, for the fill to
// store as it stores stepped rows. A record that does not go before the last row kept costs its
// key and one comparison, instead of a step of the table's data set and a copy into the sorter.
//
// It must keep what the sort of every stepped row keeps: the same rows in the same order, ties in
// the order the table's steps give the records (the order the search visits them in). Only a base
// table read in its own order (no index, range, filter or distinct stepping set for it) that no
// other process shares, without large objects, whose ORDER BY columns are all fields of the table
// passed up unchanged, is read so. A search that refuses the read or whose WHERE fails on some row
// keeps nothing: the fill steps the table, which meets that failure where it meets it today.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/executor/order_column.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXAO;

class TQVXTopRowsScan {
 public:
  TQVXTopRowsScan() = default;
  // Withdraws the row lent to the table's operator.
  ~TQVXTopRowsScan();
  TQVXTopRowsScan(const TQVXTopRowsScan&) = delete;
  TQVXTopRowsScan& operator=(const TQVXTopRowsScan&) = delete;

  // Whether table (a base table's operator, with its ORDER BY still its own) may be read so:
  // true with table_order, its ORDER BY as the names of its table's fields.
  static bool MayServe(TQVXAO& table, std::vector<TQVXOrderColumn>& table_order);
  // Reads the table of fill's Left (which MayServe admitted, table_order its answer) and keeps
  // its first count rows in that order: true, with no row lent yet; false, with nothing kept,
  // where the fill steps the table.
  bool Read(TQVXAO& fill, const std::vector<TQVXOrderColumn>& table_order, size_t count);
  bool Held() const { return table_ != nullptr; }
  // Lends the first row kept (First), the next (Next); Eof after the last, with no row lent.
  void First();
  void Next();
  bool Eof() const { return at_ >= heap_.size(); }

 private:
  uint8_t* RowOf(uint32_t slot) { return rows_.data() + slot * row_size_; }
  const uint8_t* KeyOf(uint32_t slot) const { return keys_.data() + slot * key_size_; }
  // Whether the row in slot left goes before the one in slot right: by their keys, ties in the
  // order they were read.
  bool Before(uint32_t left, uint32_t right) {
    if (number_bytes_ == 0) return KeysBefore(left, right);
    const TNumberRank& x = ranks_[left];
    const TNumberRank& y = ranks_[right];
    if (x.Kind != y.Kind) return x.Kind < y.Kind;
    if (x.Number != y.Number) return x.Number < y.Number;
    return read_as_[left] < read_as_[right];
  }
  // Before, by the keys compared as an index compares them.
  bool KeysBefore(uint32_t left, uint32_t right);
  // A key of one whole-number column as a pair that compares as the key does (nulls first, a
  // descending column reversed): the rank of its kind (null or not), then its number.
  struct TNumberRank {
    uint8_t Kind;
    int64_t Number;
  };
  TNumberRank RankOf(const uint8_t* key) const;
  // Takes the row just read into the heap where it is among the first count so far.
  void Take(const uint8_t* row, size_t count);
  // One more slot for a row and its key.
  void AddSlot();
  // Puts the row in slot in place of the heap's top, which goes, and lets it sink to its place.
  void ReplaceTop(uint32_t slot);
  void Show() const;

  // The table's operator, while its rows are held.
  TQVXAO* table_ = nullptr;
  TQVXRecordKeyRef key_;
  int32_t session_id_ = 0;
  size_t row_size_ = 0;
  size_t key_size_ = 0;
  // A key of one whole-number column: the bytes of its values (4 or 8), else 0.
  size_t number_bytes_ = 0;
  // slots_ slots of rows and of their keys, at most count + 1: the rows kept and one for the row
  // being read.
  std::vector<uint8_t> rows_;
  std::vector<uint8_t> keys_;
  std::vector<uint64_t> read_as_;
  // With number_bytes_, each slot's key as a rank, compared in its place.
  std::vector<TNumberRank> ranks_;
  uint64_t rows_read_ = 0;
  size_t slots_ = 0;
  // The slots of the rows kept: while reading a heap whose top goes last; then in sort order.
  std::vector<uint32_t> heap_;
  uint32_t spare_ = 0;
  size_t at_ = 0;
};

}  // namespace qvx

#pragma once
// TQVXSetSideRows: the rows of a set operation's side that is one base table, read in one search
// of the table (TQVXTableData::VisitQualifyingRecords: its WHERE tested as the records are read,
// in the table's own order or along an index walk of the WHERE's keys) and put in the order the
// merge reads them in by a sort in memory, instead of stepping the table's data set along an
// index of the paired columns: ascending by the pairs in turn as the merge compares them (nulls
// below every value), rows of equal pairs in the order the search gave them. Unsorted, for a
// concatenation (UNION ALL), the rows stay in the order the search gave them, the table's own.
//
// It keeps only the pairs' bytes of each row; the values of the current row borrow them and hold
// until the next step, Read or the end of the object. The table's cursor is not moved. A search that cannot
// visit the records so (a range, a filter or DISTINCT on the cursor, a table another process shares) reads
// nothing and says so: the caller steps the side's data set instead.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/row_field.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXTable;
class TQVXTableData;

class TQVXSetSideRows {
 public:
  // Made where Serves holds. field_nos: the table fields of the pairs, in the order the merge
  // compares them; names: the pairs' names, for the error of a comparison that fails; sorted:
  // the rows are put in the merge's order.
  TQVXSetSideRows(TQVXTable& table, const std::vector<int32_t>& field_nos, std::vector<std::string> names,
                  bool sorted);
  TQVXSetSideRows(const TQVXSetSideRows&) = delete;
  TQVXSetSideRows& operator=(const TQVXSetSideRows&) = delete;

  // Whether table (a base table's own, open) can be read so: a table of at most record_limit
  // records, no other process shares, whose cursor hides none by a range, a filter or DISTINCT.
  static bool Serves(TQVXTable& table, int64_t record_limit);
  // Whether the fields field_nos of table (which Serves) give their values from the record (no
  // BLOB), so that the rows can keep them.
  static bool KeepsFields(TQVXTable& table, const std::vector<int32_t>& field_nos);

  // Reads the qualifying rows anew (and sorts them), standing on the first; false where the
  // search refused (nothing read).
  bool Read();
  void Next() {
    ++position_;
    ShowRow();
  }
  bool Eof() const { return position_ >= count_; }
  // Pair pair's value in the current row (not at Eof).
  const TQVXVariant& Value(size_t pair) const { return *current_[pair]; }

 private:
  void SortRows();
  // values borrow the pairs of row (by its number in the order read).
  void BorrowRow(size_t row, std::vector<std::unique_ptr<TQVXVariant>>& values) const;
  void ShowRow();

  TQVXTable& table_;
  std::vector<TQVXRowField> fields_;
  std::vector<std::string> names_;
  // Each row's pairs, one after another: a null byte and the field's bytes, for each pair.
  std::vector<uint8_t> bytes_;
  size_t row_bytes_ = 0;
  bool sorted_ = true;
  // The values of the current row, by pair, and those of two rows a sort compares.
  std::vector<std::unique_ptr<TQVXVariant>> current_;
  std::vector<std::unique_ptr<TQVXVariant>> first_;
  std::vector<std::unique_ptr<TQVXVariant>> second_;
  // Every pair is a whole number of 32 or 64 bits: the rows sort by the numbers drawn out once.
  bool whole_numbers_ = true;
  struct TNumberKey {
    int64_t Value = 0;
    bool Null = false;
  };
  std::vector<TNumberKey> numbers_;
  // The one pair's number of each row beside the row, where the rows pair on one whole number.
  struct TSingleKey {
    int64_t Value = 0;
    size_t Row = 0;
    bool Null = false;
  };
  std::vector<TSingleKey> single_keys_;
  // The rows in the order given, by their number in the order read.
  std::vector<size_t> order_;
  size_t count_ = 0;
  size_t position_ = 0;
};

}  // namespace qvx

#pragma once
// TQVXTableRowScan: every row of a table that passes a row condition, read in one go in the
// table's own order (the order of a cursor that reads it without index or restriction) and kept
// as record buffers of the cursor's layout, for a reader that reads a small table whole (a join's
// side hashed in memory) without stepping the table's data set. Made over an open cursor, whose
// table data and session it reads through; the cursor does not move.
//
// The table decodes its records a page at a time straight into the scan's block
// (TQVXTableData::ReadRowsInTableOrder); the row condition is tested on the rows in the block
// once they are read, the rows after one that fails closing up over it. A cursor whose range,
// filter or distinct stepping hides records, a table with more records than the reader keeps, a
// table with BLOB fields (whose values are read through the buffer their record was read into)
// and an engine that cannot read so refuse the scan: the reader then steps the cursor as before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/record_id.h"
#include "engine/table/key_seek.h"
#include "engine/table/record_condition.h"

namespace qvx {

class TQVXCursor;

class TQVXTableRowScan {
 public:
  // condition: tested on each row (nullptr: every row passes); not owned, it outlives the scan.
  TQVXTableRowScan(TQVXCursor& cursor, TQVXRecordCondition* condition);
  TQVXTableRowScan(const TQVXTableRowScan&) = delete;
  TQVXTableRowScan& operator=(const TQVXTableRowScan&) = delete;

  // Reads the rows that pass; false (nothing kept) when the scan is refused or the table holds
  // more than most_records records.
  bool Read(int64_t most_records);
  // Puts the rows read in the order of their record ids (the page, then the slot as an unsigned
  // number), the order in which an index that allows equal keys keeps the rows of one key.
  void SortByRecordID();
  int32_t Count() const { return static_cast<int32_t>(ids_.size()); }
  // The i-th row that passed, in the table's order; valid until the next Read or the scan's end.
  TQVXRowLoan Row(int32_t i) const {
    return {rows_.data() + static_cast<size_t>(i) * row_size_, ids_[static_cast<size_t>(i)]};
  }

 private:
  // Drops the rows that fail the condition, closing up the rows after them.
  void KeepRowsThatPass();

  TQVXCursor& cursor_;
  TQVXRecordCondition* condition_;
  size_t row_size_;
  std::vector<uint8_t> rows_;
  std::vector<TQVXRecordID> ids_;
  // Where a row is evaluated by the condition.
  std::vector<uint8_t> tested_row_;
};

}  // namespace qvx

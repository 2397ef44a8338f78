#pragma once
// TQVXJoinSideRows: a join's side that is a small base table, read whole from its records at the
// start of a pass (TQVXTableRowScan: a page at a time, the table's WHERE tested on the record
// bytes as they are read) in the order its data set would step it, and lent to the table's
// operator one row at a time (TQVXLentRow), whose links then read that row in place of the one
// the table's data set stands on. Only a base table read in its own order (no index, range or
// distinct stepping set for it, no DISTINCT of the operator's) of at most the reader's number of
// records is read so, and only where the scan takes it (no filter, no large objects, an engine
// that reads so); the reader steps any other side through its data set as before.
// The rows last until the next Read or Release; the holder releases them, which withdraws the
// row lent, before the side's operator or its table goes.

#include <cstdint>
#include <memory>

#include "engine/table/table_row_scan.h"

namespace qvx {

class TQVXAO;

class TQVXJoinSideRows {
 public:
  // Whether side is a base table in its own order, nothing but its WHERE restricting it, of at
  // most most_records records (counted before it is read; 0 or less: never).
  static bool MayServe(TQVXAO& side, int32_t most_records);

  // Reads side's table whole where MayServe holds and the scan takes it: true, with the
  // operator's own row withdrawn (as a step of its data set would let it go) and no row lent yet;
  // false, with nothing kept, where the side is to be stepped.
  bool Read(TQVXAO& side, int32_t most_records);
  // Whether the last Read kept the side's rows.
  bool Held() const { return scan_ != nullptr; }
  int32_t Count() const { return scan_ != nullptr ? scan_->Count() : 0; }
  // Lends side's operator the row at pos; withdraws the row lent once pos is past the last.
  void Show(TQVXAO& side, int32_t pos) const;
  // Withdraws the row lent to side (where rows are held) and lets the rows go.
  void Release(TQVXAO& side) noexcept;

 private:
  std::unique_ptr<TQVXTableRowScan> scan_;
};

}  // namespace qvx

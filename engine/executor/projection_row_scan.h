#pragma once
// TQVXProjectionRowScan: how a projection of one base table (TQVXAOTableExpr, or TOP straight
// over the table, TQVXAOSQLTopRowCount) reads its table's rows for its fill
// (TQVXAO::FillResultTable) where no read by key serves: the table is read whole from its
// records a page at a time, its WHERE tested on them as they are read (TQVXJoinSideRows,
// over TQVXTableRowScan), and each row that passes is lent to the table's operator (TQVXLentRow)
// in turn, whose links then read it in place of the row the table's data set stands on, instead
// of a search planned and the data set stepped row by row.
//
// It must store what stepping the table stores: the rows that pass, in the order of their
// records (the table's own order), each copied and computed by the fill as a stepped row is.
// Only a base table read in its own order (no index, range or distinct stepping set for it, no
// DISTINCT of its operator's) of at most the engine options' ProjectionRowScanRows records, that
// no other process shares, is read so, and only where the scan takes it (no filter, no large
// objects). A read whose WHERE fails on some row reads nothing here: the fill steps the table,
// which meets that failure where it meets it today (after the rows before it, or not at all where
// the fill stops first).

#include <cstdint>

#include "engine/executor/join_side_rows.h"

namespace qvx {

class TQVXAO;

class TQVXProjectionRowScan {
 public:
  TQVXProjectionRowScan() = default;
  // Withdraws the row lent to the table's operator.
  ~TQVXProjectionRowScan();
  TQVXProjectionRowScan(const TQVXProjectionRowScan&) = delete;
  TQVXProjectionRowScan& operator=(const TQVXProjectionRowScan&) = delete;

  // Whether fill (an operator about to open or to fill its result table) is a projection of one
  // base table that may be read so: asked before the table opens, so that its Open need not
  // stand it on its first row, and again by Read.
  static bool MayServe(TQVXAO& fill);
  // Reads fill's table whole where MayServe holds: true, with no row lent yet; false, with
  // nothing kept, where the fill steps the table.
  bool Read(TQVXAO& fill);
  bool Held() const { return table_ != nullptr; }
  // Lends the first row (First), the next (Next); Eof after the last, with no row lent.
  void First();
  void Next();
  bool Eof() const { return at_ >= rows_.Count(); }

 private:
  void Show() const;

  // The table's operator, while its rows are held.
  TQVXAO* table_ = nullptr;
  TQVXJoinSideRows rows_;
  int32_t at_ = 0;
};

}  // namespace qvx

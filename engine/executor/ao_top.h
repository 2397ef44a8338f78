#pragma once
// TQVXAOSQLTopRowCount: TOP n [, m]: n rows of its child, starting with row m (counted from 1).

#include <cstdint>
#include <memory>

#include "engine/executor/ao.h"

namespace qvx {

class TQVXAOSQLTopRowCount : public TQVXAO {
 public:
  explicit TQVXAOSQLTopRowCount(std::unique_ptr<TQVXAO> child);

  void SetRowRange(int64_t first_row, int64_t count) override;
  // TOP straight over a table whose ORDER BY no index of its serves takes that order over and
  // sorts the table's rows in memory before it keeps the first ones, where the engine's options
  // let it (TopRowsSortedInMemory), the sort holds them all and TOP shows every sort column
  // already; else the table is read along a temporary index over the order's columns, built over
  // every record of the table. A child other than a base table that sorts its rows in memory for
  // its ORDER BY stores only the rows of TOP's range and those before it, where the engine's
  // options let it (TopRowsOfSortedChild) and TOP has no condition, DISTINCT or order of its own.
  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;
  bool StoresLeftRowsAsShown() const override { return true; }

 protected:
  void InternalFirst() override { Left()->First(); }
  void InternalNext() override { Left()->Next(); }
  bool InternalEof() override { return Left()->Eof(); }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }
  bool ReadsLeftAsStream() const override { return true; }
  // The fill lets the row range go once it stored the range's rows: a kept tree's next fill
  // applies it again.
  void ResetForNewRun() override;

 private:
  // The range SetRowRange gave (-1: none).
  int64_t range_first_row_ = -1;
  int64_t range_count_ = -1;
};

}  // namespace qvx

#pragma once
// TQVXAOTableExpr: the projection of one operator's columns, with the computed columns of the
// select list added; it materialises its rows, so it also sorts what its child cannot.

#include <cstdint>
#include <memory>

#include "engine/executor/ao.h"

namespace qvx {

class TQVXAOTableExpr : public TQVXAO {
 public:
  explicit TQVXAOTableExpr(std::unique_ptr<TQVXAO> child);

  void SetRowRange(int64_t first_row, int64_t count) override;
  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;
  // The rows the operator would give its reader, counted in one search of its child's base table
  // (TQVXTableData::VisitQualifyingRecords) without stepping the child, where the operator is a
  // root read once as it makes its rows and reading its shown columns on a row can fail on none
  // (each a constant or a table field passed up as it is), so that only their number tells;
  // false, with nothing counted, where the rows must be stepped. The child is left unstepped.
  bool CountRowsBySearch(int64_t& rows);
  bool StoresLeftRowsAsShown() const override { return true; }

 protected:
  void InternalFirst() override { Left()->First(); }
  void InternalNext() override { Left()->Next(); }
  bool InternalEof() override { return Left()->Eof(); }
  int32_t InternalRecordCount() override { return Left()->RecordCount(); }
  bool ReadsLeftAsStream() const override { return true; }
  bool StreamsWhenReadOnce() const override { return true; }
};

}  // namespace qvx

#include "engine/executor/ao_top.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/executor/projection_row_scan.h"
#include "engine/executor/top_rows_scan.h"
#include "engine/table/engine_options.h"

namespace qvx {

TQVXAOSQLTopRowCount::TQVXAOSQLTopRowCount(std::unique_ptr<TQVXAO> child)
    : TQVXAO(std::move(child), nullptr, "", "") {
  MarkRowsMadeFromChildren();
  AddVisibleChildLinks();
  MutablePlanNote().Operator = TQVXPlanOperator::kTop;
}

void TQVXAOSQLTopRowCount::SetRowRange(int64_t first_row, int64_t count) {
  TQVXAO::SetRowRange(first_row, count);
  range_first_row_ = first_row;
  range_count_ = count;
  // The child keeps no more rows than TOP reads, from its first row on: TOP skips the rows before
  // first_row itself, so the child must not skip them as well. A child that sorts or removes
  // duplicates ignores the range and delivers all its rows.
  const int64_t skipped = first_row > 1 ? first_row - 1 : 0;
  Left()->SetRowRange(1, count < 0 ? count : skipped + count);
}

void TQVXAOSQLTopRowCount::ResetForNewRun() {
  // Before the refill takes its ORDER BY back: a range is set only on an operator without one.
  TQVXAO::SetRowRange(range_first_row_, range_count_);
}

void TQVXAOSQLTopRowCount::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  TQVXAO* child = Left();
  const TQVXTable* table = child != nullptr ? child->ResultTable() : nullptr;
  // The rows the range skips are counted before any condition of TOP's own: with one, as before.
  if (table != nullptr && table->EngineOptions().TopRowsSortedInMemory && RowLimit() > 0 &&
      Condition() == nullptr && !Distinct() && !HasOrder() && child->IsBaseTable() && child->HasOrder() &&
      !child->Distinct() && LeftOrderPassedThrough() && !LeftOrderServedByIndex()) {
    // A table read in one search keeps only the rows up to the range's end, however many
    // records it has; else the sort holds every record of the table.
    std::vector<TQVXOrderColumn> table_order;
    const int64_t range_end = (FirstRow() > 1 ? FirstRow() - 1 : 0) + RowLimit();
    const bool scanned = table->EngineOptions().TopRowsScanned && range_end <= INT64_MAX / 2 &&
                         TQVXTopRowsScan::MayServe(*child, table_order);
    if (LeftRowsSortInMemory(table->EngineOptions().TopRowsSortedRecordLimit,
                             scanned ? 2 * range_end : INT64_MAX)) {
      TakeOverOrderOfLeft();
      SortRowsBeforeRowRange();
      if (scanned) ScanLeftForRangeRows(std::move(table_order));
    }
  }
  // A child that sorts its own rows (a join, a grouping) stores only the ones TOP reads.
  const TQVXEngineOptions& options =
      table != nullptr ? table->EngineOptions() : TQVXDataSet::UnboundEngineOptions();
  const bool first_rows_only = options.TopRowsOfSortedChild && child != nullptr && !child->IsBaseTable() &&
                               RowLimit() > 0 && Condition() == nullptr && !Distinct() && !HasOrder() &&
                               child->HasOrder() && !child->Distinct();
  const int64_t skipped = FirstRow() > 1 ? FirstRow() - 1 : 0;
  if (child != nullptr) KeepFirstSortedRowsOfLeft(first_rows_only ? skipped + RowLimit() : -1);
  // A table the fill may read whole from its records need not search for its first row first.
  const bool read_whole_asked = TQVXProjectionRowScan::MayServe(*this);
  if (read_whole_asked) StepToFirstByParent(*child);
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
  // Rows handed up as they are made: the table stands where its Open would have stood it.
  if (read_whole_asked && Streams() && !StreamsToReadOnceReader() && Left() != nullptr)
    Left()->ResultTable()->First();
}

}  // namespace qvx

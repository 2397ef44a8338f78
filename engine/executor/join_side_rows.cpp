#include "engine/executor/join_side_rows.h"

#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/table/table_data.h"

namespace qvx {

bool TQVXJoinSideRows::MayServe(TQVXAO& side, int32_t most_records) {
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = side.IsBaseTable() ? side.ResultTable() : nullptr;
  if (table == nullptr || side.Distinct() || table->Cursor() == nullptr || most_records <= 0) return false;
  // Set in another order (the join's own ORDER BY, a merge's key), the table is stepped in it.
  TQVXLocalCursor& cursor = *table->Cursor();
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty() || cursor.HasRange() ||
      table->IsDistinct() || cursor.TableData() == nullptr)
    return false;
  // Counted before it is read: a scan stops only once it has read past the limit.
  return cursor.TableData()->GetPhysicalRecordCount(&cursor) <= most_records;
}

bool TQVXJoinSideRows::Read(TQVXAO& side, int32_t most_records) {
  scan_.reset();
  if (!MayServe(side, most_records)) return false;
  TQVXLocalCursor& cursor = *side.ResultTable()->Cursor();
  // Made for each pass: the cursor and its WHERE may have been opened afresh since the last.
  auto scan = std::make_unique<TQVXTableRowScan>(cursor, cursor.Restrictions().ConditionExpression);
  // The rows read and tested at once, as stepping the data set would give them one by one: a
  // table of more rows is stepped, its WHERE searched along an index where one serves.
  if (!scan->Read(most_records)) return false;
  side.LentRow().Withdraw();
  scan_ = std::move(scan);
  return true;
}

void TQVXJoinSideRows::Show(TQVXAO& side, int32_t pos) const {
  if (pos < Count()) {
    side.LentRow().Show(scan_->Row(pos));
  } else {
    side.LentRow().Withdraw();
  }
}

void TQVXJoinSideRows::Release(TQVXAO& side) noexcept {
  if (scan_ == nullptr) return;
  side.LentRow().Withdraw();
  scan_.reset();
}

}  // namespace qvx

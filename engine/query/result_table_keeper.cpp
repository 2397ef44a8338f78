#include "engine/query/result_table_keeper.h"

#include <utility>

#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/table/index_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

namespace {

// A plain table of rows: what the next run of the same columns would have created.
bool ServesAgain(TQVXTable& table) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (!table.Active() || cursor == nullptr || !table.Temporary()) return false;
  TQVXTableData* data = cursor->TableData();
  if (data == nullptr || data->OpenCursorCount() != 1) return false;
  if (data->IndexManager() != nullptr && data->IndexManager()->IndexDefs().GetCount() != 0) return false;
  const TQVXCursorRestrictions& restrictions = cursor->Restrictions();
  return !cursor->ProjectionSet() && table.IndexName().empty() && table.IndexFieldNames().empty() &&
         restrictions.ConditionExpression == nullptr && restrictions.FilterExpression == nullptr &&
         restrictions.FilterRecordCallback == nullptr && restrictions.DistinctFieldCount == 0 &&
         restrictions.RangeStartKey == nullptr && restrictions.RangeEndKey == nullptr;
}

}  // namespace

void DropTemporaryResultTable(TQVXTable& table) noexcept {
  try {
    if (table.Cursor() != nullptr) table.Cursor()->DeleteTable();
  } catch (...) {  // the table goes anyway: a failing deletion leaves a name no one will ask for
  }
  try {
    table.Close();
  } catch (...) {  // letting go of the table: nothing to report to
  }
}

TQVXResultTableKeeper::TQVXResultTableKeeper() = default;

TQVXResultTableKeeper::~TQVXResultTableKeeper() {
  Clear();
}

std::unique_ptr<TQVXTable> TQVXResultTableKeeper::Take(const TQVXResultLayout& layout) {
  if (table_ == nullptr || !(layout == layout_)) return nullptr;
  // The session may have closed its TEMP database under the kept table since.
  if (!table_->Active() || table_->Cursor() == nullptr) {
    Clear();
    return nullptr;
  }
  return std::move(table_);
}

void TQVXResultTableKeeper::Keep(std::unique_ptr<TQVXTable> table, TQVXResultLayout layout) noexcept {
  if (table == nullptr) return;
  bool kept = false;
  try {
    if (ServesAgain(*table)) {
      TQVXLocalCursor& cursor = *table->Cursor();
      cursor.TableData()->EmptyTable(&cursor);
      table->First();
      kept = true;
    }
  } catch (...) {  // called as the statement goes: a table that does not empty is dropped instead
  }
  if (!kept) {
    DropTemporaryResultTable(*table);
    return;
  }
  Clear();
  table_ = std::move(table);
  layout_ = std::move(layout);
}

void TQVXResultTableKeeper::Clear() noexcept {
  if (table_ == nullptr) return;
  DropTemporaryResultTable(*table_);
  table_.reset();
  layout_ = TQVXResultLayout();
}

}  // namespace qvx

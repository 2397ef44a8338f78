#include "engine/executor/projection_row_scan.h"

#include <exception>

#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/table_data.h"

namespace qvx {

namespace {

int32_t RecordLimit(TQVXAO& table) {
  return table.ResultTable()->EngineOptions().ProjectionRowScanRows;
}

}  // namespace

TQVXProjectionRowScan::~TQVXProjectionRowScan() {
  if (table_ != nullptr) rows_.Release(*table_);
}

bool TQVXProjectionRowScan::MayServe(TQVXAO& fill) {
  // Any other operator makes rows of its own from its children's.
  if (!fill.StoresLeftRowsAsShown() || fill.OwnedRight() != nullptr) return false;
  TQVXAO* table = fill.Left();
  if (table == nullptr || !table->IsBaseTable() || table->HasOrder() || table->ResultTable() == nullptr)
    return false;
  const TQVXLocalCursor* cursor = table->ResultTable()->Cursor();
  // Another process may change a shared file's rows between the read and the table's own way.
  if (cursor == nullptr || cursor->TableData() == nullptr || cursor->TableData()->SharedWithOtherProcesses())
    return false;
  return TQVXJoinSideRows::MayServe(*table, RecordLimit(*table));
}

bool TQVXProjectionRowScan::Read(TQVXAO& fill) {
  if (!MayServe(fill)) return false;
  TQVXAO& table = *fill.Left();
  // The rows of a key or range the table reads for itself are fewer than its records.
  if (table.OwnReadServes()) return false;
  try {
    if (!rows_.Read(table, RecordLimit(table))) return false;
  } catch (const std::exception&) {
    // The WHERE failed on some row (a value it cannot compute, a damaged page): stepping the
    // table meets that where it meets it, after the rows before it are stored, or not at all
    // where the fill stops before it.
    return false;
  }
  // The plan shows the search the read stands for: every record read in turn.
  table.ResultTable()->Cursor()->NoteSearch({.Searched = true});
  table_ = &table;
  at_ = 0;
  return true;
}

void TQVXProjectionRowScan::First() {
  at_ = 0;
  Show();
}

void TQVXProjectionRowScan::Next() {
  ++at_;
  Show();
}

void TQVXProjectionRowScan::Show() const {
  rows_.Show(*table_, at_);
}

}  // namespace qvx

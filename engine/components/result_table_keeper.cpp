#include "engine/components/result_table_keeper.h"

#include <utility>

#include "engine/components/table_component.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/table/engine_options.h"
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

TQVXResultTableKeeper::TQVXResultTableKeeper(std::function<TQVXLocalSession*()> session)
    : session_(std::move(session)) {}

const TQVXEngineOptions& TQVXResultTableKeeper::Options() const {
  TQVXLocalSession* session = session_ ? session_() : nullptr;
  return EngineOptionsOf(session != nullptr ? session->EngineHooks() : nullptr);
}

const TQVXChangeStamp* TQVXResultTableKeeper::Stamp() const {
  TQVXLocalSession* session = session_ ? session_() : nullptr;
  return session != nullptr ? &session->DatabaseList().ChangeStamp() : nullptr;
}

void TQVXResultTableKeeper::ClearIfStale() noexcept {
  if (!stamp_watch_.StillCurrent(Stamp())) Clear();
}

TQVXResultTableKeeper::~TQVXResultTableKeeper() {
  Clear();
}

std::unique_ptr<TQVXTable> TQVXResultTableKeeper::Take(const TQVXResultLayout& layout) {
  ClearIfStale();
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (!(it->Layout == layout)) continue;
    std::unique_ptr<TQVXTable> table = std::move(it->Table);
    kept_.erase(it);
    // The session may have closed its TEMP database under the kept table since.
    if (table->Active() && table->Cursor() != nullptr) return table;
    DropTemporaryResultTable(*table);
    return nullptr;
  }
  return nullptr;
}

void TQVXResultTableKeeper::Keep(std::unique_ptr<TQVXTable> table, TQVXResultLayout layout) noexcept {
  if (table == nullptr) return;
  ClearIfStale();
  bool kept = false;
  try {
    const size_t max_tables = Options().KeptResultTables;
    if (max_tables > 0 && ServesAgain(*table)) {
      TQVXLocalCursor& cursor = *table->Cursor();
      cursor.TableData()->EmptyTable(&cursor);
      table->First();
      while (kept_.size() >= max_tables) {
        // Out of the list before it goes, as in Clear.
        TKept oldest = std::move(kept_.front());
        kept_.erase(kept_.begin());
        DropTemporaryResultTable(*oldest.Table);
      }
      kept_.push_back(TKept{std::move(table), std::move(layout)});
      kept = true;
    }
  } catch (...) {  // called as the statement goes: a table that does not empty is dropped instead
  }
  if (!kept && table != nullptr) DropTemporaryResultTable(*table);
}

bool TQVXResultTableKeeper::EmptyForNextFill(TQVXTable& table) noexcept {
  ClearIfStale();
  try {
    if (Options().KeptResultTables == 0 || !ServesAgain(table)) return false;
    // The fill posts its rows past the data set, which reads them afresh once it is finished.
    TQVXLocalCursor& cursor = *table.Cursor();
    cursor.TableData()->EmptyTable(&cursor);
    return true;
  } catch (...) {  // a table that does not empty goes the way of Keep, which drops it
    return false;
  }
}

std::unique_ptr<TQVXSortMemory> TQVXResultTableKeeper::TakeSortMemory() {
  ClearIfStale();
  if (sort_memory_) return std::move(sort_memory_);
  return std::make_unique<TQVXSortMemory>();
}

void TQVXResultTableKeeper::KeepSortMemory(std::unique_ptr<TQVXSortMemory> memory) noexcept {
  if (memory == nullptr) return;
  // Memory whose sort began before the stamp moved may hold a key of tables as they were.
  if (!stamp_watch_.StillCurrent(Stamp())) {
    Clear();
    return;
  }
  memory->Trim(Options().KeptSortBytes);
  // Of two sorts that ran at once, the memory of the one that ended last stays.
  sort_memory_ = std::move(memory);
}

void TQVXResultTableKeeper::Clear() noexcept {
  sort_memory_.reset();
  // Dropping a table may reach back here (its database closing its data sets): the list is
  // taken first.
  std::vector<TKept> kept = std::move(kept_);
  kept_.clear();
  for (TKept& entry : kept) DropTemporaryResultTable(*entry.Table);
}

}  // namespace qvx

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

// A plain table of rows: what the next run of the same columns would have created, but for the
// projection its data set shows, where that may be kept.
bool ServesAgain(TQVXTable& table, bool projection_kept) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (!table.Active() || cursor == nullptr || !table.Temporary()) return false;
  TQVXTableData* data = cursor->TableData();
  // Open on nothing else but a reader parked with the table for its owner's next run, which
  // stands before the first row again when it is taken back.
  const TQVXLocalCursor* parked = table.ParkedReader();
  const int32_t parked_open = parked != nullptr && parked->TableData() == data ? 1 : 0;
  if (data == nullptr || data->OpenCursorCount() != 1 + parked_open) return false;
  if (data->IndexManager() != nullptr && data->IndexManager()->IndexDefs().GetCount() != 0) return false;
  const TQVXCursorRestrictions& restrictions = cursor->Restrictions();
  return (projection_kept || !cursor->ProjectionSet()) && table.IndexName().empty() &&
         table.IndexFieldNames().empty() && restrictions.ConditionExpression == nullptr &&
         restrictions.FilterExpression == nullptr && restrictions.FilterRecordCallback == nullptr &&
         restrictions.DistinctFieldCount == 0 && restrictions.RangeStartKey == nullptr &&
         restrictions.RangeEndKey == nullptr;
}

}  // namespace

void DropTemporaryResultTable(TQVXTable& table) noexcept {
  table.LetParkedReaderGo();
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

namespace {

// Whether a table kept for kept serves layout under other column names: the same columns but
// for their names, the same session and spill setting.
bool AgreesButForNames(const TQVXResultLayout& kept, const TQVXResultLayout& layout) {
  if (kept.SessionName != layout.SessionName || kept.DisableTempFiles != layout.DisableTempFiles ||
      kept.Columns.size() != layout.Columns.size())
    return false;
  for (size_t i = 0; i < layout.Columns.size(); ++i) {
    const TQVXResultColumn& a = kept.Columns[i];
    const TQVXResultColumn& b = layout.Columns[i];
    if (a.FieldType != b.FieldType || a.Size != b.Size ||
        a.BlobCompressionAlgorithm != b.BlobCompressionAlgorithm ||
        a.BlobCompressionMode != b.BlobCompressionMode || a.BlobBlockSize != b.BlobBlockSize)
      return false;
  }
  return true;
}

}  // namespace

TQVXKeptResultTable TQVXResultTableKeeper::TakeAt(std::vector<TKept>::iterator it, bool with_names) {
  TQVXKeptResultTable taken;
  taken.Table = std::move(it->Table);
  taken.Shown = std::move(it->Shown);
  if (with_names) {
    taken.ColumnNames.reserve(it->Layout.Columns.size());
    for (TQVXResultColumn& column : it->Layout.Columns) taken.ColumnNames.push_back(std::move(column.Name));
  }
  kept_.erase(it);
  // The session may have closed its TEMP database under the kept table since.
  if (taken.Table->Active() && taken.Table->Cursor() != nullptr) return taken;
  DropTemporaryResultTable(*taken.Table);
  return {};
}

TQVXKeptResultTable TQVXResultTableKeeper::Take(const TQVXResultLayout& layout) {
  ClearIfStale();
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->Layout == layout) return TakeAt(it, false);
  return {};
}

TQVXKeptResultTable TQVXResultTableKeeper::TakeUnderOtherNames(const TQVXResultLayout& layout) {
  ClearIfStale();
  if (!Options().KeptResultTablesProjected) return {};
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (AgreesButForNames(it->Layout, layout)) return TakeAt(it, true);
  return {};
}

void TQVXResultTableKeeper::Keep(std::unique_ptr<TQVXTable> table, TQVXResultLayout layout,
                                 TQVXResultProjection shown) noexcept {
  if (table == nullptr) return;
  // A table kept serves other runs: a reader parked for the run of its owner goes.
  table->LetParkedReaderGo();
  ClearIfStale();
  bool kept = false;
  try {
    const TQVXEngineOptions& options = Options();
    const size_t max_tables = options.KeptResultTables;
    const bool projection_kept = options.KeptResultTablesProjected && !shown.FieldNames.empty();
    if (max_tables > 0 && ServesAgain(*table, projection_kept)) {
      TQVXLocalCursor& cursor = *table->Cursor();
      cursor.TableData()->EmptyTable(&cursor);
      table->First();
      // The next fill writes the stored columns by their places: the cursor reads them as they
      // are, while the data set keeps the fields it showed for a run that shows them again.
      if (cursor.ProjectionSet()) {
        cursor.SetProjectionSet(false);
      } else {
        shown = TQVXResultProjection();
      }
      while (kept_.size() >= max_tables) {
        // Out of the list before it goes, as in Clear.
        TKept oldest = std::move(kept_.front());
        kept_.erase(kept_.begin());
        DropTemporaryResultTable(*oldest.Table);
      }
      kept_.push_back(TKept{std::move(table), std::move(layout), std::move(shown)});
      kept = true;
    }
  } catch (...) {  // called as the statement goes: a table that does not empty is dropped instead
  }
  if (!kept && table != nullptr) DropTemporaryResultTable(*table);
}

bool TQVXResultTableKeeper::EmptyForNextFill(TQVXTable& table, bool shows_projection) noexcept {
  ClearIfStale();
  try {
    const TQVXEngineOptions& options = Options();
    if (options.KeptResultTables == 0 || (shows_projection && !options.KeptResultTablesProjected) ||
        !ServesAgain(table, shows_projection))
      return false;
    TQVXLocalCursor& cursor = *table.Cursor();
    if (cursor.ProjectionSet() != shows_projection) return false;
    // The fill posts its rows past the data set, which reads them afresh once it is finished; it
    // writes the stored columns by their places, as the cursor reads them without the projection.
    cursor.TableData()->EmptyTable(&cursor);
    if (shows_projection) cursor.SetProjectionSet(false);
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

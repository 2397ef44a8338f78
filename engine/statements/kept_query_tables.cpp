#include "engine/statements/kept_query_tables.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/schema/index_defs.h"
#include "engine/statements/sql_command.h"
#include "engine/table/engine_options.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

namespace {

// How the session lets a kept table go: the component closes as it is freed.
void CloseKeptTable(TQVXTable* table) {
  delete table;
}

// Open and standing as a new open leaves a table: nothing of the last run's reading stays on it.
bool IsPlain(const TQVXTable& table) {
  const TQVXLocalCursor* cursor = table.Cursor();
  if (!table.Active() || table.State() != data::dsBrowse || cursor == nullptr || table.Filtered() ||
      table.MasterSource() != nullptr || !table.IndexName().empty() || !table.IndexFieldNames().empty() ||
      cursor->ProjectionSet())
    return false;
  const TQVXCursorRestrictions& restrictions = cursor->Restrictions();
  if (restrictions.RangeStartKey != nullptr || restrictions.RangeEndKey != nullptr ||
      restrictions.DistinctFieldCount != 0 || restrictions.FilterExpression != nullptr ||
      restrictions.ConditionExpression != nullptr || restrictions.FilterRecordCallback != nullptr)
    return false;
  // A temporary index (this cursor's or another's of the same run) lives as long as any cursor on
  // the table: a kept one would carry it on, and later statements would plan around an index that
  // no open of theirs made. The table's own definitions tell: the cursor's are those it took
  // when it opened.
  const TQVXTableData* data = cursor->TableData();
  const TQVXIndexDefs& indexes = data != nullptr && data->IndexManager() != nullptr
                                     ? data->IndexManager()->IndexDefs()
                                     : cursor->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.GetIndexDef(i)->Temporary() == TQVXIndexDef::kTemporaryMark) return false;
  return true;
}

// A table that a join read by key or in the order of one of the table's own indexes is left on
// that index: back in its own order, it stands as a new open leaves it, and the next run takes it
// instead of closing and opening it again. An index the run made for itself (a temporary one)
// goes with the table's last cursor instead, so a table with one is closed as before.
void ReturnToOwnOrder(TQVXTable& table) {
  const TQVXLocalCursor* cursor = table.Cursor();
  if (!table.Active() || table.State() != data::dsBrowse || cursor == nullptr || table.IndexName().empty() ||
      !table.IndexFieldNames().empty())
    return;
  const TQVXIndexDefs& indexes = cursor->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.GetIndexDef(i)->Temporary() == TQVXIndexDef::kTemporaryMark) return;
  table.SetIndexName("");
}

// What the table's rows are now: the generation of its records, which every change, rollback and
// reload moves on.
int64_t RecordsGeneration(const TQVXTable& table) {
  const TQVXLocalCursor* cursor = table.Cursor();
  const TQVXTableData* data = cursor != nullptr ? cursor->TableData() : nullptr;
  return data != nullptr && data->RecordManager() != nullptr ? data->RecordManager()->Generation() : -1;
}

}  // namespace

TQVXLocalSession* TQVXKeptQueryTables::HoldingSession() const {
  TQVXDatabase* database = query_.Database();
  if (database == nullptr || database->Temporary() || database->MultiUser() || !database->KeepConnection())
    return nullptr;
  if (EngineOptionsOf(&database->Hooks()).KeptQueryTables == 0) return nullptr;
  TQVXLocalSession* session = database->EngineSession();
  return session != nullptr && session->IsConnected() ? session : nullptr;
}

bool TQVXKeptQueryTables::MayKeep(const TQVXTableReference& reference) const {
  return reference.DatabaseFile.empty() && !reference.InMemory && !query_.InMemory() &&
         HoldingSession() != nullptr;
}

bool TQVXKeptQueryTables::Matches(const TQVXTable& table, const TQVXTableReference& reference) const {
  // As OpenTableOfDatabase would set the component up for reference.
  return table.Active() && table.Database() == query_.Database() &&
         table.TableName() == reference.TableName && !table.InMemory() &&
         table.DatabaseName() == query_.DatabaseName() && table.SessionName() == query_.SessionName();
}

std::unique_ptr<TQVXTable> TQVXKeptQueryTables::Take(const TQVXTableReference& reference) {
  if (!MayKeep(reference)) return nullptr;
  // The tables are the database component's, for any of its queries.
  int64_t generation = -1;
  TQVXHeldTable held = HoldingSession()->TakeKeptQueryTable(
      query_.Database(), reference.TableName,
      [&](const TQVXTable& table) { return Matches(table, reference); }, generation);
  std::unique_ptr<TQVXTable> table(held.release());
  // A table whose rows changed since its run (rows of its own session, deleted and added again,
  // on other pages) stands on a row that may be gone: an index set for the next run would look
  // for it there. Such a table opens anew, as it would without keeping.
  if (table != nullptr && (generation < 0 || RecordsGeneration(*table) != generation)) return nullptr;
  // The plan text of this run names this run's search of the table, or none.
  if (table != nullptr && table->Cursor() != nullptr) table->Cursor()->NoteSearch(TQVXSearchNote());
  return table;
}

TQVXLocalSession* TQVXKeptQueryTables::HoldTree(const void* tree, std::span<TQVXTable* const> tables,
                                                std::function<void()> let_go) {
  TQVXLocalSession* session = HoldingSession();
  if (session == nullptr || query_.InMemory() || tables.empty()) return nullptr;
  // Each as a kept table: one of the query's own database component, where its session lets it go.
  for (const TQVXTable* table : tables)
    if (table->InMemory() || table->Database() != query_.Database() ||
        table->DatabaseName() != query_.DatabaseName() || table->SessionName() != query_.SessionName())
      return nullptr;
  session->HoldQueryTree(query_.Database(), tree, std::move(let_go));
  return session;
}

void TQVXKeptQueryTables::Keep(std::unique_ptr<TQVXTable> table) noexcept {
  try {
    TQVXLocalSession* session = HoldingSession();
    if (session == nullptr || table == nullptr || table->Database() != query_.Database()) return;
    ReturnToOwnOrder(*table);
    if (!IsPlain(*table)) return;  // the table closes as it goes
    const std::string table_name = table->TableName();
    const int64_t generation = RecordsGeneration(*table);
    session->KeepQueryTable(query_.Database(), table_name, generation,
                            TQVXHeldTable(table.release(), CloseKeptTable),
                            EngineOptionsOf(&query_.Database()->Hooks()).KeptQueryTables);
  } catch (...) {  // a table that cannot be kept closes; the run has its rows already
  }
}

}  // namespace qvx

#include "engine/statements/kept_query_tables.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/statements/sql_command.h"
#include "engine/table/engine_options.h"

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
  return restrictions.RangeStartKey == nullptr && restrictions.RangeEndKey == nullptr &&
         restrictions.DistinctFieldCount == 0 && restrictions.FilterExpression == nullptr &&
         restrictions.ConditionExpression == nullptr && restrictions.FilterRecordCallback == nullptr;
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
  TQVXHeldTable held = HoldingSession()->TakeKeptQueryTable(
      query_.Database(), [&](const TQVXTable& table) { return Matches(table, reference); });
  return std::unique_ptr<TQVXTable>(held.release());
}

TQVXLocalSession* TQVXKeptQueryTables::HoldTree(const void* tree, const TQVXTable& table,
                                                std::function<void()> let_go) {
  TQVXLocalSession* session = HoldingSession();
  // As a kept table: one of the query's own database component, where its session lets it go.
  if (session == nullptr || query_.InMemory() || table.InMemory() || table.Database() != query_.Database() ||
      table.DatabaseName() != query_.DatabaseName() || table.SessionName() != query_.SessionName())
    return nullptr;
  session->HoldQueryTree(query_.Database(), tree, std::move(let_go));
  return session;
}

void TQVXKeptQueryTables::Keep(std::unique_ptr<TQVXTable> table) noexcept {
  try {
    TQVXLocalSession* session = HoldingSession();
    if (session == nullptr || table == nullptr || !IsPlain(*table) || table->Database() != query_.Database())
      return;  // the table closes as it goes
    session->KeepQueryTable(query_.Database(), TQVXHeldTable(table.release(), CloseKeptTable),
                            EngineOptionsOf(&query_.Database()->Hooks()).KeptQueryTables);
  } catch (...) {  // a table that cannot be kept closes; the run has its rows already
  }
}

}  // namespace qvx

// The local cursor's table-level operations: creating, dropping, emptying, renaming, opening
// and closing tables, their definitions and indexes, and the table and record locks.

#include "engine/local/local_cursor.h"

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "engine/memory/temporary_database_data.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/schema/definition_names.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/database_data.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/session.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The table a cursor took up for one operation or an open: closed again on the way out of an
// error, where a close that fails is not reported (the error on its way out is). Close() ends
// work that succeeded with the close, whose error then reaches the caller; Dismiss() keeps the
// table open.
class TTableCloseGuard {
 public:
  explicit TTableCloseGuard(TQVXLocalCursor& cursor) : guard_(CloseTable{&cursor}) {}
  void Close() { guard_.RunNow(); }
  void Dismiss() noexcept { guard_.Dismiss(); }

 private:
  struct CloseTable {
    TQVXLocalCursor* cursor;
    void operator()() const { cursor->CloseTable(); }
  };
  rtl::ScopeGuard<CloseTable> guard_;
};

// A change of a stored table's definitions. It needs the table to itself, also against the
// tables its own session holds open (for INSERT texts and prepared queries): they go first. The
// change stamp of the session's databases moves when the scope ends, however it ends (a change
// that failed half-way may have changed them all the same), so that every cache lets go of what
// it kept. The tables of the TEMP database, where the results of queries live and go with every
// query, do neither.
class TDefinitionChange {
 public:
  explicit TDefinitionChange(TQVXLocalSession& session)
      : stamp_(InTemporaryDatabase(session) ? nullptr : &session.DatabaseList().ChangeStamp()) {
    if (stamp_ != nullptr) session.ReleaseTablesHeldOnDatabase();
  }
  ~TDefinitionChange() {
    if (stamp_ != nullptr) stamp_->Move();
  }
  TDefinitionChange(const TDefinitionChange&) = delete;
  TDefinitionChange& operator=(const TDefinitionChange&) = delete;

  static bool InTemporaryDatabase(const TQVXLocalSession& session) {
    return dynamic_cast<const TQVXTemporaryDatabaseData*>(session.DatabaseData()) != nullptr;
  }

 private:
  TQVXChangeStamp* stamp_;
};

}  // namespace

TQVXLocalCursor::TQVXLocalCursor(TQVXLocalSession& session, TQVXCursorTarget target)
    : TQVXCursor(&session, std::move(target)), session_(&session) {}

TQVXLocalCursor::~TQVXLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A destructor never throws; the table's lock goes with its file at the latest.
  }
}

TQVXDatabaseData& TQVXLocalCursor::Database() {
  TQVXDatabaseData* database = session_->DatabaseData();
  if (database == nullptr) throw EQVXException(20354, "Database is not open");
  return *database;
}

TQVXTableData& TQVXLocalCursor::RequireTable(int32_t error_code, const char* message) const {
  if (table_data_ == nullptr) throw EQVXException(error_code, message);
  return *table_data_;
}

TQVXDiskTableData* TQVXLocalCursor::MultiUserDiskTable() const {
  if (table_data_ == nullptr || !table_data_->IsDiskTable() || !session_->MultiUser()) return nullptr;
  return static_cast<TQVXDiskTableData*>(table_data_);
}

bool TQVXLocalCursor::IsTemporaryTable() const {
  // Asked on every post: a disk table, never a temporary one, is told without walking the types.
  if (table_data_ == nullptr || table_data_->IsDiskTable()) return false;
  return dynamic_cast<const TQVXTemporaryTableData*>(table_data_) != nullptr;
}

// ---- creating, dropping, emptying, renaming ------------------------------------------------

void TQVXLocalCursor::CreateTable(const TQVXFieldDefs& field_defs, const TQVXIndexDefs& index_defs,
                                  const TQVXConstraintDefs& constraint_defs) {
  TDefinitionChange change(*session_);
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  CloseTable();
  if (database.TableExists(TableName())) DeleteTable();
  TQVXTableData& table = database.GetTableData(*this);
  table_data_ = &table;
  TTableCloseGuard close_table(*this);
  table.CreateTable(*this, field_defs, index_defs, constraint_defs);
  close_table.Close();
}

void TQVXLocalCursor::DeleteTable() {
  TDefinitionChange change(*session_);
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(TableName())) throw EQVXException(20132, "Table '%s' not found", {TableName()});
  TQVXTableData& table = database.GetTableData(*this);
  // The session's last auto-increment values of the table's fields go with it.
  if (const TQVXBaseFieldManager* fields = table.FieldManager()) {
    for (int32_t i = 0; i < fields->FieldDefs().GetCount(); ++i)
      session_->DeleteNamedObject(fields->FieldDefs().GetFieldDef(i)->ObjectID());
  }
  // The table data frees itself through its database (a disk table also when it fails after
  // taking its pages): it is not touched again.
  table.DeleteTable(this, false);
  table_data_ = nullptr;
}

void TQVXLocalCursor::DeleteTableGivingName(const std::string& successor_name) {
  TDefinitionChange change(*session_);
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  CloseTable();
  for (const std::string& name : {TableName(), successor_name}) {
    if (!database.TableExists(name)) throw EQVXException(20132, "Table '%s' not found", {name});
  }
  TQVXTableData& table = database.GetTableData(*this);
  TQVXCursor successor_finder(nullptr, TQVXCursorTarget(successor_name));
  TQVXTableData& successor = database.GetTableData(successor_finder);
  if (const TQVXBaseFieldManager* fields = table.FieldManager()) {
    for (int32_t i = 0; i < fields->FieldDefs().GetCount(); ++i)
      session_->DeleteNamedObject(fields->FieldDefs().GetFieldDef(i)->ObjectID());
  }
  if (table.IsDiskTable() && successor.IsDiskTable()) {
    static_cast<TQVXDiskTableData&>(table).DeleteTableGivingName(static_cast<TQVXDiskTableData&>(successor),
                                                                 this);
    table_data_ = nullptr;
    return;
  }
  // The tables of a database in memory do not outlive the process: two steps do.
  const std::string name = TableName();
  table.DeleteTable(this, false);
  table_data_ = nullptr;
  RetargetTable(successor_name);
  RenameTable(name);
}

void TQVXLocalCursor::EmptyTable() {
  // Rows only: the stamp stays, but the table is needed to itself as for a change of definitions.
  if (!TDefinitionChange::InTemporaryDatabase(*session_)) session_->ReleaseTablesHeldOnDatabase();
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(TableName())) throw EQVXException(20133, "Table '%s' not found", {TableName()});
  TQVXTableData& table = database.GetTableData(*this);
  table_data_ = &table;
  TTableCloseGuard close_table(*this);
  table.EmptyTable(this);
  close_table.Close();
}

void TQVXLocalCursor::RenameTable(const std::string& new_name) {
  TDefinitionChange change(*session_);
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  CloseTable();
  if (!database.TableExists(TableName())) throw EQVXException(20134, "Table '%s' not found", {TableName()});
  if (new_name == TableName())
    throw EQVXException(30452, "Cannot rename table '%s' into itself", {TableName()});
  if (!rtl::AnsiSameText(new_name, TableName()) && database.TableExists(new_name))
    throw EQVXException(30451, "Table %s already exists", {new_name});
  TQVXTableData& table = database.GetTableData(*this);
  table_data_ = &table;
  TTableCloseGuard close_table(*this);
  table.RenameTable(new_name, this);
  close_table.Close();
  RetargetTable(new_name);
}

// ---- opening and closing ---------------------------------------------------------------------

void TQVXLocalCursor::RefreshDefinitions() {
  MutableIndexDefs().Assign(table_data_->IndexManager()->IndexDefs());
  constraint_defs_ = table_data_->ConstraintManager()->CursorConstraintDefs();
}

void TQVXLocalCursor::InitFieldDefs() {
  TQVXTableData* table = table_data_ != nullptr ? table_data_ : FindTableOrOpen();
  if (table != nullptr) TakeTableDefinitions(*table);
}

void TQVXLocalCursor::OpenTableWithDefinitions() {
  LetHeldTablesGoForExclusiveOpen();
  // Opening takes the table's definitions itself: a cursor that has none yet has nothing to
  // copy beforehand, only the table to find, so that a missing one is named as such.
  if (table_data_ != nullptr) {
    InitFieldDefs();
    OpenTable();
    return;
  }
  // The table found is opened under the same lock: it is looked up once per open, and no other
  // cursor can give its data back in between.
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  TQVXTableData* table = FindTableOrOpen();
  if (table != nullptr && !IsOpen()) OpenFoundTable(*table);
}

TQVXTableData* TQVXLocalCursor::FindTableOrOpen() {
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  // The definitions come from the table's data, which a disk database makes from the file.
  TQVXTableData* table = database.FindTableData(*this);
  const bool disk = dynamic_cast<TQVXDiskDatabaseData*>(&database) != nullptr;
  if (table == nullptr) {
    // A disk table's data is made only to be opened, and opening finds the table in the file's
    // list anyway: the list is read a second time only when the open fails, to name a missing
    // table as such. Elsewhere the data would be a new, empty table: it is checked first.
    if (!disk && !database.TableExists(TableName()))
      throw EQVXException(10028, "Table not found, table name = %s", {TableName()});
    table = &database.CreateTableData(*this);
  }
  if (table->FieldManager() != nullptr) return table;
  // A disk table's definitions are read while a cursor has it open; opening takes them.
  try {
    OpenTable();
  } catch (const std::exception&) {
    // An open that fails on a table the file does not list names it as missing; any other
    // failure passes unchanged.
    if (disk && !database.TableExists(TableName()))
      throw EQVXException(10028, "Table not found, table name = %s", {TableName()});
    throw;
  }
  return nullptr;
}

void TQVXLocalCursor::TakeTableDefinitions(TQVXTableData& table) {
  // The copy that the table's cursors share: made once, not once per open.
  ShareFieldDefs(table.FieldManager()->CursorFieldDefs());
  table.InitCursorLayout(*this);
  constraint_defs_ = table.ConstraintManager()->CursorConstraintDefs();
}

void TQVXLocalCursor::AttachTable(TQVXTableData& table) {
  table.OpenTable(*this, Options());
  table_data_ = &table;
  First();
  // A cursor opened on its table again holds the definitions it took before, mostly unchanged.
  if (!IndexDefs().SameAs(table.IndexManager()->IndexDefs()))
    MutableIndexDefs().Assign(table.IndexManager()->IndexDefs());
  blob_streams_.clear();
  InitFieldDefs();
  SetFilterBitmap(std::make_unique<TQVXRecordBitmap>(&table));
  // An index chosen before opening is found in the table's definitions now.
  SetIndexByName(IndexName());
}

void TQVXLocalCursor::LetHeldTablesGoForExclusiveOpen() noexcept {
  // A table opened for itself alone finds none that statements of its own session hold open.
  if (Options().Exclusive != 0) session_->ReleaseTablesHeldOnDatabase();
}

void TQVXLocalCursor::OpenTable() {
  if (IsOpen()) return;
  LetHeldTablesGoForExclusiveOpen();
  TQVXDatabaseData& database = Database();
  TQVXDatabaseLock lock(database);
  TQVXTableData* table = database.FindTableData(*this);
  if (table == nullptr) {
    if (dynamic_cast<TQVXDiskDatabaseData*>(&database) == nullptr)
      throw EQVXException(10028, "Table not found, table name = %s", {TableName()});
    table = &database.CreateTableData(*this);
  }
  OpenFoundTable(*table);
}

void TQVXLocalCursor::OpenFoundTable(TQVXTableData& table) {
  rtl::ScopeGuard undo_open([&] {
    // Once attached, closing gives a disk table's data back; before, it is given back here.
    const bool attached = table_data_ != nullptr;
    CloseTable();
    if (!attached && table.IsDiskTable()) static_cast<TQVXDiskTableData&>(table).FreeIfUnused();
  });
  AttachTable(table);
  undo_open.Dismiss();
}

void TQVXLocalCursor::OpenOnTableData(TQVXTableData& table) {
  TQVXTableLock lock(table);
  TTableCloseGuard close_table(*this);
  AttachTable(table);
  close_table.Dismiss();
}

void TQVXLocalCursor::CloseTable() {
  if (table_data_ != nullptr) {
    TQVXTableData& table = *table_data_;
    // The database's lock, not the table's: a disk table's data may be freed inside it.
    TQVXDatabaseServices& database = table.DatabaseData();
    database.Lock();
    struct Release {
      TQVXDatabaseServices& database;
      ~Release() { database.Unlock(); }
    } release{database};
    // Open streams are dropped unstored: closing gives up a change that was not posted, and the
    // record buffer may be gone already. Their owners are told.
    DropBLOBStreams();
    table_data_ = nullptr;
    table.CloseTable(*this);
    if (table.IsDiskTable()) static_cast<TQVXDiskTableData&>(table).FreeIfUnused();
  }
  blob_streams_.clear();
  SetFilterBitmap(nullptr);
  SetFilterExpression(nullptr);
  ShareFieldDefs(nullptr);
  MutableIndexDefs().Clear();
  constraint_defs_.reset();
}

// ---- locks -------------------------------------------------------------------------------------

void TQVXLocalCursor::LockTableData() {
  RequireTable(10260, "Nil pointer occured").Lock();
}

void TQVXLocalCursor::UnlockTableData() {
  RequireTable(10261, "Nil pointer occured").Unlock();
}

bool TQVXLocalCursor::LockTable(TQVXTableLockType kind, int32_t retries, uint32_t delay_ms, bool flag) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  if (!table.IsDiskTable()) return true;
  return static_cast<TQVXDiskTableData&>(table).LockTable(SessionID(), kind, retries, delay_ms, flag);
}

bool TQVXLocalCursor::UnlockTable(TQVXTableLockType kind, bool ignore_missing) {
  TQVXTableData& table = RequireTable(20222, "Pointer is nil");
  if (!table.IsDiskTable()) return true;
  return static_cast<TQVXDiskTableData&>(table).UnlockTable(SessionID(), kind, ignore_missing);
}

bool TQVXLocalCursor::LockCurrentRecord(int32_t retries, uint32_t delay_ms) {
  TQVXDiskTableData* table = MultiUserDiskTable();
  return table == nullptr || table->LockRecord(SessionID(), CurrentRecordID(), retries, delay_ms);
}

void TQVXLocalCursor::UnlockCurrentRecord() {
  if (TQVXDiskTableData* table = MultiUserDiskTable()) table->UnlockRecord(SessionID(), CurrentRecordID());
}

// ---- definitions and indexes -------------------------------------------------------------------

void TQVXLocalCursor::RenameField(const std::string& old_name, const std::string& new_name) {
  TDefinitionChange change(*session_);
  RequireTable(20221, "Pointer is nil").RenameField(old_name, new_name);
}

const TQVXIndexDefs& TQVXLocalCursor::GetIndexDefs() {
  if (table_data_ != nullptr) MutableIndexDefs().Assign(table_data_->IndexManager()->IndexDefs());
  return IndexDefs();
}

void TQVXLocalCursor::AddIndex(TQVXIndexDef& index_def) {
  TDefinitionChange change(*session_);
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  if (IndexDefs().FindIndexDef(index_def.Name()) != nullptr)
    throw EQVXException(20022, "Cannot create index '%s'. Index already exists", {index_def.Name()});
  table.AddIndex(index_def, this);
  RefreshDefinitions();
}

void TQVXLocalCursor::DeleteIndex(const std::string& index_name) {
  TDefinitionChange change(*session_);
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  const TQVXIndexDef* def = IndexDefs().FindIndexDef(index_name);
  if (def == nullptr) throw EQVXException(20021, "Cannot delete index '%s'. Index not found", {index_name});
  table.DeleteIndex(def->ObjectID(), this);
  RefreshDefinitions();
}

void TQVXLocalCursor::DeleteAllIndexes() {
  TDefinitionChange change(*session_);
  RequireTable(20221, "Pointer is nil").DeleteAllIndexes(this);
  RefreshDefinitions();
}

void TQVXLocalCursor::MapVisibleFieldNames(std::vector<std::string>& field_names) const {
  for (std::string& name : field_names) {
    if (FieldDefs().IndexOfName(name) >= 0) continue;
    const int32_t visible = VisibleFieldDefs().IndexOfName(name);
    if (visible < 0) continue;
    const int32_t table_field = VisibleFieldDefs().GetFieldDef(visible)->TableFieldNo();
    if (table_field >= 0 && table_field < FieldDefs().GetCount())
      name = FieldDefs().GetFieldDef(table_field)->Name();
  }
}

void TQVXLocalCursor::CreateTemporaryIndex(std::vector<std::string> field_names,
                                           const std::vector<std::string>& desc_fields,
                                           const std::vector<std::string>& case_insensitive_fields,
                                           bool& created, std::string& index_name) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  MapVisibleFieldNames(field_names);
  // An index made for this cursor goes with the table's last cursor. Where other cursors have the
  // table open, those that sessions hold for later statements would carry it on past this one's
  // use (each order asked for another index, kept up by every change of the rows): they go
  // first, and the caches let go of what they kept, as at a change of a stored table's
  // definitions. The tables of the TEMP database, where results are ordered, are no concern.
  std::optional<TDefinitionChange> change;
  if (table.OpenCursorCount() > 1 && !TDefinitionChange::InTemporaryDatabase(*session_) &&
      table.IndexManager()->FindIndexIDForFields(field_names, desc_fields, case_insensitive_fields,
                                                 SessionID()) == -1)
    change.emplace(*session_);
  table.FindOrCreateTemporaryIndex(*this, field_names, desc_fields, case_insensitive_fields, created,
                                   index_name);
  // Mostly an index of the table serves, found in the definitions the cursor took when it opened.
  if (!IndexDefs().SameAs(table.IndexManager()->IndexDefs()))
    MutableIndexDefs().Assign(table.IndexManager()->IndexDefs());
}

bool TQVXLocalCursor::HasIndexLeadingWith(std::string_view field_name) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  std::string_view name = field_name;
  if (FieldDefs().IndexOfName(name) < 0) {
    const int32_t visible = VisibleFieldDefs().IndexOfName(name);
    const int32_t table_field = visible >= 0 ? VisibleFieldDefs().GetFieldDef(visible)->TableFieldNo() : -1;
    if (table_field >= 0 && table_field < FieldDefs().GetCount())
      name = FieldDefs().GetFieldDef(table_field)->Name();
  }
  TQVXTableLock lock(table);
  const TQVXIndexDefs& indexes = table.IndexManager()->IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef& index = *indexes.GetIndexDef(i);
    if (index.GetColumnCount() > 0 && SameIdentifier(index.GetColumn(0)->FieldName(), name)) return true;
  }
  return false;
}

bool TQVXLocalCursor::HasIndexOnFields(std::vector<std::string> field_names,
                                       const std::vector<std::string>& desc_fields,
                                       const std::vector<std::string>& case_insensitive_fields) {
  TQVXTableData& table = RequireTable(20221, "Pointer is nil");
  MapVisibleFieldNames(field_names);
  return table.HasIndexForFields(*this, field_names, desc_fields, case_insensitive_fields);
}

}  // namespace qvx

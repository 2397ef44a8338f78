// TQVXTable: its table and cursor; the class is in table_component.h. The cursor made on the named
// table, the index chosen by name or field list, the ranges held in its key buffers, the master
// data set it follows, and the last auto-increment value of its engine session.

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/components/database_component.h"
#include "engine/components/database_use.h"
#include "engine/components/definition_conversions.h"
#include "engine/components/engine_globals.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/storage/table_lock_type.h"
#include "platform/data/database_error.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// A shared read lock frames moving to the first row of a new range.
constexpr int32_t kRangeReadLockRetries = 900;
// Passed together with kRangeReadLockRetries to LockTable as the retry count and delay.
constexpr uint32_t kRangeReadLockDelay = 100;

// The trailer of a key buffer, after the record data: modified, exclusive, key field count.
constexpr int32_t kKeyModifiedOffset = 0;
constexpr int32_t kKeyExclusiveOffset = 1;
// The count is an int32 read and written with memcpy, because at this offset after the record data
// it need not be aligned.
constexpr int32_t kKeyFieldCountOffset = 2;

// Returns the raw stored count; SetCursorRange treats 0 as all index fields.
int32_t KeyFieldCount(const uint8_t* key, int32_t data_size) {
  int32_t count;
  std::memcpy(&count, key + data_size + kKeyFieldCountOffset, sizeof(count));
  return count;
}

void SetKeyFieldCount(uint8_t* key, int32_t data_size, int32_t count) {
  std::memcpy(key + data_size + kKeyFieldCountOffset, &count, sizeof(count));
}

// The table's database, which must have its engine session for a cursor to be made.
TQVXDatabase& DatabaseWithSession(TQVXDatabase* database) {
  // A missing database and a database without an engine session fail with the same error.
  if (database == nullptr || database->EngineSession() == nullptr) {
    throw EQVXException(20001, "Error creating table handle");
  }
  return *database;
}

}  // namespace

TQVXTable::TQVXTable(data::TComponent* owner) : TQVXDataSet(owner), master_link_(*this) {
  // Both master callbacks call back into this table, so they must not outlive it.
  master_link_.SetOnMasterChange([this] { MasterChanged(); });
  master_link_.SetOnMasterDisable([this] { MasterDisabled(); });
}

TQVXTable::~TQVXTable() {
  try {
    // Any error from Close is swallowed; the data source is then detached so the master link stops
    // calling back into this table.
    Close();
  } catch (...) {
    // A table that goes away closes as far as it can.
  }
  master_link_.SetDataSource(nullptr);
}

void TQVXTable::SetTableName(const std::string& value) {
  // Setting the same name is allowed even while active. A real change raises a property change,
  // which marks both definition lists stale.
  if (value == table_name_) return;
  CheckInactive();
  table_name_ = value;
  DataEvent(data::dePropertyChange);
}

void TQVXTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TQVXTable::SetTemporary(bool value) {
  CheckInactive();
  temporary_ = value;
  // Turning the flag on also switches the database to "TEMP"; turning it off leaves the database
  // name as it is.
  if (value) SetDatabaseName("TEMP");
}

void TQVXTable::SetMasterSource(data::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source))
    data::DatabaseError("Circular datalinks are not allowed", this);
  master_link_.SetDataSource(source);
}

void TQVXTable::DataEvent(data::TDataEvent event, data::TField* field, int32_t distance) {
  if (event == data::dePropertyChange) {
    // After any property change both definition lists are marked stale, so their next use reloads
    // them.
    IndexDefs().SetUpdated(false);
    FieldDefs().SetUpdated(false);
  }
  TQVXDataSet::DataEvent(event, field, distance);
}

void TQVXTable::CheckTableName() const {
  // An empty name, or one of only spaces and control characters, counts as missing, because all_of
  // is true on an empty range.
  const bool blank = std::all_of(table_name_.begin(), table_name_.end(),
                                 [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (blank) data::DatabaseError("Missing TableName property", this);
}

TQVXCursorTarget TQVXTable::CursorTarget() {
  TQVXDatabase& database = DatabaseWithSession(Database());
  TQVXCursorTarget target(table_name_);
  TQVXCursorOpenOptions& options = target.Options;
  options.Exclusive = exclusive_ ? 1 : 0;
  // Read-only when either the table or its database is read-only.
  options.ReadOnly = ReadOnly() || database.ReadOnly() ? 1 : 0;
  options.InMemory = InMemory() ? 1 : 0;
  options.Temporary = temporary_ ? 1 : 0;
  options.RepairMode = repairing_ ? 1 : 0;
  // An in-memory table never uses temp files. A temporary database follows the table's own flag,
  // and any other database keeps its own setting.
  bool disable_temp_files = database.DisableTempFiles();
  if (InMemory()) {
    disable_temp_files = true;
  } else if (database.Temporary()) {
    disable_temp_files = disable_temp_files_;
  }
  options.DisableTempFiles = disable_temp_files ? 1 : 0;
  return target;
}

std::unique_ptr<TQVXLocalCursor> TQVXTable::MakeCursor(TQVXCursorTarget target) {
  // A table opened for itself alone finds none that statements of its session hold open: the
  // session lets them go when the cursor opens it.
  TQVXLocalSession& session = *DatabaseWithSession(Database()).EngineSession();
  return std::make_unique<TQVXLocalCursor>(session, std::move(target));
}

std::unique_ptr<TQVXLocalCursor> TQVXTable::OpenTableCursor() {
  std::unique_ptr<TQVXLocalCursor> cursor = MakeCursor();
  cursor->OpenTableWithDefinitions();
  // The table takes the cursor's effective read-only option; for example, a read-only database
  // makes the table read-only here.
  SetReadOnly(cursor->Options().ReadOnly != 0);
  return cursor;
}

std::unique_ptr<TQVXLocalCursor> TQVXTable::CreateCursor() {
  CheckTableName();
  IndexDefs().SetUpdated(false);
  const bool shared = SharedCursor() != nullptr;
  std::unique_ptr<TQVXLocalCursor> cursor = shared ? TakeSharedCursor() : OpenTableCursor();
  // A cursor taken over from SharedCursor keeps its definitions unmarked; only a freshly opened
  // one is marked current.
  if (!shared) MarkCursorDefinitionsCurrent();
  // An index chosen by name or fields is looked up among the definitions just below.
  if (!DefinitionsOnDemand() || !index_selector_.empty()) {
    // The index definitions come from the cursor: one just opened copied the table's while
    // opening, a kept one copies them again.
    MutableEngineIndexDefs().Assign(shared ? cursor->GetIndexDefs() : cursor->IndexDefs());
    EngineIndexDefsToAdvIndexDefs(EngineIndexDefs(), CurrentAdvIndexDefs());
    AdvIndexDefsToIndexDefs(CurrentAdvIndexDefs(), IndexDefs());
    AdvIndexDefs().Assign(CurrentAdvIndexDefs(), false);
    IndexDefs().SetUpdated(true);
  }
  // Resolved after the definitions are loaded, so a lookup by fields finds IndexDefs already
  // marked updated and does not reload them.
  const std::string index_name = ResolveIndexName(index_selector_, by_field_names_);
  if (!index_name.empty()) cursor->SetIndexByName(index_name);
  return cursor;
}

void TQVXTable::InitFieldDefs() {
  // With a cursor open the definitions come from it; otherwise a cursor is made only for them and
  // discarded on return.
  if (Cursor() != nullptr) {
    InternalInitFieldDefs();
    return;
  }
  TDatabaseUse use(*this, dufFieldDefs);
  CheckTableName();
  std::unique_ptr<TQVXLocalCursor> cursor = MakeCursor();
  cursor->InitFieldDefs();
  TakeDefinitionsFrom(*cursor);
  FieldDefs().SetUpdated(true);
}

void TQVXTable::UpdateIndexDefs() {
  // Only stale definitions are read again, and the field definitions are brought up to date first.
  if (IndexDefs().Updated()) return;
  TDatabaseUse use(*this, dufIndexDefs);
  FieldDefs().Update();
  std::unique_ptr<TQVXLocalCursor> own;
  TQVXLocalCursor* cursor = Cursor();
  if (cursor == nullptr) {
    CheckTableName();
    // With no cursor open, one is opened for this call alone and closed when `own` goes out of
    // scope.
    own = OpenTableCursor();
    cursor = own.get();
  }
  MutableEngineIndexDefs().Assign(cursor->GetIndexDefs());
  EngineIndexDefsToAdvIndexDefs(EngineIndexDefs(), CurrentAdvIndexDefs());
  AdvIndexDefsToIndexDefs(CurrentAdvIndexDefs(), IndexDefs());
  AdvIndexDefs().Assign(CurrentAdvIndexDefs(), false);
  IndexDefs().SetUpdated(true);
}

std::string TQVXTable::ResolveIndexName(const std::string& selector, bool by_field_names) {
  if (selector.empty()) return {};
  // An index chosen by its name needs no definitions to be found: a data set whose definitions
  // come on demand makes them when they are asked for, not at every change of order.
  if (!by_field_names && DefinitionsOnDemand()) return selector;
  UpdateIndexDefs();
  if (!by_field_names) return selector;
  // Returns the name of the index whose fields match the list.
  return IndexDefs().FindIndexForFields(selector).Name();
}

void TQVXTable::SwitchToIndex(const std::string& index_name) {
  // The current range is dropped before the order changes; SetIndex sets the master range again
  // afterwards.
  ClearCurrentRange();
  UpdateCursorPos();
  Cursor()->SetIndexByName(index_name);
  GetIndexInfo();
}

void TQVXTable::SetIndex(const std::string& selector, bool by_field_names) {
  if (Active()) CheckBrowseMode();
  // The browse-mode check runs even when the selector and mode are unchanged.
  if (selector == index_selector_ && by_field_names == by_field_names_) return;
  if (Active()) {
    const std::string index_name = ResolveIndexName(selector, by_field_names);
    SwitchToIndex(index_name);
    CheckMasterRange();
  }
  // Stored only after the switch, so a failure while resolving or switching keeps the old
  // selector.
  index_selector_ = selector;
  by_field_names_ = by_field_names;
  if (Active()) Resync({});
}

void TQVXTable::AfterOpenCursor() {
  // The master range is set when the cursor opens, without moving to the first row.
  CheckMasterRange();
}

int64_t TQVXTable::GetLastAutoincValue(std::string_view field_name) {
  return GetLastAutoincValue(FieldByName(field_name).Index());
}

int64_t TQVXTable::GetLastAutoincValue(int32_t field_index) {
  CheckActive();
  return Cursor()->GetLastAutoincValue(field_index);
}

bool TQVXTable::Exists() {
  // No database name, or any error on the way, gives false. With no database object, one is opened
  // through the session and closed again by the scope guard.
  if (DatabaseName().empty()) return false;
  try {
    if (Database() != nullptr) return Database()->TableExists(table_name_);
    TQVXSession& session = TQVXEngineGlobals::Current().Sessions().GetSession(SessionName());
    TQVXDatabase& database = session.OpenDatabase(DatabaseName(), Owner());
    auto give_back = rtl::ScopeExit([&] { session.CloseDatabase(database); });
    return database.TableExists(table_name_);
  } catch (...) {  // a table that cannot be reached does not exist for the caller
    return false;
  }
}

// ---- ranges ----

void TQVXTable::SetKeyBuffer(TKeyBufferIndex which, bool clear) {
  if (Cursor() == nullptr) throw EQVXException(10286, "Nil pointer occured");
  CheckBrowseMode();
  uint8_t* key = KeyBuffer(which);
  SetCurrentKeyBuffer(key);
  // The buffer is saved whole into kbSavedKey before any change, so that Cancel can restore it.
  std::memcpy(KeyBuffer(kbSavedKey), key, static_cast<size_t>(Cursor()->KeySize()));
  if (clear) Cursor()->InitKeyBuffer(key);
  SetState(data::dsSetKey);
  // The modified flag in the key's trailer becomes the data set's modified state for this edit.
  SetModified(key[Cursor()->DataSize() + kKeyModifiedOffset] != 0);
  DataEvent(data::deDataSetChange);
}

void TQVXTable::EndKeyEdit(bool commit) {
  if (Cursor() == nullptr) throw EQVXException(10288, "Nil pointer occured");
  uint8_t* key = CurrentKeyBuffer();
  if (commit) {
    // Committing writes the modified flag that SetCursorRange later reads to decide whether this
    // end of the range is set.
    key[Cursor()->DataSize() + kKeyModifiedOffset] = Modified() ? 1 : 0;
  } else {
    std::memcpy(key, KeyBuffer(kbSavedKey), static_cast<size_t>(Cursor()->KeySize()));
  }
  SetState(data::dsBrowse);
  DataEvent(data::deDataSetChange);
}

void TQVXTable::Post() {
  // In set-key state, Post and Cancel end the key edit instead of acting on a record.
  if (State() == data::dsSetKey) {
    EndKeyEdit(true);
    return;
  }
  TQVXDataSet::Post();
}

void TQVXTable::Cancel() {
  if (State() == data::dsSetKey) {
    EndKeyEdit(false);
    return;
  }
  TQVXDataSet::Cancel();
}

bool TQVXTable::SetCursorRange() {
  TQVXLocalCursor* cursor = Cursor();
  if (cursor == nullptr) throw EQVXException(10296, "Nil pointer occured");
  uint8_t* start = KeyBuffer(kbRangeStart);
  uint8_t* end = KeyBuffer(kbRangeEnd);
  uint8_t* current_start = KeyBuffer(kbCurRangeStart);
  uint8_t* current_end = KeyBuffer(kbCurRangeEnd);
  // Padding is cleared in all four buffers so that memcmp compares only meaningful bytes.
  for (uint8_t* buffer : {start, current_start, end, current_end}) cursor->ClearStringPadding(buffer);
  const auto key_size = static_cast<size_t>(cursor->KeySize());
  // An unchanged range returns false, so applying the same range twice does not move back to the
  // first row.
  if (std::memcmp(start, current_start, key_size) == 0 && std::memcmp(end, current_end, key_size) == 0)
    return false;
  std::memcpy(current_start, start, key_size);
  std::memcpy(current_end, end, key_size);
  const int32_t data_size = cursor->DataSize();
  auto count_of = [&](const uint8_t* key) {
    const int32_t count = KeyFieldCount(key, data_size);
    // A stored count of 0 means the key covers every field of the index.
    return count == 0 ? IndexFieldCount() : count;
  };
  // A key nobody set is an open end.
  const bool has_start = current_start[data_size + kKeyModifiedOffset] != 0;
  const bool has_end = current_end[data_size + kKeyModifiedOffset] != 0;
  cursor->SetRange(has_start ? current_start : nullptr, has_end ? current_end : nullptr,
                   count_of(current_start), count_of(current_end),
                   current_start[data_size + kKeyExclusiveOffset] != 0,
                   current_end[data_size + kKeyExclusiveOffset] != 0);
  return true;
}

void TQVXTable::FirstUnderReadLock(bool resync_only) {
  TQVXLocalCursor* cursor = Cursor();
  // The lock may fail after its retries; the move still happens, and only a lock that was taken is
  // released.
  const bool locked = cursor->LockTable(ltRead, kRangeReadLockRetries, kRangeReadLockDelay, false);
  auto unlock = rtl::ScopeExit([&] {
    if (locked) cursor->UnlockTable(ltRead, false);
  });
  if (resync_only) {
    Resync({});
  } else {
    First();
  }
}

void TQVXTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) FirstUnderReadLock(false);
}

void TQVXTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  // ClearCurrentRange reports whether a range was in effect; only then is the position synced
  // again under the read lock.
  if (ClearCurrentRange()) {
    FirstUnderReadLock(true);
  } else {
    Resync({});
  }
}

// ---- master and detail ----

void TQVXTable::SetLinkRanges() {
  TQVXLocalCursor* cursor = Cursor();
  if (cursor == nullptr) throw EQVXException(10299, "Nil pointer occured");
  const std::vector<data::TField*>& master_fields = master_link_.Fields();
  uint8_t* start = KeyBuffer(kbRangeStart);
  const int32_t data_size = cursor->DataSize();
  cursor->InitKeyBuffer(start);
  // The start key is initialised and flagged as set, so that SetCursorRange uses it as a real
  // start.
  start[data_size + kKeyModifiedOffset] = 1;
  uint8_t* saved_key = CurrentKeyBuffer();
  SetCurrentKeyBuffer(start);
  // A temporary dsSetKey state makes the field assignments below write into the start buffer; the
  // scope guard restores both the state and the buffer, even on error.
  const data::TDataSetState saved_state = SetTempState(data::dsSetKey);
  auto restore = rtl::ScopeExit([&] {
    RestoreState(saved_state);
    SetCurrentKeyBuffer(saved_key);
  });
  for (size_t i = 0; i < master_fields.size(); ++i) {
    // More master fields than index fields is an error.
    if (static_cast<int32_t>(i) >= IndexFieldCount()) data::DatabaseError("Field index out of range", this);
    const int32_t field_no = IndexFieldNo(static_cast<int32_t>(i));
    data::TField* field = nullptr;
    for (int32_t f = 0; f < FieldCount(); ++f) {
      if (Fields()[f].FieldNo() == field_no) field = &Fields()[f];
    }
    if (field == nullptr) {
      const std::string name =
          field_no > 0 ? cursor->VisibleFieldDefs().GetFieldDef(field_no - 1)->Name() : "";
      data::DatabaseErrorFmt("Cannot access index field '%s'", {name}, this);
    }
    field->SetAsVariant(master_fields[i]->Value());
  }
  SetKeyFieldCount(start, data_size, static_cast<int32_t>(master_fields.size()));
  // The key count is limited to the master fields, and the end is a copy of the start. For
  // example, with master field CustNo at 42, the range covers rows whose index key starts with 42.
  std::memcpy(KeyBuffer(kbRangeEnd), start, static_cast<size_t>(cursor->KeySize()));
}

void TQVXTable::CheckMasterRange() {
  if (master_link_.Active() && !master_link_.Fields().empty()) {
    SetLinkRanges();
    // Sets the cursor range without moving, which suits opening and index changes.
    SetCursorRange();
  }
}

void TQVXTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges();
  // ApplyRange moves to the first row only when the link range actually changed.
  ApplyRange();
}

void TQVXTable::MasterDisabled() {
  CancelRange();
}

void TQVXTable::DoOnNewRecord() {
  if (master_link_.Active() && !master_link_.Fields().empty()) {
    const std::vector<data::TField*>& master_fields = master_link_.Fields();
    // Copies master values into the matching index fields of the new record. It is bounded by both
    // counts, where SetLinkRanges raises an error instead.
    for (size_t i = 0; i < master_fields.size() && static_cast<int32_t>(i) < IndexFieldCount(); ++i) {
      const int32_t field_no = IndexFieldNo(static_cast<int32_t>(i));
      for (int32_t f = 0; f < FieldCount(); ++f) {
        if (Fields()[f].FieldNo() == field_no) Fields()[f].SetAsVariant(master_fields[i]->Value());
      }
    }
  }
  TQVXDataSet::DoOnNewRecord();
}

}  // namespace qvx

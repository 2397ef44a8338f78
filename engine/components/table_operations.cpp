// The table operations that change a table's schema: delete, rename, empty, rename a field, add
// and delete an index, and the repair pass. Each works through a cursor of its own on the
// engine session of the table's database.

#include <string>
#include <utility>

#include "engine/components/database_component.h"
#include "engine/components/database_use.h"
#include "engine/components/definition_conversions.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_table_data.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/schema/index_defs.h"
#include "engine/storage/table_lock_type.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr int32_t kExclusiveLockRetries = 50;
constexpr uint32_t kExclusiveLockDelay = 100;
constexpr size_t kMaxIndexNameLength = 255;

}  // namespace

std::unique_ptr<TQVXLocalCursor> TQVXTable::OperationCursor() {
  TQVXCursorTarget target = CursorTarget();
  target.Options.ReadOnly = 0;
  // The operation needs the table to itself, also against tables its own session's statements
  // hold open (an exclusive cursor is made so).
  target.Options.Exclusive = 1;
  return MakeCursor(std::move(target));
}

void TQVXTable::RefuseInTransaction(int32_t native_error, const char* operation) const {
  if (Database() != nullptr && Database()->InTransaction()) {
    throw EQVXException(native_error, "Cannot perform '%s' operation on a database in transaction",
                        {operation});
  }
}

void TQVXTable::DeleteTable() {
  if (Active()) Close();
  CheckTableName();
  TDatabaseUse use(*this, dufTableChange);
  std::unique_ptr<TQVXLocalCursor> cursor = OperationCursor();
  RefuseInTransaction(20183, "DeleteTable");
  cursor->DeleteTable();
}

void TQVXTable::DeleteTableGivingName(const std::string& successor_name) {
  CheckInactive();
  CheckTableName();
  TDatabaseUse use(*this, dufTableChange);
  std::unique_ptr<TQVXLocalCursor> cursor = OperationCursor();
  RefuseInTransaction(20183, "DeleteTable");
  cursor->DeleteTableGivingName(successor_name);
  // The name stands for the successor now: its definitions are read at the next open.
  DataEvent(data::dePropertyChange);
}

void TQVXTable::RenameTable(const std::string& new_table_name) {
  CheckInactive();
  CheckTableName();
  TDatabaseUse use(*this, dufTableChange);
  std::unique_ptr<TQVXLocalCursor> cursor = OperationCursor();
  RefuseInTransaction(20181, "RenameTable");
  cursor->RenameTable(new_table_name);
  SetTableName(new_table_name);
}

void TQVXTable::EmptyTable() {
  CheckInactive();
  TDatabaseUse use(*this, dufTableChange);
  std::unique_ptr<TQVXLocalCursor> cursor = OperationCursor();
  cursor->EmptyTable();
}

void TQVXTable::RenameField(const std::string& field_name, const std::string& new_field_name) {
  CheckInactive();
  const bool was_exclusive = Exclusive();
  SetExclusive(true);
  auto restore = rtl::ScopeExit([&] {
    try {
      Close();
    } catch (...) {
      // The rename's own outcome is what the caller hears of.
    }
    exclusive_ = was_exclusive;
  });
  Open();
  RefuseInTransaction(20179, "RenameField");
  Cursor()->RenameField(field_name, new_field_name);
  // The definitions read at the next open show the new name.
  FieldDefs().SetUpdated(false);
}

void TQVXTable::AddIndex(const std::string& name, const std::string& fields, data::TIndexOptions options,
                         const std::string& desc_fields, const std::string& case_ins_fields) {
  FieldDefs().Update();
  TDatabaseUse use(*this, dufIndexDefs);
  std::unique_ptr<TQVXLocalCursor> own;
  TQVXLocalCursor* cursor = Cursor();
  if (cursor != nullptr) {
    CheckBrowseMode();
    UpdateCursorPos();
  } else {
    CheckTableName();
    own = OpenTableCursor();
    cursor = own.get();
  }
  if (name.empty()) throw EQVXException(20046, "Invalid index name '%s'", {std::string()});
  if (fields.empty()) throw EQVXException(20047, "Cannot find index field '%s'", {std::string()});
  RefuseInTransaction(20175, "AddIndex");
  TQVXIndexDef index_def;
  BuildIndexDef(index_def, name.substr(0, kMaxIndexNameLength), fields, options, false, desc_fields,
                case_ins_fields, "", FieldDefs());
  cursor->InitFieldDefs();
  if (!cursor->LockTable(ltExclusive, kExclusiveLockRetries, kExclusiveLockDelay, false)) {
    throw EQVXException(
        20228, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user",
        {TableName()});
  }
  auto unlock = rtl::ScopeExit([&] {
    try {
      cursor->UnlockTable(ltExclusive, true);
    } catch (...) {
      // The lock goes with the table at the latest; adding's own error is the one to report.
    }
  });
  cursor->AddIndex(index_def);
  IndexDefs().SetUpdated(false);
}

void TQVXTable::DeleteIndex(const std::string& name) {
  TDatabaseUse use(*this, dufIndexDefs);
  std::unique_ptr<TQVXLocalCursor> own;
  TQVXLocalCursor* cursor = Cursor();
  if (cursor != nullptr) {
    CheckBrowseMode();
  } else {
    CheckTableName();
    own = OpenTableCursor();
    cursor = own.get();
  }
  RefuseInTransaction(20177, "DeleteIndex");
  cursor->InitFieldDefs();
  cursor->DeleteIndex(name);
  IndexDefs().SetUpdated(false);
}

void TQVXTable::RepairTable() {
  TDatabaseUse use(*this, dufTableRepair);
  repairing_ = true;
  auto clear = rtl::ScopeExit([&] { repairing_ = false; });
  CheckTableName();
  records_before_repair_ = -1;
  std::unique_ptr<TQVXLocalCursor> cursor = OpenTableCursor();
  if (auto* disk_table = dynamic_cast<TQVXDiskTableData*>(cursor->TableData())) {
    records_before_repair_ = disk_table->RecordsBeforeRepair();
  }
  cursor.reset();
}

}  // namespace qvx

// Building a table anew around its rows: importing the structure and rows of any data set, and
// restructuring a table in place (its rows move into a new table of the wanted structure, then
// the old one goes; a stop or an error puts the old one back under its name).

#include <string>

#include "engine/components/copy_log.h"
#include "engine/components/database_component.h"
#include "engine/components/database_use.h"
#include "engine/components/definition_conversions.h"
#include "engine/components/keys_after_rows.h"
#include "engine/components/row_batch.h"
#include "engine/components/sync_left_to_next_commit.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/local/local_cursor.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

bool TQVXTable::ImportTable(data::TDataSet& source, std::string& log,
                            const data::TIndexDefs* source_index_defs) {
  SetFiltered(false);
  const std::string log_on_entry = log;
  CheckInactive();
  IndexDefs().Clear();
  CurrentAdvIndexDefs().Clear();
  FieldDefs().Clear();
  CurrentAdvFieldDefs().Clear();
  if (auto* engine_source = dynamic_cast<TQVXDataSet*>(&source)) {
    CurrentAdvFieldDefs().Assign(engine_source->CurrentAdvFieldDefs());
    CurrentAdvIndexDefs().Assign(engine_source->CurrentAdvIndexDefs(), true);
    // A source showing a projection (a query's result) gives the fields it shows, under their names,
    // so that the rows copied by name find their columns.
    const TQVXLocalCursor* cursor = engine_source->Cursor();
    if (cursor != nullptr && cursor->ProjectionSet()) {
      TQVXAdvFieldDefs shown;
      for (int32_t i = 0; i < cursor->VisibleFieldDefs().GetCount(); ++i) {
        const TQVXFieldDef& visible = *cursor->VisibleFieldDefs().GetFieldDef(i);
        TQVXAdvFieldDef& def = shown.AddFieldDef();
        def.Assign(CurrentAdvFieldDefs().GetItem(visible.TableFieldNo()));
        def.Name = visible.Name();
      }
      CurrentAdvFieldDefs().Assign(shown);
    }
  } else {
    source.FieldDefs().Update();
    for (int32_t i = 0; i < source.FieldDefs().Count(); ++i) {
      const data::TFieldDef& def = source.FieldDefs()[i];
      FieldDefs().Add(def.Name(), def.DataType(), def.Size(), def.Required());
    }
    if (source_index_defs != nullptr) {
      for (int32_t i = 0; i < source_index_defs->Count(); ++i) {
        const data::TIndexDef& def = (*source_index_defs)[i];
        if (def.Fields().empty()) {
          log += "Cannot import index '" + def.Name() + "'. Index type is not supported, index skipped";
          continue;
        }
        data::TIndexDef& added = IndexDefs().Add(def.Name(), def.Fields(), def.Options());
        added.SetDescFields(def.DescFields());
        added.SetCaseInsFields(def.CaseInsFields());
      }
      for (int32_t i = 0; i < IndexDefs().Count(); ++i) {
        if (IndexDefs()[i].Name().empty()) {
          IndexDefs()[i].SetName("idxPrimaryKey");
          break;
        }
      }
    }
  }
  try {
    CreateTable();
  } catch (...) {
    log += "Error importing table. Cannot create table due to error: " + CurrentErrorMessage();
    log += kCopyLogLineBreak;
    return false;
  }
  Open();
  if (Cursor() == nullptr) throw EQVXException(10259, "Nil pointer occured");
  Cursor()->LockTableData();
  auto finish = rtl::ScopeExit([&] {
    try {
      EndLongOperation(after_import_);
    } catch (...) {
      // Closing the dialog cannot change the import's outcome.
    }
    if (Cursor() != nullptr) Cursor()->UnlockTableData();
    try {
      Close();
    } catch (...) {
      // The import's own outcome is what the caller hears of.
    }
  });
  BeginLongOperation(before_import_, "Import Table...");
  std::string copy_log;
  bool continue_work = true;
  {
    TRowBatch batch(Database());
    CopyRecords(
        source, *this, copy_log, continue_work, true, false,
        [this](data::TComponent& sender, int32_t percent, bool& more) {
          ReportProgress(on_import_progress_, sender, percent, more);
        },
        0, 100);
    batch.Commit();
  }
  if (!copy_log.empty()) {
    log += "Error importing table. Cannot copy data due to error: " + copy_log;
    log += kCopyLogLineBreak;
  }
  return log == log_on_entry;
}

bool TQVXTable::RestructureTable(std::string& log) {
  CheckInactive();
  CheckTableName();
  {
    // The table list changes as a rename would change it, and is refused as a rename is, before
    // anything is made: in a transaction, for a table that is not there, and while another data
    // set or process has the table.
    TDatabaseUse use(*this, dufTableChange);
    std::unique_ptr<TQVXLocalCursor> cursor = OperationCursor();
    RefuseInTransaction(20181, "RenameTable");
    if (!Exists()) throw EQVXException(20134, "Table '%s' not found", {TableName()});
    cursor->OpenTable();
    cursor->CloseTable();
  }
  bool continue_work = true;
  // The rows go into a new table under a name of its own; the table keeps its name and its rows
  // until the new one takes both its place and its name in one commit. A stop, an error or a
  // crash before that leaves the table as it was.
  TQVXTable rebuilt;
  rebuilt.SetTableName(MakeRandomName("NEW_" + TableName() + "_"));
  rebuilt.SetInMemory(InMemory());
  if (Temporary()) rebuilt.SetTemporary(true);
  rebuilt.SetDatabaseName(DatabaseName());
  rebuilt.SetSessionName(SessionName());
  rebuilt.CurrentAdvFieldDefs().Assign(AdvFieldDefs());
  rebuilt.CurrentAdvIndexDefs().Assign(AdvIndexDefs(), false);
  try {
    // The new table needs no sync of its own: the commit of its rows, or the one that drops it,
    // follows and syncs before it writes.
    TDatabaseUse use(*this, dufTableChange);
    const TSyncLeftToNextCommit creation(Database());
    rebuilt.CreateTable();
  } catch (const EQVXException& error) {
    log += "Error restructuring table. Cannot create table due to error: " + std::string(error.what());
    log += kCopyLogLineBreak;
    if (error.NativeError() == 20182) {
      throw EQVXException(20180, "Cannot perform '%s' operation on a database in transaction",
                          {"RestructureTable"});
    }
    return false;
  } catch (...) {
    log += "Error restructuring table. Cannot create table due to error: " + CurrentErrorMessage();
    log += kCopyLogLineBreak;
    return false;
  }
  bool replaced = false;
  // Whatever stops the restructure, the new table goes; a failure of that is dropped, since the
  // first error is the one to report.
  auto drop_rebuilt = rtl::ScopeExit([&] {
    if (replaced) return;
    if (rebuilt.Active()) rebuilt.Close();
    rebuilt.DeleteTable();
  });
  rebuilt.Open();
  // Opening this table reads its current definitions again; the wanted ones are kept.
  TQVXAdvFieldDefs wanted_fields;
  wanted_fields.Assign(AdvFieldDefs());
  TQVXAdvIndexDefs wanted_indexes;
  wanted_indexes.Assign(AdvIndexDefs(), false);
  Open();
  AdvFieldDefs().Assign(wanted_fields);
  AdvIndexDefs().Assign(wanted_indexes, false);
  BeginLongOperation(before_restructure_, "Restructure Table...");
  const bool was_filtered = Filtered();
  SetFiltered(false);
  bool copied = false;
  {
    auto finish = rtl::ScopeExit([&] {
      try {
        SetFiltered(was_filtered);
        EndLongOperation(after_restructure_);
        rebuilt.Close();
        Close();
      } catch (...) {
        // The restructure's own outcome is what the caller hears of.
      }
    });
    // The rows' commit needs no sync of its own to be durable: the commit that gives the new
    // table its name, or the one that drops it, comes next and syncs before it writes.
    TRowBatch batch(rebuilt.Database(), TRowBatch::TEnd::SyncedByNextCommit);
    const TRoomForRowsOf room(rebuilt.Database(), *this);
    copied = CopyWithKeysAfterRows(rebuilt, batch, log, [&](std::string& copy_log) {
      return CopyRecords(
          *this, rebuilt, copy_log, continue_work, false, true,
          [this](data::TComponent& sender, int32_t percent, bool& more) {
            ReportProgress(on_restructure_progress_, sender, percent, more);
          },
          0, 99, TQVXCopyTarget::OwnNewTable);
    });
    batch.Commit();
  }
  if (!copied) return false;
  try {
    DeleteTableGivingName(rebuilt.TableName());
  } catch (...) {
    log += "Error restructuring table. Cannot delete table due to error: " + CurrentErrorMessage();
    log += kCopyLogLineBreak;
    return false;
  }
  replaced = true;
  return true;
}

}  // namespace qvx

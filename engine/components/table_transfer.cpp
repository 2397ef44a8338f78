// The table operations that move rows: copying a table into another database (the backup),
// importing the rows and structure of any data set, and restructuring a table in place. Their
// progress goes to the table's events or, without those, to a wait dialog.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "engine/components/copy_log.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/keys_after_rows.h"
#include "engine/components/row_batch.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/disk/disk_database_data.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr const char* kMemoryDatabase = "MEMORY";

// Whether a new table of the database may be created inside the transaction of its rows: a disk
// file that no other process shares, with no transaction open (the copy's batch begins its own).
bool OneCommitForTableAndRows(TQVXDatabase* database) {
  if (database == nullptr || !database->Connected() || database->InTransaction() ||
      database->EngineSession() == nullptr)
    return false;
  const auto* disk = dynamic_cast<const TQVXDiskDatabaseData*>(database->EngineSession()->DatabaseData());
  return disk != nullptr && !disk->MultiUser();
}

// The source table open for a copy, and afterwards as the caller had it: closed, or open on the
// row it stood on.
class TOpenForCopy {
 public:
  explicit TOpenForCopy(TQVXTable& table) : table_(table), was_open_(table.Active()) {
    if (was_open_) {
      bookmark_ = table_.GetBookmark();
      table_.Close();
    }
    rtl::ScopeGuard restore([this] { Restore(); });
    table_.Open();
  }
  ~TOpenForCopy() { Restore(); }
  TOpenForCopy(const TOpenForCopy&) = delete;
  TOpenForCopy& operator=(const TOpenForCopy&) = delete;

 private:
  void Restore() noexcept {
    try {
      if (was_open_) {
        if (!table_.Active()) table_.Open();
        if (!bookmark_.empty()) table_.GotoBookmark(bookmark_);
      } else {
        table_.Close();
      }
    } catch (...) {
      // The copy's own outcome is what the caller hears of.
    }
  }

  TQVXTable& table_;
  bool was_open_;
  data::TBookmark bookmark_;
};

// A copy that stopped short is no copy: a backup stopped in the wait dialog must not pass for a
// complete one.
[[noreturn]] void RaiseIncompleteCopy(const std::string& table_name, std::string log) {
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  throw EQVXException(20199, "Problem occured while copying table '%s': '%s'", {table_name, log});
}

}  // namespace

// ---- the wait-dialog handlers ----

bool TQVXTable::ShowsWaitDialog() const {
  return !(Database() != nullptr && Database()->SilentMode()) && !Temporary();
}

void TQVXTable::BeginLongOperation(const data::TDataSetNotifyEvent& before, const char* caption) {
  if (before) {
    before(*this);
    return;
  }
  if (!ShowsWaitDialog() || Database() == nullptr) return;
  wait_dialog_ = Database()->Dialogs().CreateWaitDialog();
  if (wait_dialog_ == nullptr) return;
  wait_dialog_->SetProgress(0);
  wait_dialog_->ShowWaitDialog(caption);
}

void TQVXTable::ReportProgress(const TQVXProgressEvent& progress, data::TComponent& sender, int32_t percent,
                               bool& continue_work) {
  if (progress) {
    progress(sender, percent, continue_work);
    return;
  }
  if (!ShowsWaitDialog() || wait_dialog_ == nullptr) return;
  wait_dialog_->SetProgress(percent);
  if (Database() != nullptr && wait_dialog_->EventsDue()) Database()->Dialogs().ProcessEvents();
  continue_work = !wait_dialog_->Cancelled();
}

void TQVXTable::EndLongOperation(const data::TDataSetNotifyEvent& after) {
  if (after) {
    after(*this);
    return;
  }
  if (wait_dialog_ == nullptr) return;
  std::unique_ptr<TQVXWaitDialog> dialog = std::move(wait_dialog_);
  dialog->CloseWaitDialog();
}

// ---- copy ----

void TQVXTable::CopyTable(const std::string& new_table_name, const std::string& dest_database_file_name,
                          const std::string& password) {
  std::string log;
  bool continue_work = true;
  if (!CopyTable(new_table_name, log, continue_work, dest_database_file_name, password, false, false, true, 0,
                 100)) {
    RaiseIncompleteCopy(TableName(), std::move(log));
  }
}

void TQVXTable::CopyTable(const std::string& new_table_name, TQVXDatabase& dest_database) {
  std::string log;
  bool continue_work = true;
  const TOpenForCopy open(*this);
  dest_database.Open();
  // The file's name stands for the target in the copy's messages; a database known by its name
  // alone must not read as this table's own (an empty file name).
  const std::string dest_label = dest_database.DatabaseFileName().empty() ? dest_database.DatabaseName()
                                                                          : dest_database.DatabaseFileName();
  if (!CopyTableInto(new_table_name, log, continue_work, dest_label, &dest_database, false, false, true, 0,
                     100)) {
    RaiseIncompleteCopy(TableName(), std::move(log));
  }
}

bool TQVXTable::CopyTable(const std::string& new_table_name, std::string& log, bool& continue_work,
                          const std::string& dest_database_file_name, const std::string& password,
                          bool continue_on_errors, bool overwrite, bool copy_indexes, int32_t progress_from,
                          int32_t progress_to) {
  const TOpenForCopy open(*this);

  // The own file under another spelling is caught before connecting: a second connection of
  // it under another database name would be refused with a less telling message.
  if (!dest_database_file_name.empty() && Database() != nullptr &&
      rtl::AnsiSameText(new_table_name, TableName())) {
    rtl::FileSystem& files = TQVXEngineGlobals::Current().DatabaseList().FileSystem();
    const std::optional<rtl::FileIdentity> dest_identity = files.Identity(dest_database_file_name);
    const std::optional<rtl::FileIdentity> own_identity = files.Identity(Database()->DatabaseFileName());
    if (dest_identity && own_identity && *dest_identity == *own_identity) {
      const std::string text =
          "Cannot copy table '" + dest_database_file_name + "." + new_table_name + "' into it self";
      if (!continue_on_errors) throw EQVXException(30447, text);
      log += text;
      log += kCopyLogLineBreak;
      return false;
    }
  }
  std::unique_ptr<TQVXDatabase> dest_database;
  const bool to_memory = rtl::AnsiSameText(dest_database_file_name, kMemoryDatabase);
  if (!dest_database_file_name.empty() && !to_memory) {
    dest_database = std::make_unique<TQVXDatabase>();
    dest_database->SetDatabaseName(MakeRandomName("TempDb"));
    // The session as its database component names it: a blank name on the table means the
    // default session too, but the file's open object is found under the session's own name, and
    // a target file already open in this session must be joined, not refused as in use.
    dest_database->SetSessionName(Database() != nullptr ? Database()->SessionName() : SessionName());
    dest_database->SetDatabaseFileName(dest_database_file_name);
    dest_database->SetPassword(password);
    if (!continue_on_errors) {
      dest_database->Open();
    } else {
      try {
        dest_database->Open();
      } catch (const EQVXFileError&) {
        throw;  // the disk failed: going on would make a copy without this table
      } catch (...) {
        // A copy that goes on after errors logs this one and tells that the table was not copied.
        const std::string message = CurrentErrorMessage();
        dest_database.reset();
        log += message;
        log += kCopyLogLineBreak;
        return false;
      }
    }
  }
  return CopyTableInto(new_table_name, log, continue_work, dest_database_file_name, dest_database.get(),
                       continue_on_errors, overwrite, copy_indexes, progress_from, progress_to);
}

bool TQVXTable::CopyTableInto(const std::string& new_table_name, std::string& log, bool& continue_work,
                              const std::string& dest_database_file_name, TQVXDatabase* dest_database,
                              bool continue_on_errors, bool overwrite, bool copy_indexes,
                              int32_t progress_from, int32_t progress_to) {
  const bool to_memory = rtl::AnsiSameText(dest_database_file_name, kMemoryDatabase);
  const bool to_own_database = dest_database_file_name.empty();
  const std::string dest_label = to_memory                                  ? std::string(kMemoryDatabase)
                                 : to_own_database && Database() != nullptr ? Database()->DatabaseFileName()
                                                                            : dest_database_file_name;
  auto fail = [&](int32_t native_error, const std::string& text) {
    if (!continue_on_errors) throw EQVXException(native_error, text);
    log += text;
    log += kCopyLogLineBreak;
    return false;
  };

  // A copy onto itself would delete or fill the table it reads: the same file (however it is
  // spelt, the database list shares one object per file) and the same name are refused.
  bool same_database = to_own_database;
  if (to_memory) same_database = InMemory();
  if (dest_database != nullptr && dest_database->EngineSession() != nullptr && Database() != nullptr &&
      Database()->EngineSession() != nullptr) {
    same_database =
        dest_database->EngineSession()->DatabaseData() == Database()->EngineSession()->DatabaseData();
  }
  if (same_database && rtl::AnsiSameText(new_table_name, TableName())) {
    return fail(30447, "Cannot copy table '" + dest_label + "." + new_table_name + "' into it self");
  }

  for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
    if (FindField(FieldDefs()[i].Name()) == nullptr) {
      throw EQVXException(20297, "Cannot copy table \"%s\". Field object for field \"%s\" is not created.",
                          {TableName(), FieldDefs()[i].Name()});
    }
  }

  BeginLongOperation(before_copy_, "Copy Table...");
  auto after = rtl::ScopeExit([&] {
    try {
      EndLongOperation(after_copy_);
    } catch (...) {
      // Closing the dialog cannot change the copy's outcome.
    }
  });

  TQVXTable target;
  // The target finds its database in that database's own session.
  target.SetSessionName(dest_database != nullptr ? dest_database->SessionName() : SessionName());
  if (to_own_database) {
    target.SetDatabaseName(DatabaseName());
    target.SetInMemory(InMemory());
    if (Temporary()) target.SetTemporary(true);
  } else {
    target.SetDatabaseName(to_memory ? std::string(kMemoryDatabase) : dest_database->DatabaseName());
  }
  target.SetTableName(new_table_name);
  target.CurrentAdvFieldDefs().Assign(AdvFieldDefs());
  if (copy_indexes) target.CurrentAdvIndexDefs().Assign(AdvIndexDefs(), true);

  if (target.Exists()) {
    if (overwrite) {
      target.DeleteTable();
    } else {
      return fail(to_memory ? 10515 : 30448,
                  "Table '" + dest_label + "." + new_table_name + "' already exists");
    }
  }
  TQVXDatabase* const rows_database = to_memory ? nullptr : to_own_database ? Database() : dest_database;
  // Made before the table: the growth its creation may need is the one for its rows too.
  const TRoomForRowsOf room(rows_database, *this);
  const TNewPagesFirst new_pages_first(rows_database);
  auto close_target = rtl::ScopeExit([&] {
    try {
      target.Close();
    } catch (...) {
      // The copy's own outcome is what the caller hears of.
    }
  });
  // On a single-user disk file the new table joins the transaction of its rows: one commit makes
  // both durable, and a crash before it leaves no table, never an empty one.
  const bool one_commit = !to_memory && !(to_own_database && (InMemory() || Temporary())) &&
                          OneCommitForTableAndRows(rows_database);
  std::optional<TRowBatch> batch;
  if (one_commit) batch.emplace(rows_database);
  try {
    target.CreateTable(one_commit);
  } catch (const EQVXFileError&) {
    throw;         // the disk failed: going on would make a copy without this table
  } catch (...) {  // the failure is logged or raised as the copy's own error
    return fail(30450, "Create table '" + dest_label + "." + new_table_name + "' error: '" +
                           CurrentErrorMessage() + "'");
  }

  target.Open();
  if (!batch) batch.emplace(target.Database());
  const bool copied = CopyWithKeysAfterRows(target, *batch, log, [&](std::string& copy_log) {
    return CopyRecords(
        *this, target, copy_log, continue_work, continue_on_errors, false,
        [this](data::TComponent& sender, int32_t percent, bool& more) {
          ReportProgress(on_copy_progress_, sender, percent, more);
        },
        progress_from, progress_to, TQVXCopyTarget::OwnNewTable);
  });
  batch->Commit();
  return copied;
}

}  // namespace qvx

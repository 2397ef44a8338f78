// Repairing a database file by copying every table into a fresh file, the copy itself, deleting
// and truncating a file, and the question a connect asks when it finds the file needing repair.
// A repair never writes to the original: the tables are copied out of a copy of it, and the
// original stays, byte for byte, as DatabaseFileName + ".bak" until the next repair; a copy that
// stops or fails leaves it in place under its own name (repair_files.h names the steps).

#include <string>
#include <vector>

#include "engine/components/copy_log.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/repair_files.h"
#include "engine/components/row_batch.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/disk/disk_database_data.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "engine/storage/database_header.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

constexpr const char* kNotClosedQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
constexpr const char* kOldFormatNotice =
    "Database file you are opening is of old format. It will be converted to the current Quovex Database "
    "format "
    "now. It is recommended to make a backup of the database before continuing.";
constexpr const char* kConversionFailure =
    "Cannot convert database to the new format. Please contact KORVEX Onboard Software support with this "
    "issue";

int32_t CountInLog(const std::string& log, size_t from, const char* text) {
  int32_t count = 0;
  for (size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// The rows of each table that reached the repaired file. False when the file itself is not
// sound: a write of it failed (its disk, not the damage being repaired), so it must not take the
// original's place.
bool CountCopiedRecords(TQVXDatabase& target, std::vector<TQVXRepairTableOutcome>& tally) {
  target.SetSilentMode(true);
  target.Open();
  auto close = rtl::ScopeExit([&] { target.Close(); });
  if (target.EngineSession() == nullptr || target.EngineSession()->NeedsRepair()) return false;
  for (TQVXRepairTableOutcome& counted : tally) {
    TQVXTable table;
    table.SetDatabaseName(target.DatabaseName());
    table.SetSessionName(target.SessionName());
    table.SetTableName(counted.TableName);
    try {
      if (!table.Exists()) continue;
      table.Open();
      counted.RecordsCopied = table.RecordCount();
      table.Close();
    } catch (const EQVXFileError&) {
      throw;  // the repaired file cannot be read back: it must not take the original's place
    } catch (const std::exception&) {  // a table that cannot be counted is said to be so
      counted.RecordsCopied = -1;
    }
  }
  return true;
}

rtl::FileSystem& DatabaseFileSystem() {
  return TQVXEngineGlobals::Current().DatabaseList().FileSystem();
}

}  // namespace

void TQVXDatabase::DeleteDatabase() {
  CheckDatabaseNameSet();
  ResolveSession(true);
  CheckClosed();
  DeleteRepairFileQuietly(DatabaseFileSystem(), database_file_name_);
}

void TQVXDatabase::TruncateFile() {
  CheckDatabaseNameSet();
  ResolveSession(true);
  CheckClosed();
  const bool was_exclusive = exclusive_;
  auto restore = rtl::ScopeExit([&] {
    try {
      Close();
    } catch (...) {
      // Truncating's own error is the one to report.
    }
    exclusive_ = was_exclusive;
  });
  Open();
  engine_session_->TruncateDatabaseFile();
}

bool TQVXDatabase::CopyDatabase(const std::string& dest_file_name, std::string& log, bool continue_on_errors,
                                const std::string& password, uint8_t encryption_algorithm, int32_t page_size,
                                int32_t pages_per_extent, int32_t max_connections, const TNotifyEvent& before,
                                const TQVXProgressEvent& progress, const TNotifyEvent& after) {
  return CopyDatabaseCounted(dest_file_name, log, continue_on_errors, password, encryption_algorithm,
                             page_size, pages_per_extent, max_connections, before, progress, after, nullptr);
}

bool TQVXDatabase::CopyDatabaseCounted(const std::string& dest_file_name, std::string& log,
                                       bool continue_on_errors, const std::string& password,
                                       uint8_t encryption_algorithm, int32_t page_size,
                                       int32_t pages_per_extent, int32_t max_connections,
                                       const TNotifyEvent& before, const TQVXProgressEvent& progress,
                                       const TNotifyEvent& after,
                                       std::vector<TQVXRepairTableOutcome>* tally) {
  CheckDatabaseNameSet();
  ResolveSession(true);
  CheckClosed();
  if (before) before(*this);
  log.clear();
  auto target = std::make_unique<TQVXDatabase>();
  target->SetDatabaseFileName(dest_file_name);
  target->SetDatabaseName(MakeRandomName("TempDatabase"));
  target->SetSessionName(session_name_);
  target->SetPassword(password);
  target->SetEncryptionAlgorithm(encryption_algorithm);
  target->SetPageSize(page_size);
  target->SetPagesPerExtent(pages_per_extent);
  target->SetMaxConnections(max_connections);
  const bool was_exclusive = exclusive_;
  const bool was_silent = silent_mode_;
  auto finish = rtl::ScopeExit([&] {
    target.reset();
    exclusive_ = was_exclusive;
    silent_mode_ = was_silent;
    try {
      if (after) after(*this);
    } catch (...) {
      // The copy's own outcome is what the caller hears of.
    }
  });
  try {
    target->CreateDatabase();
    // The file must open; the tables' copies then connect it under names of their own.
    target->Open();
    target->Close();
  } catch (const EQVXFileError&) {
    // The disk of the new file failed (its first writes and syncs are these), not data being
    // copied: as for the tables' copies below, the caller hears of it whatever
    // continue_on_errors asks, with the system's own message.
    throw;
  } catch (...) {
    const std::string text = "Create database error: '" + CurrentErrorMessage() + "'";
    log += text;
    if (continue_on_errors) return false;
    throw EQVXException(30449, text);
  }

  exclusive_ = true;
  silent_mode_ = true;
  Open();
  silent_mode_ = was_silent;
  auto close_source = rtl::ScopeExit([&] {
    try {
      if (engine_session_ != nullptr) engine_session_->SetRepairMode(false);
      Close();
    } catch (...) {
      // The copy's own outcome is what the caller hears of.
    }
  });
  engine_session_->SetRepairMode(true);
  bool continue_work = true;
  std::vector<std::string> names;
  try {
    engine_session_->GetTableNames(names);
  } catch (...) {
    // A partial list would make a copy that lacks tables: nothing is copied.
    log += "Cannot list the tables of the database: " + CurrentErrorMessage() + "\r\n";
    return false;
  }
  const auto count = static_cast<int32_t>(names.size());
  const auto no_dialog = [](data::TDataSet&) {};
  for (int32_t i = 0; i < count; ++i) {
    TQVXTable table;
    table.SetTableName(names[static_cast<size_t>(i)]);
    table.SetDatabaseName(database_name_);
    table.SetSessionName(session_name_);
    TQVXRepairTableOutcome* counted = nullptr;
    if (tally != nullptr) {
      counted = &tally->emplace_back();
      counted->TableName = table.TableName();
    }
    const size_t log_before = log.size();
    auto count_problems = rtl::ScopeExit([&] {
      if (counted == nullptr) return;
      counted->NullFields = CountInLog(log, log_before, kCopiedAsNullText);
      counted->RecordsRefused = CountInLog(log, log_before, kNotImportedText);
    });
    try {
      if (continue_on_errors) {
        table.RepairTable();
        if (counted != nullptr) counted->RecordsBefore = table.RecordsBeforeRepair();
      }
      table.Open();
      table.Close();
      table.SetOnCopyProgress(progress);
      table.SetBeforeCopy(no_dialog);
      table.SetAfterCopy(no_dialog);
      table.CopyTable(table.TableName(), log, continue_work, target->DatabaseFileName(), target->Password(),
                      continue_on_errors, false, true, i * 100 / count, (i + 1) * 100 / count);
    } catch (const EQVXFileError&) {
      // The disk of the repair's own files failed, not the data being repaired: a copy without
      // this table must not take the original's place.
      throw;
    } catch (...) {
      const std::string text =
          "Problem occured while copying table '" + table.TableName() + "': '" + CurrentErrorMessage() + "'";
      log += text;
      if (!continue_on_errors) throw EQVXException(20199, text);
    }
    if (!continue_work) return false;
  }
  engine_session_->SetRepairMode(false);
  Close();
  if (progress) progress(*this, 100, continue_work);
  if (tally != nullptr && !CountCopiedRecords(*target, *tally)) {
    log += "The repaired file could not be written whole; the database was left as it was.";
    log += kCopyLogLineBreak;
    return false;
  }
  target->TruncateFile();
  return continue_on_errors || log.empty();
}

void TQVXDatabase::RepairDatabase(std::string& log) {
  TQVXRepairOutcome outcome;
  RepairDatabase(log, outcome);
}

void TQVXDatabase::RepairDatabase(std::string& log, TQVXRepairOutcome& outcome) {
  outcome = {};
  CheckDatabaseNameSet();
  ResolveSession(true);
  CheckClosed();
  log.clear();
  TRepairFiles files(DatabaseFileSystem(), database_file_name_);
  files.RemoveLeftovers();
  // The original is only read: the tables are copied out of a copy of it, which the repair of a
  // table's record page index may write to, so that the ".bak" is the file as it was.
  files.CopyOriginal();
  TQVXDatabase source;
  source.SetDatabaseFileName(files.SourceCopy());
  source.SetDatabaseName(MakeRandomName("RepairSource"));
  source.SetSessionName(session_name_);
  source.SetPassword(password_);
  source.SetEncryptionAlgorithm(encryption_algorithm_);
  source.SetPageSize(page_size_);
  source.SetPagesPerExtent(pages_per_extent_);
  source.SetMaxConnections(max_connections_);
  source.SetMultiUser(multi_user_);
  source.SetSilentMode(true);
  // The handlers speak of this component, whichever copy the work runs on.
  const TNotifyEvent before = [this](TQVXDatabase&) {
    if (before_repair_) {
      before_repair_(*this);
    } else if (!silent_mode_) {
      wait_dialog_ = Dialogs().CreateWaitDialog();
      if (wait_dialog_ != nullptr) {
        wait_dialog_->SetProgress(0);
        wait_dialog_->ShowWaitDialog("Repairing Database...");
      }
    }
  };
  const TQVXProgressEvent progress = [this](data::TComponent& sender, int32_t percent, bool& continue_work) {
    if (on_repair_progress_) {
      on_repair_progress_(sender, percent, continue_work);
    } else if (!silent_mode_ && wait_dialog_ != nullptr) {
      wait_dialog_->SetProgress(percent);
      if (wait_dialog_->EventsDue()) Dialogs().ProcessEvents();
      continue_work = !wait_dialog_->Cancelled();
    }
  };
  const TNotifyEvent after = [this](TQVXDatabase&) {
    if (after_repair_) {
      after_repair_(*this);
    } else if (wait_dialog_ != nullptr) {
      std::unique_ptr<TQVXWaitDialog> dialog = std::move(wait_dialog_);
      dialog->CloseWaitDialog();
    }
  };
  const bool copied = source.CopyDatabaseCounted(files.WorkFile(), log, true, password_,
                                                 encryption_algorithm_, page_size_, pages_per_extent_,
                                                 max_connections_, before, progress, after, &outcome.Tables);
  if (!copied) {
    if (log.empty()) log = "Unknown error";
    return;
  }
  files.PutRepairedInPlace();
  outcome.Repaired = true;
  outcome.BackupFileName = files.BackupFile();
  std::string kept = RepairOutcomeText(outcome);
  if (!log.empty()) kept += std::string(kCopyLogLineBreak) + log;
  outcome.LogFileName = files.WriteLog(kept);
}

bool TQVXDatabase::ShouldRepair() {
  double version = kDatabaseFormatVersion;
  if (auto* disk = dynamic_cast<TQVXDiskDatabaseData*>(engine_session_->DatabaseData())) {
    if (disk->DiskPageManager() != nullptr) version = disk->DiskPageManager()->GetHeader().Version();
  }
  if (version >= kOldestCleanFormatVersion) {
    bool do_repair = false;
    if (on_need_repair_) {
      on_need_repair_(*this, do_repair);
      return do_repair;
    }
    if (repair_in_progress_) return false;
    return Dialogs().AskYesNo(kNotClosedQuestion);
  }
  if (repair_in_progress_) return false;
  Dialogs().Inform(kOldFormatNotice);
  return true;
}

void TQVXDatabase::AnswerRepair() {
  if (engine_session_ == nullptr || !engine_session_->NeedsRepair() || silent_mode_) return;
  if (!ShouldRepair()) return;
  {
    std::unique_ptr<TQVXLocalSession> session = std::move(owned_engine_session_);
    engine_session_ = nullptr;
    session->SetConnected(false);
  }
  const bool was_repairing = repair_in_progress_;
  repair_in_progress_ = true;
  std::string log;
  TQVXRepairOutcome outcome;
  {
    auto restore = rtl::ScopeExit([&] { repair_in_progress_ = was_repairing; });
    try {
      RepairDatabase(log, outcome);
    } catch (...) {  // whatever stopped the repair, the connect reports it as its own failure
      throw EQVXException(20238, kConversionFailure);
    }
    // A repair that took the file's place says what it did; one that stopped short, why.
    if (outcome.Repaired) {
      Dialogs().Warn(RepairOutcomeText(outcome));
    } else if (!log.empty()) {
      Dialogs().Warn(log);
    }
  }
  ConnectEngineSession();
}

}  // namespace qvx

#pragma once
// TQVXDatabase: the application's handle on one database. It names the database for the data
// sets (DatabaseName, an alias such as "ShipData"), knows the file, the password and the open
// mode, and owns the engine session (TQVXLocalSession) through which all work on the file runs
// while it is connected. It opens the file (asking again for a rejected password), closes it
// together with every data set that uses it, creates new database files and runs transactions.
// Data sets reach it by name through their session component.
//
// The password stays in memory: it is never logged, shown or written anywhere but to the engine.
// Errors of the component's own checks are the data-set layer's EDatabaseError with the
// component's name in front.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/engine_dialogs.h"
#include "engine/components/progress_event.h"
#include "engine/components/repair_outcome.h"
#include "engine/components/result_table_keeper.h"
#include "platform/data/component.h"

namespace qvx {

class TQVXDataSet;
class TQVXEngineDialogs;
struct TQVXEngineHooks;
class TQVXLocalSession;
class TQVXSession;

class TQVXDatabase : public data::TComponent {
 public:
  // Sender, and whether to try again with the Password the handler set.
  using TPasswordEvent = std::function<void(TQVXDatabase&, bool& try_again)>;
  using TNotifyEvent = std::function<void(TQVXDatabase&)>;
  using TNeedRepairEvent = std::function<void(TQVXDatabase&, bool& do_repair)>;

  static constexpr int32_t kDefaultPageSize = 4096;
  static constexpr int32_t kDefaultPagesPerExtent = 8;
  static constexpr int32_t kDefaultMaxConnections = 500;

  // Joins the owner when it is a session component, else the default session.
  explicit TQVXDatabase(data::TComponent* owner = nullptr);
  ~TQVXDatabase() override;

  // "5.12 ": the version always reads with "." whatever the locale.
  static std::string CurrentVersion();

  bool Connected() const { return engine_session_ != nullptr; }
  void SetConnected(bool value) { value ? Open() : Close(); }
  void Open();
  void Close();
  // A new, empty database file with the component's settings; the component stays disconnected.
  void CreateDatabase();
  // The same without making the file durable: for a work file whose owner makes it durable
  // (open, holding its syncs back while it writes, and ending the hold) before any name points
  // at it. A crash before then may leave the file half written.
  void CreateWorkDatabase();
  void StartTransaction();
  void Commit(bool flush);
  void Rollback();
  bool InTransaction() const;

  // Opens the database for the call when it is closed; errors leave the list as far as it got.
  void GetTableNames(std::vector<std::string>& names);
  // Opens the database when it is closed (and leaves it open).
  bool TableExists(const std::string& table_name);

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return database_file_name_; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& value);
  const std::string& Password() const { return password_; }
  void SetPassword(std::string value) { password_ = std::move(value); }
  uint8_t EncryptionAlgorithm() const { return encryption_algorithm_; }
  void SetEncryptionAlgorithm(uint8_t value) { encryption_algorithm_ = value; }
  int32_t PageSize() const { return page_size_; }
  void SetPageSize(int32_t value) { page_size_ = value; }
  int32_t PagesPerExtent() const { return pages_per_extent_; }
  void SetPagesPerExtent(int32_t value) { pages_per_extent_ = value; }
  int32_t MaxConnections() const { return max_connections_; }
  void SetMaxConnections(int32_t value) { max_connections_ = value; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  bool MultiUser() const { return multi_user_; }
  void SetMultiUser(bool value) { multi_user_ = value; }
  bool HandleShared() const { return handle_shared_; }
  void SetHandleShared(bool value) { handle_shared_ = value; }
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool value);
  bool SilentMode() const { return silent_mode_; }
  void SetSilentMode(bool value) { silent_mode_ = value; }
  bool DisableTempFiles() const { return disable_temp_files_; }
  void SetDisableTempFiles(bool value) { disable_temp_files_ = value; }
  bool RepairInProgress() const { return repair_in_progress_; }
  void SetRepairInProgress(bool value) { repair_in_progress_ = value; }
  // Made by a session component for a data set that named no existing component.
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  void SetOnPassword(TPasswordEvent handler) { on_password_ = std::move(handler); }
  void SetOnNeedRepair(TNeedRepairEvent handler) { on_need_repair_ = std::move(handler); }
  void SetBeforeRepair(TNotifyEvent handler) { before_repair_ = std::move(handler); }
  void SetOnRepairProgress(TQVXProgressEvent handler) { on_repair_progress_ = std::move(handler); }
  void SetAfterRepair(TNotifyEvent handler) { after_repair_ = std::move(handler); }

  // Copies every table of the (closed) database into a new file dest_file_name, repairing each
  // first with continue_on_errors. False when a table was not copied whole or the progress
  // handler stopped the copy; the reasons are in log. A failure of the new file's disk (a write,
  // a sync) raises its file error (EQVXFileError) whatever continue_on_errors asks.
  bool CopyDatabase(const std::string& dest_file_name, std::string& log, bool continue_on_errors,
                    const std::string& password, uint8_t encryption_algorithm, int32_t page_size,
                    int32_t pages_per_extent, int32_t max_connections, const TNotifyEvent& before,
                    const TQVXProgressEvent& progress, const TNotifyEvent& after);
  // Copies the database into DatabaseFileName + ".tmp" and, when that succeeds, puts the copy in
  // the file's place; the original stays as DatabaseFileName + ".bak", untouched, and the log
  // beside it as DatabaseFileName + ".log". A stopped or failed copy leaves the file as it was; a
  // failure of the repair's own files raises.
  void RepairDatabase(std::string& log);
  // The same, saying what the repair did table by table.
  void RepairDatabase(std::string& log, TQVXRepairOutcome& outcome);
  // Deletes the (closed) database's file; a failure is ignored.
  void DeleteDatabase();
  // Gives the free trailing pages of the (closed) database's file back.
  void TruncateFile();
  // Holds back the syncs that the commits of the open database's file owe, or ends that with
  // one sync. Only for a file that no name points at before it is complete (a backup written
  // under a work name): a crash meanwhile may leave it half written, and meanwhile commits write
  // their pages only. Ending the hold completes the file: the spare pages at its end go, the rest
  // of the commits reaches it, then the sync. Every connection of the file shares the hold;
  // opening the file anew starts without it.
  void HoldBackSyncs(bool hold);

  TQVXSession* Session() const { return session_; }
  // The result tables that this database's queries left for the next query of the same columns;
  // they go when the database closes.
  TQVXResultTableKeeper& ResultTables() { return result_tables_; }
  // What this database's statements keep for the statements after them beside the result tables,
  // of a kind the layers above define (the answers of correlated subqueries); it goes when the
  // database closes, as the tables it was read from may then change unseen.
  class TStatementKeep {
   public:
    virtual ~TStatementKeep() = default;
  };
  std::unique_ptr<TStatementKeep>& SubqueryAnswers() { return subquery_answers_; }
  // The engine's context and dialogs, reached through the session component.
  const TQVXEngineHooks& Hooks() const;
  TQVXEngineDialogs& Dialogs() const;
  // The engine session while connected, else nullptr.
  TQVXLocalSession* EngineSession() const { return engine_session_; }
  bool BorrowedConnection() const { return borrowed_connection_; }

  // Uses handed out by the session component's OpenDatabase and not given back.
  int32_t UseCount() const { return use_count_; }
  void AddUse() { ++use_count_; }
  void ReleaseUse() {
    if (use_count_ > 0) --use_count_;
  }

  // The data sets registered while they use this database.
  void AddDataSet(TQVXDataSet& data_set);
  void RemoveDataSet(TQVXDataSet& data_set);
  int32_t DataSetCount() const { return static_cast<int32_t>(data_sets_.size()); }
  TQVXDataSet& DataSets(int32_t index) const { return *data_sets_.at(static_cast<size_t>(index)); }
  // Disconnects every registered data set, queries first.
  void CloseDataSets();

  // "Database name missing", unless temporary.
  void CheckDatabaseNameSet() const;
  // "Cannot perform this operation on a closed database".
  void CheckOpen() const;
  // "Cannot perform this operation on an open database".
  void CheckClosed() const;
  void CheckClosedForChange() const { CheckClosed(); }
  // Another component of the session with that name: "Duplicate database name '%s'", unless
  // both share their handle; an idle temporary one gives way and is freed.
  void CheckDatabaseName(const std::string& name);
  // Moves to the session component named SessionName; with activate a name without a session
  // raises "Invalid session name '%s'" and the session is activated.
  void ResolveSession(bool activate);
  // OnPassword when assigned; else nothing when silent; else the password dialog.
  bool AskPassword();

 protected:
  void Notification(data::TComponent* component, data::TOperation operation) override;

 private:
  friend class TQVXSession;

  std::unique_ptr<TQVXLocalSession> MakeEngineSession() const;
  void WriteNewDatabase(bool durable);
  // CopyDatabase that also counts, table by table, what it copied (when tally is given).
  bool CopyDatabaseCounted(const std::string& dest_file_name, std::string& log, bool continue_on_errors,
                           const std::string& password, uint8_t encryption_algorithm, int32_t page_size,
                           int32_t pages_per_extent, int32_t max_connections, const TNotifyEvent& before,
                           const TQVXProgressEvent& progress, const TNotifyEvent& after,
                           std::vector<TQVXRepairTableOutcome>* tally);
  // After a connect that found the file needing repair: asks (or informs) and repairs.
  void AnswerRepair();
  bool ShouldRepair();
  void ConnectEngineSession();
  // "Database file '%s' does not exist" for a disk database whose file is not there.
  void RaiseIfFileMissing();
  void AttachToSession(TQVXSession& session);
  void DetachFromSession();

  std::vector<TQVXDataSet*> data_sets_;
  TQVXResultTableKeeper result_tables_{[this] { return engine_session_; }};
  std::unique_ptr<TStatementKeep> subquery_answers_;
  bool keep_connection_ = true;
  bool temporary_ = false;
  bool borrowed_connection_ = false;
  bool handle_shared_ = false;
  bool read_only_ = false;
  bool exclusive_ = false;
  int32_t use_count_ = 0;
  // Owned unless borrowed from another component (HandleShared).
  std::unique_ptr<TQVXLocalSession> owned_engine_session_;
  TQVXLocalSession* engine_session_ = nullptr;
  TQVXSession* session_ = nullptr;
  std::string session_name_;
  std::string database_name_;
  std::string database_file_name_;
  std::string password_;
  uint8_t encryption_algorithm_ = 0;
  int32_t page_size_ = kDefaultPageSize;
  int32_t pages_per_extent_ = kDefaultPagesPerExtent;
  bool repair_in_progress_ = false;
  bool silent_mode_ = false;
  bool multi_user_ = false;
  int32_t max_connections_ = kDefaultMaxConnections;
  bool disable_temp_files_ = false;
  TPasswordEvent on_password_;
  TNeedRepairEvent on_need_repair_;
  TNotifyEvent before_repair_, after_repair_;
  TQVXProgressEvent on_repair_progress_;
  std::unique_ptr<TQVXWaitDialog> wait_dialog_;
};

}  // namespace qvx

#include "engine/local/local_session.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/local/database_data_list.h"
#include "engine/table/database_data.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

[[noreturn]] void RaiseNotOpen() {
  throw EQVXException(20354, "Database is not open");
}

void RequireTransaction(const TQVXBaseSession& session) {
  if (!session.InTransaction())
    throw EQVXException(20229, "Database is not in transaction. Cannot perform operation");
}

}  // namespace

TQVXLocalSession::TQVXLocalSession(TQVXDatabaseDataList& list) : list_(&list) {}

TQVXLocalSession::~TQVXLocalSession() {
  ReleaseHeldTables();
  try {
    SetConnected(false);
  } catch (...) {
    // A destructor never throws; the file is closed by its last session all the same.
  }
}

TQVXDatabaseData& TQVXLocalSession::RequireConnected() const {
  if (database_data_ == nullptr) RaiseNotOpen();
  return *database_data_;
}

TQVXDiskDatabaseData* TQVXLocalSession::DiskDatabase() const {
  return dynamic_cast<TQVXDiskDatabaseData*>(database_data_);
}

TQVXDiskDatabaseData& TQVXLocalSession::CreateDiskDatabaseData() {
  TQVXDiskDatabaseData& data = list_->CreateDiskDatabaseData(*this);
  SetUpDiskDatabaseData(data);
  return data;
}

void TQVXLocalSession::SetUpDiskDatabaseData(TQVXDiskDatabaseData& data) const {
  data.SetConnectionLimit(MaxConnections());
  data.GetPassword() = password_;
  data.SetPageSize(static_cast<uint16_t>(page_size_));
  data.SetPagesPerExtent(static_cast<uint16_t>(pages_per_extent_));
}

void TQVXLocalSession::SetConnected(bool value) {
  if (value == IsConnected()) return;
  // The list's lock first: a database's lock is only ever taken inside it.
  TQVXDatabaseDataListLock lock(*list_);
  if (value) {
    Connect();
  } else {
    Disconnect();
  }
}

void TQVXLocalSession::Connect() {
  // A new disk database object is set up from this session; a file open under another session
  // name is refused.
  bool created = false;
  TQVXDatabaseData* data = &list_->FindOrCreate(*this, created);
  if (created) SetUpDiskDatabaseData(static_cast<TQVXDiskDatabaseData&>(*data));
  // The database data names the session after itself; the session keeps its own alias.
  const std::string database_name = DatabaseName();
  rtl::ScopeGuard undo_connect([&] {
    SetDatabaseName(database_name);
    list_->FreeIfUnused(*data);
  });
  data->ConnectSession(*this);
  undo_connect.Dismiss();
  SetDatabaseName(database_name);
  database_data_ = data;
  SetReadOnly(ReadOnly() || data->ReadOnly());
  TQVXDiskDatabaseData* disk = DiskDatabase();
  if (disk == nullptr) return;
  // Every later session must give the password the file was opened with; the first one was
  // checked against the file itself.
  if (disk->IsEncrypted() && !disk->GetPassword().Password.empty() &&
      password_.Password != disk->GetPassword().Password) {
    throw EQVXException(20298, "Database password is invalid.");
  }
  password_ = disk->GetPassword();
  page_size_ = disk->PageSize();
  pages_per_extent_ = disk->PagesPerExtent();
  SetMaxConnections(disk->ConnectionLimit());
}

void TQVXLocalSession::Disconnect() {
  ReleaseHeldTables();
  TQVXDatabaseData* data = database_data_;
  database_data_ = nullptr;
  rtl::ScopeGuard let_go([&] {
    list_->FreeIfUnused(*data);
    SetSessionID(-1);
  });
  data->DisconnectSession(*this);
  let_go.RunNow();
}

bool TQVXLocalSession::GetRepairMode() const {
  const TQVXDiskDatabaseData* disk = DiskDatabase();
  return disk != nullptr && disk->GetFreeSpaceFlag();
}

void TQVXLocalSession::SetRepairMode(bool value) {
  if (TQVXDiskDatabaseData* disk = DiskDatabase()) disk->SetFreeSpaceFlag(value);
}

void TQVXLocalSession::CreateDatabase() {
  WriteNewDatabase(true);
}

void TQVXLocalSession::CreateWorkDatabase() {
  WriteNewDatabase(false);
}

void TQVXLocalSession::WriteNewDatabase(bool durable) {
  TQVXDatabaseDataListLock lock(*list_);
  if (list_->Find(*this) != nullptr)
    throw EQVXException(20092, "Cannot create database. Database is already open");
  TQVXDiskDatabaseData& data = CreateDiskDatabaseData();
  rtl::ScopeGuard free_data([&] { list_->FreeIfUnused(data); });
  if (durable) {
    data.CreateDatabase();
  } else {
    data.CreateWorkDatabase();
  }
  free_data.RunNow();
}

void TQVXLocalSession::GetTableNames(std::vector<std::string>& names) {
  RequireConnected().GetTableNames(names);
}

bool TQVXLocalSession::TableExists(const std::string& table_name) {
  return RequireConnected().TableExists(table_name);
}

TQVXHeldTable TQVXLocalSession::TakeHeldInsertTarget(const std::function<bool(const TQVXTable&)>& matches) {
  if (!held_insert_targets_stamp_.StillCurrent(&list_->ChangeStamp())) ReleaseHeldInsertTargets();
  auto it = std::find_if(held_insert_targets_.begin(), held_insert_targets_.end(),
                         [&](const TQVXHeldTable& table) { return matches(*table); });
  if (it == held_insert_targets_.end()) return {nullptr, nullptr};
  TQVXHeldTable found = std::move(*it);
  held_insert_targets_.erase(it);
  return found;
}

void TQVXLocalSession::HoldInsertTarget(TQVXHeldTable table, size_t max_tables) {
  if (!held_insert_targets_stamp_.StillCurrent(&list_->ChangeStamp())) ReleaseHeldInsertTargets();
  if (!InTransaction() || !IsConnected() || max_tables == 0) return;
  held_insert_targets_.insert(held_insert_targets_.begin(), std::move(table));
  // Moved out first, as in ReleaseHeldInsertTargets.
  while (held_insert_targets_.size() > max_tables) {
    TQVXHeldTable oldest = std::move(held_insert_targets_.back());
    held_insert_targets_.pop_back();
  }
}

void TQVXLocalSession::ReleaseHeldInsertTargets() noexcept {
  // Moved out first: letting a table go closes it, which must not find it still held.
  std::vector<TQVXHeldTable> tables = std::move(held_insert_targets_);
  held_insert_targets_.clear();
  tables.clear();
}

TQVXHeldTable TQVXLocalSession::TakeKeptQueryTable(const void* owner, std::string_view table_name,
                                                   const std::function<bool(const TQVXTable&)>& matches,
                                                   int64_t& mark) {
  if (!kept_query_tables_stamp_.StillCurrent(&list_->ChangeStamp())) ReleaseKeptQueryTables(nullptr);
  const auto found_tables =
      kept_query_tables_.find(TKeptQueryTableKey{owner, std::hash<std::string_view>()(table_name)});
  if (found_tables == kept_query_tables_.end()) return {nullptr, nullptr};
  std::vector<TKeptQueryTable>& tables = found_tables->second;
  // The most recent match, searched from the end where it was added.
  const auto it = std::find_if(tables.rbegin(), tables.rend(),
                               [&](const TKeptQueryTable& kept) { return matches(*kept.Table); });
  if (it == tables.rend()) return {nullptr, nullptr};
  TQVXHeldTable found = std::move(it->Table);
  mark = it->Mark;
  tables.erase(std::next(it).base());
  --kept_query_table_count_;
  return found;
}

void TQVXLocalSession::KeepQueryTable(const void* owner, std::string_view table_name, int64_t mark,
                                      TQVXHeldTable table, size_t max_tables) {
  if (!kept_query_tables_stamp_.StillCurrent(&list_->ChangeStamp())) ReleaseKeptQueryTables(nullptr);
  if (!IsConnected() || max_tables == 0) return;
  const TKeptQueryTableKey key{owner, std::hash<std::string_view>()(table_name)};
  auto tables = kept_query_tables_.find(key);
  if (tables == kept_query_tables_.end()) {
    if (kept_query_tables_.size() >= max_tables)
      std::erase_if(kept_query_tables_, [](const auto& kept) { return kept.second.empty(); });
    tables = kept_query_tables_.try_emplace(key).first;
  }
  tables->second.push_back(TKeptQueryTable{++kept_query_table_keeps_, mark, std::move(table)});
  ++kept_query_table_count_;
  // Past the bound the oldest closes: the first of some table's. Moved out first, as in
  // ReleaseHeldInsertTargets.
  while (kept_query_table_count_ > max_tables) {
    std::vector<TKeptQueryTable>* oldest = nullptr;
    for (auto& [kept_key, kept] : kept_query_tables_)
      if (!kept.empty() && (oldest == nullptr || kept.front().KeptAs < oldest->front().KeptAs))
        oldest = &kept;
    TQVXHeldTable gone = std::move(oldest->front().Table);
    oldest->erase(oldest->begin());
    --kept_query_table_count_;
  }
}

void TQVXLocalSession::HoldQueryTree(const void* owner, const void* tree, std::function<void()> let_go) {
  ForgetQueryTree(tree);
  kept_query_trees_.push_back(TKeptQueryTree{owner, tree, std::move(let_go)});
}

void TQVXLocalSession::ForgetQueryTree(const void* tree) noexcept {
  std::erase_if(kept_query_trees_, [tree](const TKeptQueryTree& kept) { return kept.Tree == tree; });
}

void TQVXLocalSession::ReleaseKeptQueryTables(const void* owner) noexcept {
  // The trees first: the tables they close may come here to be kept, and go below. Each leaves
  // the list before it is let go, for letting go may forget another.
  for (;;) {
    const auto gone =
        std::find_if(kept_query_trees_.begin(), kept_query_trees_.end(),
                     [owner](const TKeptQueryTree& kept) { return owner == nullptr || kept.Owner == owner; });
    if (gone == kept_query_trees_.end()) break;
    const std::function<void()> let_go = std::move(gone->LetGo);
    kept_query_trees_.erase(gone);
    let_go();
  }
  // nullptr: every owner's. Each table's list leaves the map before its tables close (as in
  // ReleaseHeldInsertTargets): a table that closes may come back here, so the map is searched
  // anew for the next one.
  for (;;) {
    const auto gone =
        std::find_if(kept_query_tables_.begin(), kept_query_tables_.end(),
                     [owner](const auto& kept) { return owner == nullptr || kept.first.Owner == owner; });
    if (gone == kept_query_tables_.end()) break;
    const std::vector<TKeptQueryTable> tables = std::move(gone->second);
    kept_query_tables_.erase(gone);
    kept_query_table_count_ -= tables.size();
  }
}

void TQVXLocalSession::ReleaseHeldTables() noexcept {
  ReleaseHeldInsertTargets();
  ReleaseKeptQueryTables(nullptr);
}

void TQVXLocalSession::ReleaseTablesHeldOnDatabase() noexcept {
  ReleaseHeldTables();
  if (database_data_ == nullptr) return;
  for (TQVXBaseSession* other : database_data_->Sessions()) {
    auto* local = dynamic_cast<TQVXLocalSession*>(other);
    if (local != nullptr && local != this) local->ReleaseKeptQueryTables(nullptr);
  }
}

void TQVXLocalSession::Commit(bool flush) {
  RequireTransaction(*this);
  // The tables held open close before the commit, as a statement closes its own before it.
  ReleaseHeldInsertTargets();
  // A commit that fails ends the transaction all the same: the database has put back what the
  // commit wrote, and the rollback drops the session's changes. The commit's error is the one
  // reported.
  rtl::ScopeGuard roll_back([this] { Rollback(); });
  RequireConnected().Commit(SessionID(), flush);
  roll_back.Dismiss();
  SetInTransaction(false);
}

void TQVXLocalSession::Rollback() {
  RequireTransaction(*this);
  ReleaseHeldInsertTargets();
  // The session's changes are dropped in memory before any page goes back to the file: a
  // rollback that meets a failing disk still ends the transaction.
  rtl::ScopeExit end_transaction([this] { SetInTransaction(false); });
  RequireConnected().Rollback(SessionID());
}

void TQVXLocalSession::FlushBuffers() {
  RequireConnected().FlushBuffers();
}

void TQVXLocalSession::HoldBackSyncs(bool hold) {
  RequireConnected().HoldBackSyncs(hold);
}

void TQVXLocalSession::TruncateDatabaseFile() {
  if (TQVXDiskDatabaseData* disk = DiskDatabase()) disk->TruncateFile();
}

void TQVXLocalSession::RecoverDatabasePageCount() {
  if (TQVXDiskDatabaseData* disk = DiskDatabase()) disk->RecoverPageCount();
}

}  // namespace qvx

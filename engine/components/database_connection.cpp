// TQVXDatabase (declared in database_component.h): its session, its names and settings, and
// connecting and disconnecting its engine session. Kept apart from the header's name for the
// same reason as session_management.cpp.

#include <algorithm>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/password_dialog.h"
#include "engine/components/session_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/database_data_list.h"
#include "engine/local/local_session.h"
#include "platform/data/database_error.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The engine's refusal of a password the file was not encrypted with.
constexpr int32_t kWrongPasswordError = 30445;

TQVXSessionList& Sessions() {
  return TQVXEngineGlobals::Current().Sessions();
}

}  // namespace

TQVXDatabase::TQVXDatabase(data::TComponent* owner) : data::TComponent(owner) {
  TQVXSession* session = dynamic_cast<TQVXSession*>(owner);
  if (session == nullptr) session = &DefaultSession();
  session_name_ = session->SessionName();
  AttachToSession(*session);
}

TQVXDatabase::~TQVXDatabase() {
  BeginDestroy();
  try {
    Close();
  } catch (...) {
    // A database that goes away cannot report a failing disconnect; the engine session is freed
    // below whatever happened.
  }
  result_tables_.Clear();
  subquery_answers_.reset();
  owned_engine_session_.reset();
  engine_session_ = nullptr;
  DetachFromSession();
}

const TQVXEngineHooks& TQVXDatabase::Hooks() const {
  return session_ != nullptr ? session_->Hooks() : TQVXEngineGlobals::Current().Hooks();
}

TQVXEngineDialogs& TQVXDatabase::Dialogs() const {
  return session_ != nullptr ? session_->Dialogs() : TQVXEngineGlobals::Current().Dialogs();
}

std::string TQVXDatabase::CurrentVersion() {
  return "5.12 ";
}

void TQVXDatabase::AttachToSession(TQVXSession& session) {
  session_ = &session;
  FreeNotification(&session);
  session.AddDatabase(*this);
}

void TQVXDatabase::DetachFromSession() {
  if (session_ == nullptr) return;
  TQVXSession* session = session_;
  session_ = nullptr;
  RemoveFreeNotification(session);
  session->RemoveDatabase(*this);
}

void TQVXDatabase::Notification(data::TComponent* component, data::TOperation operation) {
  data::TComponent::Notification(component, operation);
  if (operation == data::opRemove && component == session_ && session_ != nullptr) {
    TQVXSession* session = session_;
    try {
      Close();
    } catch (...) {
      // The session goes away; its databases close as far as they can.
    }
    session_ = nullptr;
    session->RemoveDatabase(*this);
    if (!Destroying() && !session->IsDefault() && TQVXEngineGlobals::Started()) {
      session_name_.clear();
      AttachToSession(DefaultSession());
    }
  }
}

void TQVXDatabase::SetDatabaseName(const std::string& value) {
  if (value == database_name_) return;
  CheckClosedForChange();
  CheckDatabaseName(value);
  database_name_ = value;
}

void TQVXDatabase::SetDatabaseFileName(const std::string& value) {
  if (value == database_file_name_) return;
  Close();
  database_file_name_ = value;
}

void TQVXDatabase::SetSessionName(const std::string& value) {
  CheckClosedForChange();
  if (value == session_name_) return;
  session_name_ = value;
  if (!Destroying()) ResolveSession(false);
}

void TQVXDatabase::SetKeepConnection(bool value) {
  if (value == keep_connection_) return;
  // The tables that queries keep open for their next runs would keep the database connected;
  // they go while it still keeps its connection, so that their going closes nothing under them.
  if (!value && engine_session_ != nullptr) engine_session_->ReleaseKeptQueryTables(this);
  keep_connection_ = value;
  if (!value && use_count_ == 0) Close();
}

void TQVXDatabase::CheckDatabaseNameSet() const {
  if (database_name_.empty() && !temporary_) data::DatabaseError("Database name missing", this);
}

void TQVXDatabase::CheckOpen() const {
  if (!Connected()) data::DatabaseError("Cannot perform this operation on a closed database", this);
}

void TQVXDatabase::HoldBackSyncs(bool hold) {
  CheckOpen();
  engine_session_->HoldBackSyncs(hold);
}

void TQVXDatabase::CheckClosed() const {
  if (Connected()) data::DatabaseError("Cannot perform this operation on an open database", this);
}

void TQVXDatabase::CheckDatabaseName(const std::string& name) {
  if (name.empty() || session_ == nullptr) return;
  TQVXSession& session = *session_;
  session.LockSession();
  auto unlock = rtl::ScopeExit([&] { session.UnlockSession(); });
  TQVXDatabase* other = session.FindDatabase(name);
  if (other == nullptr || other == this || (other->HandleShared() && handle_shared_)) return;
  if (!other->Temporary() || other->UseCount() > 0) {
    data::DatabaseErrorFmt("Duplicate database name '%s'", {name}, this);
  }
  session.FreeTemporaryDatabase(*other);
}

void TQVXDatabase::ResolveSession(bool activate) {
  TQVXSession* found =
      activate ? &Sessions().GetSession(session_name_) : Sessions().FindSession(session_name_);
  if (found != nullptr && found != session_) {
    DetachFromSession();
    AttachToSession(*found);
    rtl::ScopeGuard forget_name([&] { database_name_.clear(); });
    CheckDatabaseName(database_name_);
    forget_name.Dismiss();
  }
  if (activate && session_ != nullptr) session_->SetActive(true);
}

std::unique_ptr<TQVXLocalSession> TQVXDatabase::MakeEngineSession() const {
  auto session = std::make_unique<TQVXLocalSession>(TQVXEngineGlobals::Current().DatabaseList());
  session->SetDatabaseName(database_name_);
  session->SetDatabaseFileName(database_file_name_);
  session->GetPassword().Password = password_;
  session->GetPassword().EncryptionAlgorithm = encryption_algorithm_;
  session->SetPageSize(page_size_);
  session->SetPagesPerExtent(pages_per_extent_);
  session->SetMaxConnections(max_connections_);
  session->SetReadOnly(read_only_);
  session->SetExclusive(exclusive_);
  session->SetMultiUser(multi_user_);
  session->SetSessionName(session_name_);
  session->SetEngineHooks(&Hooks());
  return session;
}

void TQVXDatabase::ConnectEngineSession() {
  for (;;) {
    std::unique_ptr<TQVXLocalSession> session = MakeEngineSession();
    try {
      TQVXConnectUndo undo_connect(*session);
      session->SetConnected(true);
      undo_connect.Dismiss();
    } catch (const EQVXException& error) {
      // A wrong password is asked for again, with a session made anew.
      session.reset();
      if (error.NativeError() == kWrongPasswordError && AskPassword()) continue;
      // A file that is not there fails at its open: that is told as its absence.
      RaiseIfFileMissing();
      throw;
    }
    owned_engine_session_ = std::move(session);
    engine_session_ = owned_engine_session_.get();
    borrowed_connection_ = false;
    return;
  }
}

void TQVXDatabase::RaiseIfFileMissing() {
  if (!temporary_ &&
      !TQVXEngineGlobals::Current().DatabaseList().FileSystem().FileExists(database_file_name_)) {
    data::DatabaseErrorFmt("Database file '%s' does not exist", {database_file_name_}, this);
  }
}

void TQVXDatabase::Open() {
  if (engine_session_ != nullptr) return;
  CheckDatabaseNameSet();
  ResolveSession(true);
  if (handle_shared_) {
    if (TQVXLocalSession* shared = session_->FindSharedEngineSession(database_name_)) {
      engine_session_ = shared;
      borrowed_connection_ = true;
      return;
    }
  }
  TQVXSession& session = *session_;
  session.LockSession();
  auto unlock = rtl::ScopeExit([&] { session.UnlockSession(); });
  // The file's open tells whether it is there. Only where a database of this process may have
  // the file open already, so that the connect opens nothing, is the file looked for first.
  if (TQVXEngineGlobals::Current().DatabaseList().HasDiskDatabases()) RaiseIfFileMissing();
  ConnectEngineSession();
  AnswerRepair();
  read_only_ = engine_session_->ReadOnly();
  encryption_algorithm_ = engine_session_->GetPassword().EncryptionAlgorithm;
  page_size_ = engine_session_->PageSize();
  pages_per_extent_ = engine_session_->PagesPerExtent();
  max_connections_ = engine_session_->MaxConnections();
  session.NotifyDatabase(dbnConnected, *this);
}

void TQVXDatabase::Close() {
  if (engine_session_ == nullptr) return;
  // Tables that statements hold open in the session use this component: they go first.
  engine_session_->ReleaseHeldTables();
  if (session_ != nullptr) session_->NotifyDatabase(dbnDisconnected, *this);
  CloseDataSets();
  // The queries are closed and have handed their result tables back: those go as well.
  result_tables_.Clear();
  subquery_answers_.reset();
  if (borrowed_connection_) {
    borrowed_connection_ = false;
    engine_session_ = nullptr;
  } else {
    std::unique_ptr<TQVXLocalSession> session = std::move(owned_engine_session_);
    engine_session_ = nullptr;
    use_count_ = 0;
    session->SetConnected(false);
  }
  use_count_ = 0;
}

void TQVXDatabase::CloseDataSets() {
  // Disconnecting a data set normally takes it off the list. The walk goes over a copy, and a
  // data set still listed after its Disconnect is closed and gives up its hold on the database
  // here, so that closing always ends. Queries go first.
  const std::vector<TQVXDataSet*> snapshot = data_sets_;
  std::vector<TQVXDataSet*> ordered;
  for (TQVXDataSet* data_set : snapshot) {
    if (data_set->IsQuery()) ordered.push_back(data_set);
  }
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (!(*it)->IsQuery()) ordered.push_back(*it);
  }
  for (TQVXDataSet* data_set : ordered) {
    if (std::find(data_sets_.begin(), data_sets_.end(), data_set) == data_sets_.end()) continue;
    data_set->Disconnect();
    auto still_listed = [&] {
      return std::find(data_sets_.begin(), data_sets_.end(), data_set) != data_sets_.end();
    };
    // Its cursor must not outlive the engine session: the data set is closed, and what still
    // holds on is let go.
    if (still_listed()) data_set->Close();
    if (still_listed()) {
      data_set->ReleaseDatabase();
      RemoveDataSet(*data_set);
    }
  }
}

void TQVXDatabase::AddDataSet(TQVXDataSet& data_set) {
  if (std::find(data_sets_.begin(), data_sets_.end(), &data_set) == data_sets_.end())
    data_sets_.push_back(&data_set);
}

void TQVXDatabase::RemoveDataSet(TQVXDataSet& data_set) {
  auto it = std::find(data_sets_.begin(), data_sets_.end(), &data_set);
  if (it != data_sets_.end()) data_sets_.erase(it);
}

void TQVXDatabase::CreateDatabase() {
  WriteNewDatabase(true);
}

void TQVXDatabase::CreateWorkDatabase() {
  WriteNewDatabase(false);
}

void TQVXDatabase::WriteNewDatabase(bool durable) {
  CheckDatabaseNameSet();
  ResolveSession(true);
  CheckClosed();
  TQVXSession& session = *session_;
  session.LockSession();
  auto unlock = rtl::ScopeExit([&] { session.UnlockSession(); });
  std::unique_ptr<TQVXLocalSession> engine_session = MakeEngineSession();
  if (durable) {
    engine_session->CreateDatabase();
  } else {
    engine_session->CreateWorkDatabase();
  }
  engine_session->SetConnected(false);
}

void TQVXDatabase::StartTransaction() {
  CheckOpen();
  if (engine_session_->InTransaction()) data::DatabaseError("Database already in transaction");
  engine_session_->StartTransaction();
}

void TQVXDatabase::Commit(bool flush) {
  CheckOpen();
  engine_session_->Commit(flush);
}

void TQVXDatabase::Rollback() {
  CheckOpen();
  engine_session_->Rollback();
}

bool TQVXDatabase::InTransaction() const {
  return engine_session_ != nullptr && engine_session_->InTransaction();
}

void TQVXDatabase::GetTableNames(std::vector<std::string>& names) {
  const bool was_connected = Connected();
  try {
    Open();
    engine_session_->GetTableNames(names);
    if (!was_connected) Close();
  } catch (...) {
    // The list stays as far as it got; a database opened for the call is closed again.
    try {
      if (!was_connected) Close();
    } catch (...) {  // the list call reports nothing
    }
  }
}

bool TQVXDatabase::TableExists(const std::string& table_name) {
  Open();
  return engine_session_->TableExists(table_name);
}

bool TQVXDatabase::AskPassword() {
  if (on_password_) {
    bool try_again = false;
    on_password_(*this, try_again);
    return try_again;
  }
  if (silent_mode_) return false;
  return AskDatabasePassword(*this, "");
}

}  // namespace qvx

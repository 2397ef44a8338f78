// TQVXSession (declared in session_component.h): its activation, its name, and the databases it
// opens, finds and closes. Kept apart from the header's name: the session and the database
// components include each other's headers, and the layer check takes a file pair as one module.

#include <algorithm>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/session_component.h"
#include "engine/core/qvx_exception.h"
#include "platform/data/database_error.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

// Checks the owner's other sessions before joining any list, so a throw here (a sibling session
// has AutoSessionName enabled) leaves no list entry to undo. The list used is the one of the
// engine globals current at construction; AddSession makes this session the default one only when
// that list is still empty.
TQVXSession::TQVXSession(data::TComponent* owner) : data::TComponent(owner) {
  CheckAutoNameSiblings(false);
  engine_ = &TQVXEngineGlobals::Current();
  list_ = &engine_->Sessions();
  list_->AddSession(*this);
}

TQVXSession::~TQVXSession() {
  BeginDestroy();
  try {
    SetActive(false);
  } catch (...) {
    // Closing the databases of a session that goes away; nothing is left to tell.
  }
  // A database that refused to close kept the session active; the session goes all the same.
  ReleaseMarker();
  if (auto_name_number_ >= 0) list_->FreeAutoNameNumber(auto_name_number_);
  list_->RemoveSession(*this);
  // Iterates a copy, so the loop does not depend on databases_ staying unchanged while each
  // database detaches.
  for (TQVXDatabase* database : std::vector<TQVXDatabase*>(databases_)) database->DetachFromSession();
}

const TQVXEngineHooks& TQVXSession::Hooks() const {
  return engine_->Hooks();
}

TQVXEngineDialogs& TQVXSession::Dialogs() const {
  return engine_->Dialogs();
}

// Returns at once when the state already matches, so Activate never runs on an active session and
// Deactivate never on an inactive one.
void TQVXSession::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    Activate();
  } else {
    Deactivate();
  }
}

// The startup handler and the name check both run before the default session is activated and
// before any marker is taken, so a throw from either leaves every session without a marker. For a
// non-default session the nested SetActive on the default session enters the session lock again on
// the same thread.
void TQVXSession::Activate() {
  rtl::TCriticalSectionGuard guard(list_->SessionLock());
  if (on_startup_) on_startup_(*this);
  if (session_name_.empty()) data::DatabaseError("Session name missing", this);
  if (!is_default_) {
    if (TQVXSession* default_session = list_->DefaultSession()) default_session->SetActive(true);
  }
  TakeMarker();
}

// Only reached from Activate on an inactive session, so no earlier marker is overwritten.
void TQVXSession::TakeMarker() {
  if (is_default_) {
    marker_ = &engine_->MakeSessionComponentManager();
  } else {
    own_marker_ = std::make_unique<TQVXSessionComponentManager>();
    marker_ = own_marker_.get();
  }
}

// Returns early without a marker, so the destructor may call it after Deactivate has already
// released the marker.
void TQVXSession::ReleaseMarker() {
  if (marker_ == nullptr) return;
  if (is_default_) {
    engine_->FreeSessionComponentManager();
  } else {
    own_marker_.reset();
  }
  marker_ = nullptr;
}

// Walks from last to first. The bound check skips an index that has fallen past the end because
// the list shrank while the previous database was freed or closed. If a Close throws,
// ReleaseMarker is not reached and the session stays active.
void TQVXSession::Deactivate() {
  rtl::TCriticalSectionGuard guard(list_->SessionLock());
  for (size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TQVXDatabase* database = databases_[i];
    if (database->Temporary()) {
      FreeTemporaryDatabase(*database);
    } else {
      database->Close();
    }
  }
  ReleaseMarker();
}

// naming_in_progress_ is the only way past the AutoSessionName block; MakeAutoSessionName sets it.
// Names are compared case-insensitively, so "bridge" clashes with "Bridge". An empty name is
// accepted here, but Activate rejects it.
void TQVXSession::SetSessionName(const std::string& value) {
  if (auto_session_name_ && !naming_in_progress_) {
    data::DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  }
  CheckInactive();
  if (!value.empty()) {
    TQVXSession* other = list_->FindSession(value);
    if (other != nullptr && other != this)
      data::DatabaseErrorFmt("Duplicate session name '%s'", {value}, this);
  }
  session_name_ = value;
}

// Enabling takes the lowest free number under the session lock and names the session from it right
// away. Disabling gives the number back but leaves the current session name as it is.
void TQVXSession::SetAutoSessionName(bool value) {
  if (value == auto_session_name_) return;
  if (value) {
    CheckInactive();
    CheckAutoNameSiblings(true);
    {
      rtl::TCriticalSectionGuard guard(list_->SessionLock());
      auto_name_number_ = list_->TakeAutoNameNumber();
    }
    auto_session_name_ = true;
    MakeAutoSessionName();
  } else {
    if (auto_name_number_ >= 0) {
      rtl::TCriticalSectionGuard guard(list_->SessionLock());
      list_->FreeAutoNameNumber(auto_name_number_);
      auto_name_number_ = -1;
    }
    auto_session_name_ = false;
  }
}

// Renaming the component renames an auto-named session as well; through SetSessionName's
// CheckInactive this throws while the session is active.
void TQVXSession::SetName(const std::string& name) {
  data::TComponent::SetName(name);
  if (auto_session_name_) MakeAutoSessionName();
}

// Example: component name "Session1" and number 0 give "Session1_1". The scope exit clears the
// flag even when SetSessionName throws.
void TQVXSession::MakeAutoSessionName() {
  naming_in_progress_ = true;
  auto reset = rtl::ScopeExit([&] { naming_in_progress_ = false; });
  SetSessionName(rtl::Format("%s_%d", {Name(), auto_name_number_ + 1}));
  HandNameToSiblings();
}

// Gives the new name to every data set and database component of the same owner, skipping those
// whose name already matches, letter case ignored.
void TQVXSession::HandNameToSiblings() {
  data::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    data::TComponent* sibling = owner->Components(i);
    if (auto* data_set = dynamic_cast<TQVXDataSet*>(sibling)) {
      if (!rtl::AnsiSameText(data_set->SessionName(), session_name_)) data_set->SetSessionName(session_name_);
    } else if (auto* database = dynamic_cast<TQVXDatabase*>(sibling)) {
      if (!rtl::AnsiSameText(database->SessionName(), session_name_)) database->SetSessionName(session_name_);
    }
  }
}

// With enable, any other session on the owner is an error. Without enable, only another session
// that has AutoSessionName enabled is an error.
void TQVXSession::CheckAutoNameSiblings(bool enable) const {
  data::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TQVXSession*>(owner->Components(i));
    if (other == nullptr || other == this) continue;
    if (enable) {
      data::DatabaseError(
          "Cannot enable AutoSessionName property with more than one session on a form or data-module", this);
    }
    if (other->AutoSessionName()) {
      data::DatabaseErrorFmt(
          "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
          {other->Name()}, this);
    }
  }
}

void TQVXSession::Notification(data::TComponent* component, data::TOperation operation) {
  data::TComponent::Notification(component, operation);
}

// The session lock, which also activates the session, is held for the whole call and left on every
// exit. A database made here is freed by the guard if Open throws, and its use is counted only
// after it opened.
TQVXDatabase& TQVXSession::OpenDatabase(const std::string& database_name, data::TComponent* owner) {
  LockSession();
  auto unlock = rtl::ScopeExit([&] { UnlockSession(); });
  TQVXDatabase* database = FindDatabaseFor(database_name, owner);
  TQVXDatabase* made = nullptr;
  if (database == nullptr) {
    made = CreateComponent<TQVXDatabase>();
    auto free_made = rtl::ScopeGuard([&] { FreeTemporaryDatabase(*made); });
    made->SetDatabaseName(database_name);
    made->SetKeepConnection(keep_connections_);
    made->SetTemporary(true);
    made->SetSilentMode(true);
    made->Open();
    free_made.Dismiss();
    database = made;
  } else {
    database->Open();
  }
  database->AddUse();
  return *database;
}

// The database stays open while uses remain or while KeepConnection is set. A temporary database
// that is already being destroyed is not freed a second time.
void TQVXSession::CloseDatabase(TQVXDatabase& database) {
  database.ReleaseUse();
  if (database.UseCount() != 0 || database.KeepConnection()) return;
  if (database.Temporary()) {
    if (!database.Destroying()) FreeTemporaryDatabase(database);
  } else {
    database.Close();
  }
}

// Only a database this session owns is freed; a temporary database with another owner is only
// closed.
void TQVXSession::FreeTemporaryDatabase(TQVXDatabase& database) {
  if (database.Owner() == this) {
    FreeComponent(&database);
  } else {
    database.Close();
  }
}

// Unnamed databases are skipped unless they are temporary, so an empty name can only match an
// unnamed temporary one.
TQVXDatabase* TQVXSession::FindDatabase(std::string_view database_name) const {
  for (TQVXDatabase* database : databases_) {
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (rtl::AnsiSameText(database->DatabaseName(), database_name)) return database;
  }
  return nullptr;
}

// A database of the given owner with a shared handle wins over the first database of that name.
TQVXDatabase* TQVXSession::FindDatabaseFor(std::string_view database_name,
                                           const data::TComponent* owner) const {
  if (owner != nullptr) {
    for (TQVXDatabase* database : databases_) {
      if (database->Owner() == owner && database->HandleShared() &&
          rtl::AnsiSameText(database->DatabaseName(), database_name)) {
        return database;
      }
    }
  }
  return FindDatabase(database_name);
}

TQVXLocalSession* TQVXSession::FindSharedEngineSession(std::string_view database_name) const {
  for (TQVXDatabase* database : databases_) {
    if (database->Connected() && database->HandleShared() &&
        rtl::AnsiSameText(database->DatabaseName(), database_name)) {
      return database->EngineSession();
    }
  }
  return nullptr;
}

void TQVXSession::AddDatabase(TQVXDatabase& database) {
  databases_.push_back(&database);
  NotifyDatabase(dbnAdded, database);
}

// A database that is not listed is ignored and causes no dbnRemoved notification.
void TQVXSession::RemoveDatabase(TQVXDatabase& database) {
  auto it = std::find(databases_.begin(), databases_.end(), &database);
  if (it == databases_.end()) return;
  databases_.erase(it);
  NotifyDatabase(dbnRemoved, database);
}

void TQVXSession::NotifyDatabase(TQVXDatabaseNotifyKind kind, TQVXDatabase& database) {
  if (on_database_notify_) on_database_notify_(kind, database);
}

// Only the outer lock enters the critical section. If activation throws, the guard resets the
// count and leaves the section, so a later LockSession starts afresh.
void TQVXSession::LockSession() {
  if (lock_count_ == 0) {
    list_->SessionLock().Enter();
    lock_count_ = 1;
    if (!Active()) {
      rtl::ScopeGuard unlock([&] {
        lock_count_ = 0;
        list_->SessionLock().Leave();
      });
      SetActive(true);
      unlock.Dismiss();
    }
  } else {
    ++lock_count_;
  }
}

// Extra unlocks are ignored. Reaching zero leaves the session lock but does not deactivate the
// session.
void TQVXSession::UnlockSession() {
  if (lock_count_ <= 0) return;
  if (--lock_count_ == 0) list_->SessionLock().Leave();
}

void TQVXSession::CheckInactive() const {
  if (Active()) data::DatabaseError("Cannot perform this operation on an active session", this);
}

// Goes last to first, so the default session, added first, is deactivated after every other
// session.
TQVXSessionList::~TQVXSessionList() {
  for (size_t i = sessions_.size(); i-- > 0;) {
    try {
      sessions_[i]->SetActive(false);
    } catch (...) {
      // Shutting down never throws: a database that fails to close is left to its owner.
    }
  }
  default_session_.reset();
}

void TQVXSessionList::CreateDefaultSession() {
  default_session_ = std::make_unique<TQVXSession>();
  default_session_->SetSessionName("Default");
}

// The default flag comes only from the list being empty at this call; removing the default session
// does not promote another, and DefaultSession then returns nullptr.
void TQVXSessionList::AddSession(TQVXSession& session) {
  rtl::TCriticalSectionGuard guard(list_lock_);
  session.is_default_ = sessions_.empty();
  sessions_.push_back(&session);
}

void TQVXSessionList::RemoveSession(TQVXSession& session) {
  rtl::TCriticalSectionGuard guard(list_lock_);
  auto it = std::find(sessions_.begin(), sessions_.end(), &session);
  if (it != sessions_.end()) sessions_.erase(it);
}

TQVXSession* TQVXSessionList::FindSession(std::string_view name) {
  if (name.empty()) return DefaultSession();
  rtl::TCriticalSectionGuard guard(list_lock_);
  for (TQVXSession* session : sessions_) {
    if (rtl::AnsiSameText(session->SessionName(), name)) return session;
  }
  return nullptr;
}

TQVXSession& TQVXSessionList::GetSession(std::string_view name) {
  TQVXSession* session = FindSession(name);
  if (session == nullptr) throw EQVXException(20002, "Invalid session name '%s'", {std::string(name)});
  return *session;
}

TQVXSession* TQVXSessionList::DefaultSession() {
  rtl::TCriticalSectionGuard guard(list_lock_);
  for (TQVXSession* session : sessions_) {
    if (session->IsDefault()) return session;
  }
  return nullptr;
}

int32_t TQVXSessionList::Count() {
  rtl::TCriticalSectionGuard guard(list_lock_);
  return static_cast<int32_t>(sessions_.size());
}

TQVXSession& TQVXSessionList::Sessions(int32_t index) {
  rtl::TCriticalSectionGuard guard(list_lock_);
  return *sessions_.at(static_cast<size_t>(index));
}

// Gives the lowest slot that is not taken: with slots [taken, free, taken] it gives 1; with every
// slot taken it appends one and gives the old size.
int32_t TQVXSessionList::TakeAutoNameNumber() {
  auto it = std::find(auto_name_numbers_.begin(), auto_name_numbers_.end(), false);
  const auto number = static_cast<int32_t>(it - auto_name_numbers_.begin());
  if (it == auto_name_numbers_.end()) {
    auto_name_numbers_.push_back(true);
  } else {
    *it = true;
  }
  return number;
}

// Numbers out of range, including -1 for none, are ignored.
void TQVXSessionList::FreeAutoNameNumber(int32_t number) {
  if (number >= 0 && static_cast<size_t>(number) < auto_name_numbers_.size()) {
    auto_name_numbers_[static_cast<size_t>(number)] = false;
  }
}

}  // namespace qvx

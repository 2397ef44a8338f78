#pragma once
// TQVXSession: a named group of database components. Data sets find their database component
// through the session whose name they carry; the program has one session, "Default", made by the
// engine globals, which every data set and database component joins unless told otherwise. A
// session component is not an engine session: each connected database component owns its own
// (TQVXLocalSession).
//
// A session is active exactly while it holds a marker (TQVXSessionComponentManager): the default
// session the engine-wide one, any other session one of its own.
//
// TQVXSessionList: the sessions of the process in creation order (the first one is the default
// session), the numbers taken by automatic session names, and the session critical section that
// serialises activation and everything a database component does between LockSession and
// UnlockSession.
//
// Errors of the component's own checks are the data-set layer's EDatabaseError with the
// component's name in front ("Session1: Session name missing").

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/session_component_manager.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/component.h"
#include "platform/rtl/critical_section.h"

namespace qvx {

class TQVXDatabase;
class TQVXEngineDialogs;
class TQVXEngineGlobals;
class TQVXLocalSession;
class TQVXSessionList;

enum TQVXDatabaseNotifyKind { dbnConnected = 0, dbnDisconnected = 1, dbnAdded = 2, dbnRemoved = 3 };

class TQVXSession : public data::TComponent {
 public:
  using TDatabaseNotifyEvent = std::function<void(TQVXDatabaseNotifyKind, TQVXDatabase&)>;
  using TNotifyEvent = std::function<void(TQVXSession&)>;

  // Joins the session list of the current engine globals.
  explicit TQVXSession(data::TComponent* owner = nullptr);
  ~TQVXSession() override;

  bool Active() const { return marker_ != nullptr; }
  void SetActive(bool value);
  // The marker the session holds while it is active; nullptr while inactive.
  TQVXSessionComponentManager* SessionComponentManager() const { return marker_; }
  bool IsDefault() const { return is_default_; }
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return auto_session_name_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool value) { keep_connections_ = value; }
  void SetName(const std::string& name) override;
  void SetOnStartup(TNotifyEvent handler) { on_startup_ = std::move(handler); }
  void SetOnDatabaseNotify(TDatabaseNotifyEvent handler) { on_database_notify_ = std::move(handler); }

  // A connected database component of that name for the owner: an existing one, else a
  // temporary, silent one owned by the session; its use count goes up by one.
  TQVXDatabase& OpenDatabase(const std::string& database_name, data::TComponent* owner);
  // Gives one use back; the last use of a database without KeepConnection closes it (a
  // temporary one is freed).
  void CloseDatabase(TQVXDatabase& database);
  TQVXDatabase* FindDatabase(std::string_view database_name) const;
  TQVXDatabase* FindDatabaseFor(std::string_view database_name, const data::TComponent* owner) const;
  // The engine session of the first connected, shared database component of that name.
  TQVXLocalSession* FindSharedEngineSession(std::string_view database_name) const;
  void AddDatabase(TQVXDatabase& database);
  void RemoveDatabase(TQVXDatabase& database);
  void NotifyDatabase(TQVXDatabaseNotifyKind kind, TQVXDatabase& database);
  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  TQVXDatabase& Databases(int32_t index) const { return *databases_.at(static_cast<size_t>(index)); }

  // Nestable; the first lock enters the session critical section and activates the session.
  void LockSession();
  void UnlockSession();
  // "Cannot perform this operation on an active session".
  void CheckInactive() const;

  // The engine the session belongs to, its context (the parts lent to the lower layers) and the
  // dialogs through which its components ask a person.
  TQVXEngineGlobals& Engine() const { return *engine_; }
  const TQVXEngineHooks& Hooks() const;
  TQVXEngineDialogs& Dialogs() const;

  // Frees a temporary database component this session made.
  void FreeTemporaryDatabase(TQVXDatabase& database);

 protected:
  void Notification(data::TComponent* component, data::TOperation operation) override;

 private:
  friend class TQVXSessionList;

  void Activate();
  void Deactivate();
  void TakeMarker();
  void ReleaseMarker();
  void MakeAutoSessionName();
  void HandNameToSiblings();
  // The other sessions of the owner: none may have an automatic name, and with enable none may
  // be there at all.
  void CheckAutoNameSiblings(bool enable) const;

  TQVXEngineGlobals* engine_;
  TQVXSessionList* list_;
  std::vector<TQVXDatabase*> databases_;
  // The engine's marker for the default session, else own_marker_.
  TQVXSessionComponentManager* marker_ = nullptr;
  std::unique_ptr<TQVXSessionComponentManager> own_marker_;
  bool is_default_ = false;
  bool keep_connections_ = true;
  bool auto_session_name_ = false;
  bool naming_in_progress_ = false;
  std::string session_name_;
  int32_t auto_name_number_ = -1;
  int32_t lock_count_ = 0;
  TDatabaseNotifyEvent on_database_notify_;
  TNotifyEvent on_startup_;
};

class TQVXSessionList {
 public:
  TQVXSessionList() = default;
  // Deactivates every session still listed, last to first, and frees the default session.
  ~TQVXSessionList();
  TQVXSessionList(const TQVXSessionList&) = delete;
  TQVXSessionList& operator=(const TQVXSessionList&) = delete;

  // The first session added becomes the default session.
  void AddSession(TQVXSession& session);
  void RemoveSession(TQVXSession& session);
  // An empty name gives the default session; otherwise the first session of that name, letter
  // case ignored; nullptr when none.
  TQVXSession* FindSession(std::string_view name);
  // As FindSession; none: EQVXException "Invalid session name '%s'" (20002).
  TQVXSession& GetSession(std::string_view name);
  TQVXSession* DefaultSession();
  int32_t Count();
  TQVXSession& Sessions(int32_t index);

  rtl::TCriticalSection& SessionLock() { return session_lock_; }
  // The lowest free number for an automatic session name, marked as taken; and its release.
  int32_t TakeAutoNameNumber();
  void FreeAutoNameNumber(int32_t number);

  // Makes the default session, owned by the list.
  void CreateDefaultSession();

 private:
  rtl::TCriticalSection list_lock_;
  rtl::TCriticalSection session_lock_;
  std::vector<TQVXSession*> sessions_;
  std::vector<bool> auto_name_numbers_;
  std::unique_ptr<TQVXSession> default_session_;
};

}  // namespace qvx

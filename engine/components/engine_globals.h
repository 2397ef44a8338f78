#pragma once
// TQVXEngineGlobals: what the engine's components share in a process, made once before any
// component and destroyed after all of them: the shared list of database data objects (with the
// "MEMORY" and "TEMP" databases), the session list with the default session "Default", and the
// engine context (TQVXEngineHooks) through which the lower layers reach the SQL layer's parsers
// and the query layer's nodes, LASTAUTOINC reaches the table component, and the components reach
// the dialogs. Every engine session a database component makes carries the context. While the
// object lives it is the current one (Current). Shutting down never throws. While the default
// session is active the object also holds the engine-wide session marker.

#include <memory>

#include "engine/table/engine_hooks.h"

namespace rtl {
class FileSystem;
}

namespace qvx {

class TQVXDatabaseDataList;
class TQVXEngineDialogs;
class TQVXSession;
class TQVXSessionComponentManager;
class TQVXSessionList;

class TQVXEngineGlobals {
 public:
  // hooks: the context to use (the SQL and query layers install their parts into it beforehand
  // with InstallSqlEngineHooks and InstallQueryNodes); the LASTAUTOINC opener is the table component's unless
  // the context names one. file_system: where disk databases live (the operating system's when nullptr); it
  // must outlive the object. Only one object may be current: a second raises.
  explicit TQVXEngineGlobals(const TQVXEngineHooks& hooks = {}, rtl::FileSystem* file_system = nullptr);
  ~TQVXEngineGlobals();
  TQVXEngineGlobals(const TQVXEngineGlobals&) = delete;
  TQVXEngineGlobals& operator=(const TQVXEngineGlobals&) = delete;

  // The current object; "The engine is not started" when there is none.
  static TQVXEngineGlobals& Current();
  static bool Started();

  const TQVXEngineHooks& Hooks() const { return hooks_; }
  // The context's dialogs, or silent ones.
  TQVXEngineDialogs& Dialogs() const;
  TQVXDatabaseDataList& DatabaseList() const { return *database_list_; }
  TQVXSessionList& Sessions() const { return *sessions_; }
  TQVXSession& DefaultSession() const;
  // The engine-wide session marker: there exactly while the default session is active.
  TQVXSessionComponentManager* SessionComponentManager() const { return session_component_manager_.get(); }

 private:
  class TAutoincTableOpener;
  // Only the default session makes and frees the engine-wide marker, as it activates and
  // deactivates.
  friend class TQVXSession;
  TQVXSessionComponentManager& MakeSessionComponentManager();
  void FreeSessionComponentManager();

  TQVXEngineHooks hooks_;
  std::unique_ptr<TQVXEngineDialogs> silent_dialogs_;
  std::unique_ptr<TAutoincTableOpener> autoinc_opener_;
  std::unique_ptr<TQVXDatabaseDataList> database_list_;
  // Declared before the session list, so that it is still there while the sessions deactivate.
  std::unique_ptr<TQVXSessionComponentManager> session_component_manager_;
  std::unique_ptr<TQVXSessionList> sessions_;
};

// The default session of the current engine globals.
TQVXSession& DefaultSession();

}  // namespace qvx

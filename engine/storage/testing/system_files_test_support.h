#pragma once
// Test helpers for the system files: a database file with its system structures, made the way
// the disk database data makes one, and opening it for one or several processes.

#include <cstdint>
#include <string>

#include "engine/storage/active_sessions_file.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_directory.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_list_file.h"

namespace qvx::testing {

inline constexpr uint16_t kTestPageSize = 4096;
using qvx::kSystemSession;

// A new database file with the system directory (page 2), the sessions file of
// max_connections slots and the empty table list, committed; the file is closed again.
inline void CreateDatabaseWithSystemFiles(rtl::FileSystem& file_system, const std::string& path,
                                          int32_t max_connections = 500, const TQVXPassword& password = {},
                                          uint16_t page_size = kTestPageSize) {
  TQVXDiskPageManager manager(file_system);
  manager.CreateDatabaseFile(path, password, page_size, 8);
  TQVXSystemDirectory directory(manager);
  TQVXActiveSessionsFile sessions(manager);
  TQVXTableListFile tables(manager);
  directory.CreateFile();
  directory.AddSystemFile(sfActiveSessions, sessions.CreateFile(max_connections));
  directory.AddSystemFile(sfTableList, tables.CreateFile());
  directory.SaveToFile();
  manager.ApplySessionPages(kSystemSession);
  manager.CloseDatabaseFile();
}

// Opens the file read-write; multi_user asks for several processes.
inline void OpenDatabase(TQVXDiskPageManager& manager, const std::string& path, bool multi_user,
                         const TQVXPassword& password = {}) {
  bool read_only = false;
  bool needs_repair = false;
  manager.OpenDatabaseFile(path, password, read_only, needs_repair, false, multi_user);
}

// The system structures of an open database, loaded as the disk database data loads them.
struct SystemFiles {
  explicit SystemFiles(TQVXDiskPageManager& manager)
      : directory(manager), sessions(manager), tables(manager) {
    directory.LoadFromFile();
    sessions.OpenFile(directory.GetSystemFilePageNo(sfActiveSessions));
    tables.OpenFile(directory.GetSystemFilePageNo(sfTableList));
    tables.LoadFromFile();
  }
  TQVXSystemDirectory directory;
  TQVXActiveSessionsFile sessions;
  TQVXTableListFile tables;
};

}  // namespace qvx::testing

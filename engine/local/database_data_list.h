#pragma once
// TQVXDatabaseDataList: the process's shared list of database data objects. It holds the
// "MEMORY" and "TEMP" databases for its whole life, and the data object of every database file
// some session has connected to, made on first use and freed when its last session leaves.
// Sessions find their object through it, so two connections to one file under one session name
// share one page cache and one database lock.
//
// A disk database is found by its file and the session name: the file by its identity (device
// and inode, else its canonical path, compared case-sensitively), so that two spellings of one
// file share an object and names differing only in case are two files; the session name ignoring
// case.
//
// Lock order: the list's lock is taken before a database's lock, never while holding one. Both
// are recursive for the thread that holds them.
//
// The engine's start-up makes one list (MakeDatabaseDataList) and its shut-down frees it; tests
// make and free their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk/table_definitions_cache.h"
#include "engine/table/change_stamp.h"
#include "platform/rtl/critical_section.h"
#include "platform/rtl/file.h"

namespace rtl {
class FileSystem;
}

namespace qvx {

class TQVXBaseSession;
class TQVXDatabaseData;
class TQVXDiskDatabaseData;
class TQVXMemoryDatabaseData;
class TQVXTemporaryDatabaseData;

class TQVXDatabaseDataList {
 public:
  static constexpr const char* kMemoryDatabaseName = "MEMORY";
  static constexpr const char* kTemporaryDatabaseName = "TEMP";

  // Disk databases work on file_system (kept alive by the caller), whose clock paces every lock
  // retry on their files.
  explicit TQVXDatabaseDataList(rtl::FileSystem& file_system);
  // Frees every object still in the list, disk databases first.
  ~TQVXDatabaseDataList();
  TQVXDatabaseDataList(const TQVXDatabaseDataList&) = delete;
  TQVXDatabaseDataList& operator=(const TQVXDatabaseDataList&) = delete;

  // The list's lock (recursive). Take it before any database's lock, never after one.
  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  // The object the session's settings name, or nullptr: for a DatabaseName of exactly "MEMORY"
  // or "TEMP" that database, otherwise the disk database of the session's DatabaseFileName and
  // SessionName.
  TQVXDatabaseData* Find(const TQVXBaseSession& session);
  // A new disk database object for the session's file, appended; the caller sets it up further
  // (password, page size, connection limit) before connecting.
  TQVXDiskDatabaseData& CreateDiskDatabaseData(const TQVXBaseSession& session);
  // Find, else CreateDiskDatabaseData (created tells which, so that a connect resolves the
  // file's path once). A file that an object under another session name has already: "Error -
  // database file %s is in use." (10472); one process opens a file once.
  TQVXDatabaseData& FindOrCreate(const TQVXBaseSession& session, bool& created);
  // Frees a disk database object that has no session left; true when it did (the object must
  // then not be used). "MEMORY" and "TEMP" are never freed.
  bool FreeIfUnused(TQVXDatabaseData& data);

  TQVXMemoryDatabaseData& MemoryDatabase() const { return *memory_; }
  TQVXTemporaryDatabaseData& TemporaryDatabase() const { return *temporary_; }
  // The objects in the list, "MEMORY" and "TEMP" included.
  int32_t Count();
  // Whether any disk database is in the list: without one, a connect opens its file itself.
  bool HasDiskDatabases();
  rtl::FileSystem& FileSystem() const { return *file_system_; }
  // The table definitions read by the databases of the list, kept across their closes.
  TQVXTableDefinitionsCache& DefinitionsCache() { return definitions_cache_; }
  // The stamp that moves with every change of a stored table's definitions in the databases of
  // the list, and lets every cache of the engine go (change_stamp.h).
  TQVXChangeStamp& ChangeStamp() { return change_stamp_; }

 private:
  // A file that exists is known by its identity; its canonical path (which resolves every
  // folder of the path, a system call each) is made only when a name without a file is
  // compared with it.
  // An identity is asked for only when there is something to compare it with: a name looked up
  // in a list without disk databases costs no system call, and an entry made so takes the
  // identity of the file its database opened.
  struct FileKey {
    std::string file_name;
    std::optional<std::string> canonical_path;
    std::optional<rtl::FileIdentity> identity;
    bool identity_asked = false;
  };
  struct DiskEntry : FileKey {
    std::unique_ptr<TQVXDiskDatabaseData> data;
    std::string session_name;  // upper case
  };
  FileKey KeyOf(const std::string& file_name) const;
  const std::string& CanonicalPathOf(const std::string& file_name, std::optional<std::string>& kept) const;
  // The identity of the key's file, asked for once: nullopt for a name without a file.
  const std::optional<rtl::FileIdentity>& IdentityOf(FileKey& key) const;
  // An entry's identity: that of its open database's file, else that of its name.
  const std::optional<rtl::FileIdentity>& IdentityOf(DiskEntry& entry) const;
  bool SameFile(DiskEntry& entry, FileKey& key) const;
  // The work of Find and CreateDiskDatabaseData on a key made once: making it resolves the
  // path's every folder, and an open would otherwise make it three times.
  TQVXDatabaseData* FindByKey(const TQVXBaseSession& session, FileKey& key);
  TQVXDiskDatabaseData& CreateWithKey(const TQVXBaseSession& session, FileKey key);

  rtl::FileSystem* file_system_;
  rtl::TCriticalSection lock_;
  // Before the cache that watches it.
  TQVXChangeStamp change_stamp_;
  // Before the databases: they use it until they go.
  TQVXTableDefinitionsCache definitions_cache_;
  std::unique_ptr<TQVXMemoryDatabaseData> memory_;
  std::unique_ptr<TQVXTemporaryDatabaseData> temporary_;
  std::vector<DiskEntry> disk_databases_;
};

// Holds the list's lock for a scope.
class TQVXDatabaseDataListLock {
 public:
  explicit TQVXDatabaseDataListLock(TQVXDatabaseDataList& list) : list_(list) { list_.Lock(); }
  ~TQVXDatabaseDataListLock() { list_.Unlock(); }
  TQVXDatabaseDataListLock(const TQVXDatabaseDataListLock&) = delete;
  TQVXDatabaseDataListLock& operator=(const TQVXDatabaseDataListLock&) = delete;

 private:
  TQVXDatabaseDataList& list_;
};

// The engine's start-up: the shared list with its "MEMORY" and "TEMP" databases, disk databases
// on the operating system's file system unless another is given.
std::unique_ptr<TQVXDatabaseDataList> MakeDatabaseDataList();
std::unique_ptr<TQVXDatabaseDataList> MakeDatabaseDataList(rtl::FileSystem& file_system);

}  // namespace qvx

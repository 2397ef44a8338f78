/*
 * Keeps one memory and one temporary database object, plus a list of disk database objects, each
 * tied to an upper-cased session name and a file key. Every public method takes the list lock.
 * Find and FindOrCreate send the memory and temporary names to the fixed objects and match disk
 * entries by both session and file. A file matches by device identity when both sides have one,
 * otherwise by canonical path; each is looked up lazily and kept in the key or entry. FindOrCreate
 * refuses a second object on a file already held by another session.
 */
#include "engine/local/database_data_list.h"

#include <algorithm>

#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/memory/memory_database_data.h"
#include "engine/memory/temporary_database_data.h"
#include "engine/table/session.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/file_system.h"

namespace qvx {

TQVXDatabaseDataList::TQVXDatabaseDataList(rtl::FileSystem& file_system)
    : file_system_(&file_system),
      definitions_cache_(&change_stamp_),
      memory_(std::make_unique<TQVXMemoryDatabaseData>()),
      temporary_(std::make_unique<TQVXTemporaryDatabaseData>()) {}

TQVXDatabaseDataList::~TQVXDatabaseDataList() {
  TQVXDatabaseDataListLock lock(*this);
  // Always the last one first, each out of the list before it goes.
  while (!disk_databases_.empty()) {
    std::unique_ptr<TQVXDiskDatabaseData> data = std::move(disk_databases_.back().data);
    disk_databases_.pop_back();
    data.reset();
  }
  temporary_.reset();
  memory_.reset();
}

// Only the name is set; the identity and canonical path are filled in on first use.
TQVXDatabaseDataList::FileKey TQVXDatabaseDataList::KeyOf(const std::string& file_name) const {
  FileKey key;
  key.file_name = file_name;
  return key;
}

const std::optional<rtl::FileIdentity>& TQVXDatabaseDataList::IdentityOf(FileKey& key) const {
  // The asked flag also remembers a failed lookup, so a missing file is asked about only once per
  // key.
  if (!key.identity_asked) {
    key.identity = file_system_->Identity(key.file_name);
    key.identity_asked = true;
  }
  return key.identity;
}

const std::optional<rtl::FileIdentity>& TQVXDatabaseDataList::IdentityOf(DiskEntry& entry) const {
  // An open entry takes its identity from its open database file; a closed one falls through to a
  // lookup by name.
  if (!entry.identity_asked && entry.data->IsOpen()) {
    entry.identity = entry.data->DiskPageManager()->DatabaseFile().Identity();
    entry.identity_asked = true;
  }
  return IdentityOf(static_cast<FileKey&>(entry));
}

const std::string& TQVXDatabaseDataList::CanonicalPathOf(const std::string& file_name,
                                                         std::optional<std::string>& kept) const {
  // Computed once and kept, so later calls return the same spelling even after the current folder
  // changes.
  if (!kept) kept = file_system_->CanonicalPath(file_name);
  return *kept;
}

bool TQVXDatabaseDataList::SameFile(DiskEntry& entry, FileKey& key) const {
  // A file that exists is known by its device and inode, whatever the path spelling; a name
  // without a file (yet) only by its canonical spelling.
  const std::optional<rtl::FileIdentity>& entry_identity = IdentityOf(entry);
  const std::optional<rtl::FileIdentity>& key_identity = IdentityOf(key);
  if (entry_identity && key_identity) return *entry_identity == *key_identity;
  return CanonicalPathOf(entry.file_name, entry.canonical_path) ==
         CanonicalPathOf(key.file_name, key.canonical_path);
}

TQVXDatabaseData* TQVXDatabaseDataList::Find(const TQVXBaseSession& session) {
  TQVXDatabaseDataListLock lock(*this);
  if (session.DatabaseName() == kMemoryDatabaseName) return memory_.get();
  if (session.DatabaseName() == kTemporaryDatabaseName) return temporary_.get();
  FileKey key = KeyOf(session.DatabaseFileName());
  return FindByKey(session, key);
}

TQVXDatabaseData* TQVXDatabaseDataList::FindByKey(const TQVXBaseSession& session, FileKey& key) {
  // Matches entry session names, which CreateWithKey also upper-cases, so the comparison ignores
  // case.
  const std::string session_name = rtl::AnsiUpperCase(session.SessionName());
  for (DiskEntry& entry : disk_databases_) {
    // An entry must match both session and file; the same file under another session is not
    // returned here.
    if (entry.session_name == session_name && SameFile(entry, key)) {
      // The file may have come into being since the object was made (a database created
      // through it): from now on it is known by its identity.
      if (!entry.identity) entry.identity = IdentityOf(key);
      return entry.data.get();
    }
  }
  return nullptr;
}

TQVXDiskDatabaseData& TQVXDatabaseDataList::CreateDiskDatabaseData(const TQVXBaseSession& session) {
  TQVXDatabaseDataListLock lock(*this);
  return CreateWithKey(session, KeyOf(session.DatabaseFileName()));
}

TQVXDiskDatabaseData& TQVXDatabaseDataList::CreateWithKey(const TQVXBaseSession& session, FileKey key) {
  DiskEntry entry;
  entry.data = std::make_unique<TQVXDiskDatabaseData>(session.DatabaseFileName(), *file_system_);
  entry.data->SetDefinitionsCache(&definitions_cache_);
  // Moves the name, plus any identity or canonical path already learned, into the entry so they
  // are not asked for again.
  static_cast<FileKey&>(entry) = std::move(key);
  // A relative name is resolved against the current folder, which may change before the
  // path is asked for.
  if (!entry.file_name.starts_with('/')) CanonicalPathOf(entry.file_name, entry.canonical_path);
  entry.session_name = rtl::AnsiUpperCase(session.SessionName());
  // The returned reference points at the heap object, which does not move when the vector grows.
  disk_databases_.push_back(std::move(entry));
  return *disk_databases_.back().data;
}

TQVXDatabaseData& TQVXDatabaseDataList::FindOrCreate(const TQVXBaseSession& session, bool& created) {
  TQVXDatabaseDataListLock lock(*this);
  created = false;
  if (session.DatabaseName() == kMemoryDatabaseName) return *memory_;
  if (session.DatabaseName() == kTemporaryDatabaseName) return *temporary_;
  FileKey key = KeyOf(session.DatabaseFileName());
  if (TQVXDatabaseData* data = FindByKey(session, key)) return *data;
  // Two objects on one file would keep two page caches of it, each blind to the other's
  // uncommitted pages and locks.
  for (DiskEntry& entry : disk_databases_) {
    // Reached only when no entry of this session matched, so a hit here is another session's
    // object on the same file.
    if (SameFile(entry, key))
      throw EQVXException(10472, "Error - database file %s is in use.", {session.DatabaseFileName()});
  }
  created = true;
  // The key carries over what FindByKey and the loop above already learned about the file.
  return CreateWithKey(session, std::move(key));
}

bool TQVXDatabaseDataList::FreeIfUnused(TQVXDatabaseData& data) {
  TQVXDatabaseDataListLock lock(*this);
  auto it = std::find_if(disk_databases_.begin(), disk_databases_.end(),
                         [&](const DiskEntry& entry) { return entry.data.get() == &data; });
  // The memory and temporary objects are not in the list, so passing them returns false.
  if (it == disk_databases_.end()) return false;
  // The object itself decides whether it is unused; a busy object stays listed and false is
  // returned.
  if (!it->data->FreeIfUnused()) return false;
  // Taken out of the list before it is destroyed, as in the destructor.
  std::unique_ptr<TQVXDiskDatabaseData> owned = std::move(it->data);
  disk_databases_.erase(it);
  owned.reset();
  return true;
}

bool TQVXDatabaseDataList::HasDiskDatabases() {
  TQVXDatabaseDataListLock lock(*this);
  return !disk_databases_.empty();
}

int32_t TQVXDatabaseDataList::Count() {
  TQVXDatabaseDataListLock lock(*this);
  // The disk objects plus the memory and temporary objects, which exist for as long as the list
  // does.
  return static_cast<int32_t>(disk_databases_.size()) + 2;
}

std::unique_ptr<TQVXDatabaseDataList> MakeDatabaseDataList() {
  return MakeDatabaseDataList(rtl::PosixFileSystem());
}

std::unique_ptr<TQVXDatabaseDataList> MakeDatabaseDataList(rtl::FileSystem& file_system) {
  return std::make_unique<TQVXDatabaseDataList>(file_system);
}

}  // namespace qvx

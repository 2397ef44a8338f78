/*
 * Counts, under one mutex, how often each database file was registered, keyed by the file system
 * object's address and the file's device and inode; a file counts as open while it has an entry,
 * and the process shares one registry built on first use.
 */
#include "engine/storage/open_database_files.h"

namespace qvx {

void TQVXOpenDatabaseFiles::Register(const rtl::FileSystem& file_system, const rtl::FileIdentity& identity) {
  std::lock_guard lock(mutex_);
  ++open_counts_[KeyOf(file_system, identity)];
}

void TQVXOpenDatabaseFiles::Unregister(const rtl::FileSystem& file_system,
                                       const rtl::FileIdentity& identity) {
  std::lock_guard lock(mutex_);
  auto where = open_counts_.find(KeyOf(file_system, identity));
  // An unregister with no matching entry does nothing, and the entry is erased once its count
  // reaches zero.
  if (where != open_counts_.end() && --where->second <= 0) open_counts_.erase(where);
}

bool TQVXOpenDatabaseFiles::IsOpen(const rtl::FileSystem& file_system,
                                   const rtl::FileIdentity& identity) const {
  std::lock_guard lock(mutex_);
  return open_counts_.count(KeyOf(file_system, identity)) != 0;
}

TQVXOpenDatabaseFiles& OpenDatabaseFiles() {
  static TQVXOpenDatabaseFiles registry;
  return registry;
}

}  // namespace qvx

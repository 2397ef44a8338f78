#pragma once
// The database files this process has open, by file identity (device and inode) within their
// file system: it answers "is this file open here" whatever the spelling of its name, so that
// creating a database never replaces a file that another part of the process works on.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/file.h"
#include "platform/rtl/file_system.h"

namespace qvx {

class TQVXOpenDatabaseFiles {
 public:
  void Register(const rtl::FileSystem& file_system, const rtl::FileIdentity& identity);
  void Unregister(const rtl::FileSystem& file_system, const rtl::FileIdentity& identity);
  bool IsOpen(const rtl::FileSystem& file_system, const rtl::FileIdentity& identity) const;

 private:
  using Key = std::pair<const rtl::FileSystem*, std::pair<uint64_t, uint64_t>>;
  static Key KeyOf(const rtl::FileSystem& file_system, const rtl::FileIdentity& identity) {
    return {&file_system, {identity.device, identity.inode}};
  }

  mutable std::mutex mutex_;
  std::map<Key, int32_t> open_counts_;
};

// The process's registry.
TQVXOpenDatabaseFiles& OpenDatabaseFiles();

}  // namespace qvx

#pragma once
// TQVXTableReadLockRelease: gives back a read lock of a disk table that the scope has taken
// (its transaction-independent form, as a re-read or a BLOB read takes it), on every way out of
// the scope.

#include <cstdint>

#include "engine/disk/disk_table_data.h"

namespace qvx {

class TQVXTableReadLockRelease {
 public:
  TQVXTableReadLockRelease(TQVXDiskTableData& table, int32_t session_id)
      : table_(table), session_id_(session_id) {}
  ~TQVXTableReadLockRelease() {
    try {
      table_.UnlockTable(session_id_, ltRead, true);
    } catch (...) {  // the error on its way out, if any, is the one to report
    }
  }
  TQVXTableReadLockRelease(const TQVXTableReadLockRelease&) = delete;
  TQVXTableReadLockRelease& operator=(const TQVXTableReadLockRelease&) = delete;

 private:
  TQVXDiskTableData& table_;
  int32_t session_id_;
};

}  // namespace qvx

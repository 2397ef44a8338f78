/*
 * Stores at most one counted entry per lock kind and table, found by a linear scan in IndexOf.
 * AddLock and RemoveLock move the count up and down, and the file_held value of a removed entry
 * tells the caller whether a byte in the locks file must be cleared. IsCovered and NeedsFileLock
 * use LockCovers to decide which locks rest on another lock of the same session.
 */
#include "engine/storage/table_lock_list.h"

#include "engine/core/qvx_exception.h"

namespace qvx {

int32_t TQVXTableLockList::IndexOf(TQVXTableLockType kind, int32_t table) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == kind && entries_[i].table == table) return static_cast<int32_t>(i);
  }
  return -1;
}

void TQVXTableLockList::AddLock(TQVXTableLockType kind, int32_t table, bool file_held, bool flag,
                                const TQVXRecordID& record_id) {
  const int32_t index = IndexOf(kind, table);
  if (index != -1) {
    // A repeat only raises the count; the file_held, flag and record_id passed now are not stored.
    ++entries_[static_cast<size_t>(index)].count;
    return;
  }
  entries_.push_back({kind, table, 1, file_held, flag, record_id});
}

void TQVXTableLockList::RemoveLock(TQVXTableLockType kind, int32_t table, bool all, bool& had_file_lock) {
  const int32_t index = IndexOf(kind, table);
  if (index == -1) throw EQVXException(20202, "Cannot remove table lock. Lock not found");
  Entry& entry = entries_[static_cast<size_t>(index)];
  had_file_lock = false;
  // With all set the entry goes whatever its count; had_file_lock stays false while the entry
  // remains, e.g. when a count of 3 drops to 2.
  if (--entry.count == 0 || all) {
    had_file_lock = entry.file_held;
    entries_.erase(entries_.begin() + index);
  }
}

bool TQVXTableLockList::HasLockWithFlag(TQVXTableLockType kind, int32_t table, bool flag) const {
  const int32_t index = IndexOf(kind, table);
  return index != -1 && entries_[static_cast<size_t>(index)].flag == flag;
}

bool TQVXTableLockList::IsCovered(TQVXTableLockType kind, int32_t table) const {
  for (const Entry& entry : entries_) {
    // A record lock goes without handing its cover on (UnlockRecord keeps no other byte), so
    // it covers nothing; a lock granted by it would be left without a byte.
    if (entry.table != table || entry.kind == kind || entry.kind == ltRecord) continue;
    if (LockCovers(entry.kind, kind)) return true;
  }
  return false;
}

bool TQVXTableLockList::NeedsFileLock(int32_t index, TQVXTableLockType kind) const {
  const Entry& entry = entries_[static_cast<size_t>(index)];
  return LockCovers(kind, entry.kind) && !entry.file_held;
}

void TQVXTableLockList::CheckEmpty() const {
  if (!entries_.empty()) throw EQVXException(20201, "Some table locks still exist");
}

}  // namespace qvx

#pragma once
// TQVXTableLockList: the table locks one session slot holds, counted, so that repeated
// requests of a kind already held need no file access. An entry is file-held when its byte (or
// for ltExclusive the whole-file lock) is set in the table's locks file; a lock granted because
// another lock of the session covers it holds no byte until that lock goes.

#include <cstdint>
#include <vector>

#include "engine/storage/record_id.h"
#include "engine/storage/table_lock_type.h"

namespace qvx {

class TQVXTableLockList {
 public:
  struct Entry {
    TQVXTableLockType kind;
    int32_t table;  // start page of the table's locks file
    int32_t count;
    bool file_held;
    bool flag;
    // The record a record lock is on, so that a lock granted in memory can get its byte later.
    TQVXRecordID record_id;
  };

  void AddLock(TQVXTableLockType kind, int32_t table, bool file_held, bool flag,
               const TQVXRecordID& record_id = {});
  // Error: no such lock "Cannot remove table lock. Lock not found" (20202). had_file_lock tells
  // whether the entry went away holding its byte.
  void RemoveLock(TQVXTableLockType kind, int32_t table, bool all, bool& had_file_lock);
  bool HasLock(TQVXTableLockType kind, int32_t table) const { return IndexOf(kind, table) != -1; }
  bool HasLockWithFlag(TQVXTableLockType kind, int32_t table, bool flag) const;
  // Another lock of the session on the table covers the kind.
  bool IsCovered(TQVXTableLockType kind, int32_t table) const;
  void MarkFileHeld(int32_t index) { entries_[static_cast<size_t>(index)].file_held = true; }
  // The entry's lock is covered by kind and holds no byte of its own.
  bool NeedsFileLock(int32_t index, TQVXTableLockType kind) const;

  int32_t IndexOf(TQVXTableLockType kind, int32_t table) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  // Error: locks left "Some table locks still exist" (20201).
  void CheckEmpty() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace qvx

#pragma once
// TQVXTableLocksFile: the locks of one table, a direct-access internal file of 12 bytes per
// session slot (N slots, as many as the database had when the table was created):
//   k x N + s, k = 0..5   the lock byte of lock kind k for slot s (byte-locked while held)
//   6 x N + 6 x s         the record id that slot s holds its record lock on
// ltExclusive has no byte: it is the file's whole-file lock, which every other change of the
// file also takes briefly. The start page identifies the table in the lock lists.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/internal_direct_file.h"
#include "engine/storage/record_id.h"
#include "engine/storage/table_lock_type.h"

namespace qvx {

class TQVXTableLocksFile {
 public:
  static constexpr int32_t kBytesPerSlot = 12;

  explicit TQVXTableLocksFile(TQVXDiskPageManager& page_manager);

  // Creates the file for max_connections slots in the system session; it stays open.
  int32_t CreateFile(int32_t max_connections);
  void OpenFile(int32_t start_page_no);
  // Opens the file of a table in a file that no other process can use: none of them sets or
  // tests its bytes, so only the start page is noted, and the file's pages are read (and their
  // chain checked) when something first asks for more than the start page.
  void OpenFileAtFirstUse(int32_t start_page_no);
  void CloseFile();
  // Queues the file's pages for removal in the system session and closes it.
  void DeleteFile();
  bool IsOpen() const { return file_ != nullptr || unread_start_page_ >= 0; }
  int32_t Slots();

  // Error without an open file "Nil pointer occured" (10483).
  int32_t GetStartPageNo() const;
  // The file's pages in order; the same error.
  const std::vector<int32_t>& PageNumbers();

  // Sets or clears the slot's byte of a kind; false for ltExclusive. Error: a slot beyond the
  // file's "Cannot set table lock. Try to repair database or to increase number of allowed
  // connections" (20200).
  bool SetLockByte(int32_t slot, TQVXTableLockType kind);
  bool ClearLockByte(int32_t slot, TQVXTableLockType kind);
  // Whether a slot other than this one holds the kind (never for ltExclusive).
  bool OtherSessionsHoldKind(int32_t slot, TQVXTableLockType kind);
  // Whether the slot may take the kind: no other slot holds a kind that excludes it. With flag,
  // a request for ltTransactionWrite ignores other sessions' ltEdit locks.
  bool CanLock(int32_t slot, TQVXTableLockType kind, bool flag);

  // The slot's record lock byte, and the record id stored beside it.
  bool SetRecordLock(int32_t slot, const TQVXRecordID& record_id);
  bool ClearRecordLock(int32_t slot, const TQVXRecordID& record_id);
  // Whether another slot holds its record lock on this record.
  bool IsRecordLockedByOthers(int32_t slot, const TQVXRecordID& record_id);

  bool LockFile();
  bool UnlockFile();

 private:
  TQVXInternalDBDirectAccessFile& File(int32_t error_code);
  void CheckSlot(int32_t slot) const;
  int32_t LockBytePosition(int32_t slot, TQVXTableLockType kind) const { return kind * slots_ + slot; }

  TQVXDiskPageManager* page_manager_;
  std::unique_ptr<TQVXInternalDBDirectAccessFile> file_;
  int32_t slots_ = 0;
  // The start page of a file opened at its first use, until then; -1 otherwise.
  int32_t unread_start_page_ = -1;
};

}  // namespace qvx

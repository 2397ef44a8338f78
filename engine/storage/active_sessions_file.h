#pragma once
// TQVXActiveSessionsFile: one byte per session slot in a direct-access internal file. A slot
// is taken while its byte is byte-locked, so every process sees which slots are in use and
// the kernel frees the slots of a process that dies. The byte values mean nothing.
//
// In multi-user mode each connected session holds one slot, and its number is the session id.
// A single-user process locks every slot, which keeps multi-user processes out and fails while
// any of them is connected. The whole-file lock serialises the scans.

#include <cstdint>

#include "engine/storage/internal_direct_file.h"

namespace qvx {

class TQVXActiveSessionsFile {
 public:
  explicit TQVXActiveSessionsFile(TQVXDiskPageManager& page_manager);

  // Creates the file of max_connections slots in the system session and returns its start
  // page; the file object is closed again.
  int32_t CreateFile(int32_t max_connections);
  // Opens the file; its slots are its stored size, at most its size bound.
  void OpenFile(int32_t start_page_no);
  int32_t Slots() const { return slots_; }
  int32_t StartPageNo() const { return file_.StartPageNo(); }

  // The slot of a new session: 0 at once in single-user mode. Errors: the whole-file lock
  // cannot be had "Cannot connect session. Sessions file is locked" (20188); no free slot
  // "Cannot connect session. Maximum connections quantity exceeded or database is open in
  // single-user mode" (20094); releasing the whole-file lock fails (20093).
  int32_t ConnectSession();
  // Frees the session's slot (multi-user only). Errors: the slot cannot be unlocked
  // "Cannot disconnect session" (20095); the whole-file lock cannot be released (20096).
  void DisconnectSession(int32_t session_id);
  // Locks every slot when no slot is taken by anyone; false when any is, or when the
  // whole-file lock cannot be had. Error: releasing the whole-file lock fails (20240).
  bool LockAllSessions();
  // Releases every slot this process locked with LockAllSessions (release failure 20241).
  void UnlockAllSessions();

 private:
  // The whole-file lock, retried as every engine byte lock is; false when not obtained.
  bool RetryLockFile();
  void UnlockFile(int32_t error_code);

  TQVXDiskPageManager* page_manager_;
  TQVXInternalDBDirectAccessFile file_;
  int32_t slots_ = 0;
};

}  // namespace qvx

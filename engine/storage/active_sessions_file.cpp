#include "engine/storage/active_sessions_file.h"

#include <algorithm>

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXActiveSessionsFile::TQVXActiveSessionsFile(TQVXDiskPageManager& page_manager)
    : page_manager_(&page_manager), file_(page_manager, ptActiveSessionList) {}

int32_t TQVXActiveSessionsFile::CreateFile(int32_t max_connections) {
  file_.CreateFile(max_connections);
  const int32_t start = file_.StartPageNo();
  file_.CloseFile();
  return start;
}

void TQVXActiveSessionsFile::OpenFile(int32_t start_page_no) {
  file_.OpenFile(start_page_no);
  slots_ = std::min(file_.OpenedSize(), file_.SizeBound());
}

bool TQVXActiveSessionsFile::RetryLockFile() {
  rtl::Clock& clock = page_manager_->DatabaseFile().FileSystem().GetClock();
  for (int32_t attempt = 0; attempt < TQVXDiskPageManager::kLockRetries; ++attempt) {
    if (attempt > 0) clock.Sleep(TQVXDiskPageManager::kLockRetryDelay);
    if (file_.LockFile()) return true;
  }
  return false;
}

void TQVXActiveSessionsFile::UnlockFile(int32_t error_code) {
  if (!file_.UnlockFile()) throw EQVXException(error_code, "Cannot unlock sessions file");
}

int32_t TQVXActiveSessionsFile::ConnectSession() {
  if (!page_manager_->MultiUser()) return 0;
  // A scan without the whole-file lock could race a single-user process locking all slots.
  if (!RetryLockFile()) throw EQVXException(20188, "Cannot connect session. Sessions file is locked");
  int32_t slot = -1;
  rtl::ScopeGuard unlock_file([&] { file_.UnlockFile(); });
  for (int32_t candidate = 0; candidate < slots_; ++candidate) {
    if (file_.LockByte(candidate)) {
      slot = candidate;
      break;
    }
  }
  unlock_file.Dismiss();
  UnlockFile(20093);
  if (slot == -1) {
    throw EQVXException(
        20094,
        "Cannot connect session. Maximum connections quantity exceeded or database is open in "
        "single-user mode");
  }
  return slot;
}

void TQVXActiveSessionsFile::DisconnectSession(int32_t session_id) {
  if (!page_manager_->MultiUser()) return;
  // The slot is this process's own lock: it is released even when the whole-file lock cannot
  // be had, and only a lock that was obtained is released again.
  const bool file_locked = RetryLockFile();
  const bool released = session_id >= 0 && session_id < slots_ && file_.UnlockByte(session_id);
  if (file_locked) UnlockFile(20096);
  if (!released) throw EQVXException(20095, "Cannot disconnect session");
}

bool TQVXActiveSessionsFile::LockAllSessions() {
  if (!RetryLockFile()) return false;
  rtl::ScopeGuard unlock_file([&] { file_.UnlockFile(); });
  // One lock over all slot bytes conflicts with any slot byte held by anyone, exactly as a
  // test of the region followed by a lock per slot would, in one system call instead of
  // hundreds at every single-user open and close.
  const bool locked = file_.LockRegion(0, slots_);
  unlock_file.Dismiss();
  UnlockFile(20240);
  return locked;
}

void TQVXActiveSessionsFile::UnlockAllSessions() {
  const bool file_locked = RetryLockFile();
  file_.UnlockRegion(0, slots_);
  if (file_locked) UnlockFile(20241);
}

}  // namespace qvx

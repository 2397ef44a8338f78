/*
 * Keeps one table's lock bytes in an internal file of kBytesPerSlot bytes per session slot, so
 * that byte locks on it are visible to every process. The slot count comes from the file's size,
 * not from the caller, once the file is open. OpenFileAtFirstUse only stores a start page; File,
 * Slots and PageNumbers open it when first needed, so a bad start page fails then with the error
 * OpenFile would have thrown. Lock-kind regions are tested through OtherSessionsHoldKind, and
 * record ids are stored from offset 6 * slots_. Callers such as the lock manager bracket these
 * tests with LockFile and UnlockFile.
 */
#include "engine/storage/table_locks_file.h"

#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXTableLocksFile::TQVXTableLocksFile(TQVXDiskPageManager& page_manager) : page_manager_(&page_manager) {}

TQVXInternalDBDirectAccessFile& TQVXTableLocksFile::File(int32_t error_code) {
  if (file_ == nullptr && unread_start_page_ >= 0) OpenFile(unread_start_page_);
  if (file_ == nullptr) throw EQVXException(error_code, "Nil pointer occured");
  return *file_;
}

int32_t TQVXTableLocksFile::CreateFile(int32_t max_connections) {
  // The bound keeps kBytesPerSlot * max_connections within int32; the message multiplies in int64
  // so an oversized count is reported without overflowing.
  if (max_connections < 0 || max_connections > INT32_MAX / kBytesPerSlot) {
    throw EQVXException(10497, "Invalid internal file size: %d", {int64_t{max_connections} * kBytesPerSlot});
  }
  auto file = std::make_unique<TQVXInternalDBDirectAccessFile>(*page_manager_, ptTableLocks);
  file->CreateFile(kBytesPerSlot * max_connections);
  file_ = std::move(file);
  slots_ = max_connections;
  return file_->StartPageNo();
}

void TQVXTableLocksFile::OpenFile(int32_t start_page_no) {
  auto file = std::make_unique<TQVXInternalDBDirectAccessFile>(*page_manager_, ptTableLocks);
  file->OpenFile(start_page_no);
  // unread_start_page_ is cleared only after the open succeeds, so a throwing open leaves the
  // deferred page in place and the next use fails the same way.
  slots_ = file->OpenedSize() / kBytesPerSlot;
  file_ = std::move(file);
  unread_start_page_ = -1;
}

void TQVXTableLocksFile::OpenFileAtFirstUse(int32_t start_page_no) {
  CloseFile();
  unread_start_page_ = start_page_no;
}

void TQVXTableLocksFile::CloseFile() {
  file_.reset();
  slots_ = 0;
  unread_start_page_ = -1;
}

int32_t TQVXTableLocksFile::Slots() {
  if (file_ == nullptr && unread_start_page_ >= 0) File(10483);
  return slots_;
}

void TQVXTableLocksFile::DeleteFile() {
  File(10483).DeleteFile(-1);
  CloseFile();
}

int32_t TQVXTableLocksFile::GetStartPageNo() const {
  // A deferred file answers from the stored page without being opened.
  if (file_ == nullptr && unread_start_page_ >= 0) return unread_start_page_;
  if (file_ == nullptr) throw EQVXException(10483, "Nil pointer occured");
  return file_->StartPageNo();
}

const std::vector<int32_t>& TQVXTableLocksFile::PageNumbers() {
  return File(10483).Chain();
}

void TQVXTableLocksFile::CheckSlot(int32_t slot) const {
  if (slot < 0 || slot >= slots_) {
    throw EQVXException(
        20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  }
}

bool TQVXTableLocksFile::SetLockByte(int32_t slot, TQVXTableLockType kind) {
  TQVXInternalDBDirectAccessFile& file = File(10489);
  // ltExclusive has no byte in the file, so these calls give false for it, and CanLock never finds
  // it held by another slot.
  if (kind == ltExclusive) return false;
  CheckSlot(slot);
  return file.LockByte(LockBytePosition(slot, kind));
}

bool TQVXTableLocksFile::ClearLockByte(int32_t slot, TQVXTableLockType kind) {
  TQVXInternalDBDirectAccessFile& file = File(10494);
  if (kind == ltExclusive) return false;
  CheckSlot(slot);
  return file.UnlockByte(LockBytePosition(slot, kind));
}

bool TQVXTableLocksFile::OtherSessionsHoldKind(int32_t slot, TQVXTableLockType kind) {
  TQVXInternalDBDirectAccessFile& file = File(10490);
  if (kind == ltExclusive) return false;
  CheckSlot(slot);
  // Each kind's region holds slots_ bytes, and the two ranges skip only the caller's own byte;
  // with 500 slots, slot 0 and ltRead test 500..499 (empty) and 501 onward for 499 bytes.
  const int32_t first = kind * slots_;
  return file.IsRegionLocked(first, slot) || file.IsRegionLocked(first + slot + 1, slots_ - slot - 1);
}

bool TQVXTableLocksFile::CanLock(int32_t slot, TQVXTableLockType kind, bool flag) {
  for (int32_t i = 0; i < kTableLockTypeCount; ++i) {
    const auto held = static_cast<TQVXTableLockType>(i);
    if (LocksCompatible(held, kind)) continue;
    // With flag, a transaction write is let through other sessions' edit locks.
    if (flag && kind == ltTransactionWrite && held == ltEdit) continue;
    if (OtherSessionsHoldKind(slot, held)) return false;
  }
  return true;
}

bool TQVXTableLocksFile::SetRecordLock(int32_t slot, const TQVXRecordID& record_id) {
  TQVXInternalDBDirectAccessFile& file = File(10491);
  CheckSlot(slot);
  // The byte is taken before the id is written, so another slot's check never reads this slot's id
  // while the byte is clear.
  if (!file.LockByte(LockBytePosition(slot, ltRecord))) return false;
  uint8_t bytes[TQVXRecordID::kStoredSize];
  record_id.Store(bytes);
  // A lock without its record id would lock an unknown record.
  rtl::ScopeGuard unlock_record([&] { file.UnlockByte(LockBytePosition(slot, ltRecord)); });
  file.DirectWriteBuffer(bytes, TQVXRecordID::kStoredSize, 6 * slots_ + TQVXRecordID::kStoredSize * slot);
  unlock_record.Dismiss();
  return true;
}

bool TQVXTableLocksFile::ClearRecordLock(int32_t slot, const TQVXRecordID&) {
  TQVXInternalDBDirectAccessFile& file = File(10492);
  CheckSlot(slot);
  // Only the byte is cleared; the stored id stays, but IsRecordLockedByOthers ignores ids whose
  // byte is clear.
  return file.UnlockByte(LockBytePosition(slot, ltRecord));
}

bool TQVXTableLocksFile::IsRecordLockedByOthers(int32_t slot, const TQVXRecordID& record_id) {
  TQVXInternalDBDirectAccessFile& file = File(10493);
  CheckSlot(slot);
  // The single region test skips reading every id when no other slot holds a record lock.
  if (!OtherSessionsHoldKind(slot, ltRecord)) return false;
  std::vector<uint8_t> ids(static_cast<size_t>(slots_) * TQVXRecordID::kStoredSize);
  file.DirectReadBuffer(ids.data(), static_cast<int32_t>(ids.size()), 6 * slots_);
  for (int32_t other = 0; other < slots_; ++other) {
    if (other == slot) continue;
    if (TQVXRecordID::Load(ids.data() + static_cast<size_t>(other) * TQVXRecordID::kStoredSize) !=
        record_id) {
      continue;
    }
    // An id left behind by a cleared lock matches but does not count, since its byte is no longer
    // locked.
    if (file.IsByteLocked(LockBytePosition(other, ltRecord))) return true;
  }
  return false;
}

bool TQVXTableLocksFile::LockFile() {
  return File(10490).LockFile();
}
bool TQVXTableLocksFile::UnlockFile() {
  return File(10490).UnlockFile();
}

}  // namespace qvx

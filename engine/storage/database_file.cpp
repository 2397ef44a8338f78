/*
 * Wraps one file handle for the storage engine. Create and both opens attach a handle and register
 * its identity, so a later create in this process refuses a file still open here; close and
 * destruction unregister it. Reads may be answered from a read-ahead buffer, which every write,
 * size change and close discards. Writes and size changes first tell an attached undo what they
 * replace. File system errors become engine exceptions with the caller's code, and FindHeader
 * locates the database header at offset 0 or anywhere later in the file.
 */
#include "engine/storage/database_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/storage/open_database_files.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"

namespace qvx {
namespace {

// The whole file, for asking whether anyone holds a lock anywhere in it.
constexpr int64_t kWholeFile = std::numeric_limits<int64_t>::max();
// Bytes read per step when the header does not start the file; successive windows advance by this
// less kHeaderProbeSize, 10000 - 18 = 9982.
constexpr int64_t kHeaderSearchWindow = 10000;
// What an open needs after a header at the start of the file: the header, the password block and
// the lock area's size, read at once.
constexpr int64_t kHeaderProbeWindow = 512;
// Signature and size field: what must fit for a header to be recognised.
constexpr int64_t kHeaderProbeSize = kDatabaseSignatureSize + 2;

// Needs kHeaderProbeSize readable bytes: the signature, then a little-endian 16-bit size equal to
// kDatabaseHeaderSize; later bytes are not examined.
bool IsHeaderAt(const uint8_t* bytes) {
  return std::memcmp(bytes, kDatabaseSignature, kDatabaseSignatureSize) == 0 &&
         rtl::LoadLE16(bytes + kDatabaseSignatureSize) == kDatabaseHeaderSize;
}

}  // namespace

// The file system is held by pointer and must outlive this object, which starts closed.
TQVXDatabaseFile::TQVXDatabaseFile(rtl::FileSystem& file_system) : file_system_(&file_system) {}

// CloseFile's steps without RequireOpen, so destroying a closed object does nothing.
TQVXDatabaseFile::~TQVXDatabaseFile() {
  if (handle_ == nullptr) return;
  OpenDatabaseFiles().Unregister(*file_system_, identity_);
  EndReadAhead();
  handle_.reset();  // a failing close cannot be reported from here
}

void TQVXDatabaseFile::RequireOpen(const char* operation) const {
  if (handle_ == nullptr) {
    throw EQVXException(30376, "Cannot perform this operation (%s) on a closed file", {operation});
  }
}

void TQVXDatabaseFile::RequireClosed(const char* operation) const {
  if (handle_ != nullptr) {
    throw EQVXException(30377, "Cannot perform this operation (%s) on a opened file", {operation});
  }
}

// Shared by create and both opens, and only reached after RequireClosed. It drops the size and
// read-ahead left by an earlier open before taking the new handle.
void TQVXDatabaseFile::Attach(std::unique_ptr<rtl::FileHandle> handle) {
  seen_size_ = 0;
  EndReadAhead();
  identity_ = handle->Identity();
  handle_ = std::move(handle);
  OpenDatabaseFiles().Register(*file_system_, identity_);
}

void TQVXDatabaseFile::CreateFile(const std::string& file_name) {
  RequireClosed("CreateFile");
  if (file_name.find_first_not_of(" \t") == std::string::npos) {
    throw EQVXException(30374, "Cannot create file with blank FileName");
  }
  try {
    // An existing file is replaced only if no open here has its identity and, when writable, a
    // trial lock of the whole file is not refused. A granted trial lock is released at once; an
    // unavailable one leaves in_use as it was.
    if (std::optional<rtl::FileIdentity> existing = file_system_->Identity(file_name)) {
      bool in_use = OpenDatabaseFiles().IsOpen(*file_system_, *existing);
      if (!in_use && file_system_->CanWrite(file_name)) {
        std::unique_ptr<rtl::FileHandle> probe = file_system_->Open(file_name, rtl::FileAccess::ReadWrite);
        const rtl::LockResult result = probe->Lock(0, kWholeFile);
        if (result.status == rtl::LockStatus::Refused) in_use = true;
        if (result.status == rtl::LockStatus::Granted) probe->Unlock(0, kWholeFile);
      }
      // Not an EOSError, so the catch below lets it reach the caller unchanged rather than as
      // 30361.
      if (in_use) throw EQVXException(10472, "Error - database file %s is in use.", {file_name});
      file_system_->Delete(file_name);
    }
    Attach(file_system_->Create(file_name));
  } catch (const rtl::EOSError& error) {
    throw EQVXFileError(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                        {file_name, error.ErrorCode(), error.Message()});
  }
  // Set only after a successful attach; a created file is always read-write with share mode none.
  file_name_ = file_name;
  access_mode_ = kAccessReadWrite;
  share_mode_ = kShareNone;
  locking_unavailable_ = false;
  syncs_held_back_ = false;
}

void TQVXDatabaseFile::OpenFile(const std::string& file_name, uint8_t access_mode, uint8_t share_mode) {
  RequireClosed("OpenFile");
  // Both modes are checked before any file system call, so a bad mode never leaves a handle open.
  if (access_mode > kAccessReadWrite)
    throw EQVXException(30366, "Unknown Access mode: '%d'", {int{access_mode}});
  if (share_mode > kShareRead) throw EQVXException(30367, "Unknown Share mode: '%d'", {int{share_mode}});
  try {
    // Only the access mode reaches the file system; the share mode is just recorded.
    Attach(file_system_->Open(
        file_name, access_mode == kAccessReadOnly ? rtl::FileAccess::ReadOnly : rtl::FileAccess::ReadWrite));
  } catch (const rtl::EOSError& error) {
    throw EQVXFileError(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {file_name, error.ErrorCode(), error.Message()});
  }
  AdoptOpenedName(file_name, access_mode, share_mode);
}

void TQVXDatabaseFile::AdoptOpenedName(const std::string& file_name, uint8_t access_mode,
                                       uint8_t share_mode) {
  file_name_ = file_name;
  access_mode_ = access_mode;
  share_mode_ = share_mode;
  locking_unavailable_ = false;
  syncs_held_back_ = false;
}

bool TQVXDatabaseFile::OpenFileIfWritable(const std::string& file_name, uint8_t share_mode) {
  RequireClosed("OpenFile");
  if (share_mode > kShareRead) throw EQVXException(30367, "Unknown Share mode: '%d'", {int{share_mode}});
  try {
    Attach(file_system_->Open(file_name, rtl::FileAccess::ReadWrite));
  } catch (const rtl::EOSError& error) {
    const int code = error.ErrorCode();
    // Only these errors on an existing file give false with the object still closed; on a missing
    // file, or for any other error, 30364 is raised.
    const bool refused_writing = code == EACCES || code == EROFS || code == EPERM;
    // A folder that cannot be searched refuses as well: that file is not there to be read.
    if (refused_writing && file_system_->FileExists(file_name)) return false;
    throw EQVXFileError(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {file_name, code, error.Message()});
  }
  AdoptOpenedName(file_name, kAccessReadWrite, share_mode);
  return true;
}

void TQVXDatabaseFile::CloseFile() {
  RequireOpen("CloseFile");
  OpenDatabaseFiles().Unregister(*file_system_, identity_);
  EndReadAhead();
  handle_.reset();
}

int64_t TQVXDatabaseFile::GetSize() {
  RequireOpen("GetSize");
  try {
    // Overwritten with each answer, so a smaller size found now also lowers seen_size_.
    seen_size_ = handle_->Size();
    return seen_size_;
  } catch (const rtl::EOSError& error) {
    throw EQVXFileError(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {file_name_, error.ErrorCode(), error.Message()});
  }
}

void TQVXDatabaseFile::SetSize(int64_t size) {
  RequireOpen("SetSize");
  EndReadAhead();
  // The undo is told before the resize, so an exception from it leaves the file unchanged;
  // seen_size_ changes only after the resize succeeds.
  if (undo_ != nullptr) undo_->BeforeSetSize(size, 30370);
  try {
    handle_->SetSize(size);
    seen_size_ = size;
  } catch (const rtl::EOSError& error) {
    throw EQVXFileError(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                        {file_name_, size, error.ErrorCode(), error.Message()});
  }
}

bool TQVXDatabaseFile::Reaches(int64_t end) {
  // With seen_size_ 8192, end 4096 answers without a system call; end 12288 calls GetSize, which
  // also refreshes seen_size_.
  return end <= seen_size_ || end <= GetSize();
}

// Called while building an error message, so a failing size query yields -1 instead of a second
// exception.
int64_t TQVXDatabaseFile::SizeForMessage() {
  try {
    return handle_->Size();
  } catch (const rtl::EOSError&) {
    return -1;
  }
}

void TQVXDatabaseFile::RaiseFileError(int32_t error_code, const char* what, int64_t position, int64_t count,
                                      int os_error, const std::string& os_message) {
  // position fills both Position and FilePosition in the format.
  const std::initializer_list<rtl::FormatArg> args = {what,     file_name_,       position, count,
                                                      position, SizeForMessage(), os_error, os_message};
  constexpr const char* kFormat =
      "Cannot %s file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. "
      "ErrorMessage: %s";
  // A read past the end is the data's fault (a page number from a damaged page); an error code is
  // the disk's.
  if (os_error != 0) throw EQVXFileError(error_code, kFormat, args);
  throw EQVXException(error_code, kFormat, args);
}

void TQVXDatabaseFile::ReadAhead(int64_t position, int64_t count) {
  RequireOpen("ReadAhead");
  // A run of read-aheads (a scan stepping through a table) reads into the buffer of the one
  // before: no allocation and no fresh memory to fault in at every step.
  ahead_size_ = 0;
  // A negative position or a count of zero or less also frees the buffer; a read that throws keeps
  // the buffer but holds nothing, since ahead_size_ is already 0.
  if (position < 0 || count <= 0) return EndReadAhead();
  // The buffer only grows; a smaller read-ahead reuses a larger one, and capacity is zeroed first
  // so a failing allocation leaves no stale capacity.
  if (ahead_capacity_ < count) {
    ahead_.reset();
    ahead_capacity_ = 0;
    ahead_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
    ahead_capacity_ = count;
  }
  int64_t read = 0;
  try {
    read = handle_->ReadAt(ahead_.get(), count, position);
  } catch (const rtl::EOSError&) {
    return;
  }
  // A short read keeps only what was read: ReadAhead(200, 150) on a 300-byte file holds 100 bytes
  // from 200.
  ahead_size_ = std::max<int64_t>(read, 0);
  ahead_position_ = position;
}

void TQVXDatabaseFile::EndReadAhead() noexcept {
  ahead_size_ = 0;
  ahead_capacity_ = 0;
  ahead_.reset();
}

bool TQVXDatabaseFile::ReadFromAhead(void* buffer, int64_t position, int64_t count) const {
  // With 100 bytes held from 200, (250, 50) is copied from the buffer, while (190, 20) and (290,
  // 20) fall outside and go to the file.
  if (ahead_size_ == 0 || position < ahead_position_ || count < 0 ||
      position - ahead_position_ + count > ahead_size_)
    return false;
  std::memcpy(buffer, ahead_.get() + (position - ahead_position_), static_cast<size_t>(count));
  return true;
}

bool TQVXDatabaseFile::ReadBuffer(void* buffer, int64_t position, int64_t count) {
  RequireOpen("ReadBuffer");
  // Bad arguments, an OS error and a read returning fewer than count bytes all give false, never
  // an exception.
  if (position < 0 || count < 0) return false;
  if (ReadFromAhead(buffer, position, count)) return true;
  try {
    return handle_->ReadAt(buffer, count, position) == count;
  } catch (const rtl::EOSError&) {
    return false;
  }
}

void TQVXDatabaseFile::ReadBufferEx(void* buffer, int32_t error_code, int64_t position, int64_t count) {
  RequireOpen("ReadBuffer");
  // os_error stays 0 for a short read or bad arguments, so RaiseFileError throws a plain
  // EQVXException; only a handle error yields an EQVXFileError.
  int os_error = 0;
  std::string os_message = "Unexpected end of file";
  if (position >= 0 && count >= 0) {
    if (ReadFromAhead(buffer, position, count)) return;
    try {
      if (handle_->ReadAt(buffer, count, position) == count) return;
    } catch (const rtl::EOSError& error) {
      os_error = error.ErrorCode();
      os_message = error.Message();
    }
  } else {
    os_message = "Invalid position or count";
  }
  RaiseFileError(error_code, "Read from", position, count, os_error, os_message);
}

void TQVXDatabaseFile::WriteBuffer(const void* buffer, int32_t error_code, int64_t position, int64_t count) {
  RequireOpen("WriteBuffer");
  // RaiseFileError never returns, so bad arguments stop before the read-ahead is dropped or the
  // undo is told.
  if (position < 0 || count < 0)
    RaiseFileError(error_code, "Write to", position, count, 0, "Invalid position or count");
  EndReadAhead();
  // An exception from the undo prevents the write. After a successful write of 64 bytes at 100,
  // seen_size_ is at least 164.
  if (undo_ != nullptr) undo_->BeforeWrite(position, count, error_code);
  try {
    handle_->WriteAt(buffer, count, position);
    seen_size_ = std::max(seen_size_, position + count);
  } catch (const rtl::EOSError& error) {
    RaiseFileError(error_code, "Write to", position, count, error.ErrorCode(), error.Message());
  }
}

void TQVXDatabaseFile::WriteGathered(std::span<const std::span<const uint8_t>> pieces, int32_t error_code,
                                     int64_t position) {
  RequireOpen("WriteBuffer");
  int64_t count = 0;
  // The undo, the messages and seen_size_ all use the sum of piece sizes; no pieces gives count 0.
  for (const std::span<const uint8_t>& piece : pieces) count += static_cast<int64_t>(piece.size());
  if (position < 0) RaiseFileError(error_code, "Write to", position, count, 0, "Invalid position or count");
  EndReadAhead();
  if (undo_ != nullptr) undo_->BeforeWrite(position, count, error_code);
  try {
    handle_->WriteGatheredAt(pieces, position);
    seen_size_ = std::max(seen_size_, position + count);
  } catch (const rtl::EOSError& error) {
    RaiseFileError(error_code, "Write to", position, count, error.ErrorCode(), error.Message());
  }
}

void TQVXDatabaseFile::FlushFileBuffers() {
  RequireOpen("FlushFileBuffers");
  // While syncs are held back, this returns without reaching the handle.
  if (syncs_held_back_) return;
  try {
    handle_->Sync();
  } catch (const rtl::EOSError& error) {
    throw EQVXFileError(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                        {file_name_, error.ErrorCode(), error.Message()});
  }
}

void TQVXDatabaseFile::HoldBackSyncs(bool hold) {
  RequireOpen("HoldBackSyncs");
  if (hold) {
    syncs_held_back_ = true;
    return;
  }
  if (!syncs_held_back_) return;
  // The sync is made even when no step asked for one: the file may hold writes made before the
  // hold through another open of it (a work file created unsynced).
  syncs_held_back_ = false;
  FlushFileBuffers();
}

bool TQVXDatabaseFile::LockResultGranted(const rtl::LockResult& result) {
  // Once Unavailable is seen, the flag stays set until the next open or create, and later refusals
  // also count as granted.
  if (result.status == rtl::LockStatus::Unavailable) locking_unavailable_ = true;
  if (result.status == rtl::LockStatus::Granted) return true;
  // Without byte locks every lock counts as granted and the engine runs without cross-process
  // locking.
  return locking_unavailable_;
}

bool TQVXDatabaseFile::LockByte(int64_t count, int64_t position) {
  RequireOpen("LockByte");
  // Callers pass count first, while the handle takes position first.
  return LockResultGranted(handle_->Lock(position, count));
}

bool TQVXDatabaseFile::UnlockByte(int64_t count, int64_t position) {
  RequireOpen("UnlockByte");
  return LockResultGranted(handle_->Unlock(position, count));
}

bool TQVXDatabaseFile::IsByteLocked(int64_t position) {
  RequireOpen("IsByteLocked");
  return IsRegionLocked(1, position);
}

bool TQVXDatabaseFile::IsRegionLocked(int64_t count, int64_t position) {
  RequireOpen("IsRegionLocked");
  // Tests by trying the lock: granted means unheld and is released at once, refused means held,
  // and unavailable records that and reports unlocked.
  const rtl::LockResult result = handle_->Lock(position, count);
  if (result.status == rtl::LockStatus::Granted) {
    handle_->Unlock(position, count);
    return false;
  }
  if (result.status == rtl::LockStatus::Unavailable) {
    locking_unavailable_ = true;
    return false;
  }
  return true;
}

bool TQVXDatabaseFile::FindHeader(int64_t& offset) {
  std::vector<uint8_t> from_header;
  int64_t file_size = 0;
  return FindHeader(offset, from_header, file_size);
}

bool TQVXDatabaseFile::FindHeader(int64_t& offset, std::vector<uint8_t>& from_header, int64_t& file_size) {
  RequireOpen("FindHeader");
  from_header.clear();
  const int64_t size = GetSize();
  file_size = size;
  // A file shorter than a header returns false without reading, though file_size is still
  // reported.
  if (size < kDatabaseHeaderSize) return false;
  // Nearly every file starts with its header: a small read finds it without the window search
  // (and without the search's large buffers).
  {
    // Tries offset 0 with one read of up to 512 bytes. Since size is at least 76, length covers
    // IsHeaderAt, and on a match every byte read is handed back.
    std::array<uint8_t, kHeaderProbeWindow> probe;
    const int64_t length = std::min(kHeaderProbeWindow, size);
    if (!ReadBuffer(probe.data(), 0, length)) return false;
    if (IsHeaderAt(probe.data())) {
      offset = 0;
      from_header.assign(probe.begin(), probe.begin() + length);
      return true;
    }
  }
  std::vector<uint8_t> window(static_cast<size_t>(std::min(kHeaderSearchWindow, size)));
  // Windows overlap by the signature and its size field, so a header across two windows is
  // seen whole in the second.
  for (int64_t start = 0; start + kHeaderProbeSize <= size; start += kHeaderSearchWindow - kHeaderProbeSize) {
    const int64_t length = std::min<int64_t>(kHeaderSearchWindow, size - start);
    if (!ReadBuffer(window.data(), start, length)) return false;
    const uint8_t* bytes = window.data();
    for (int64_t at = 0; at + kHeaderProbeSize <= length; ++at) {
      // memchr jumps to the next byte equal to the signature's first; a match too near the window
      // end to hold 18 bytes is left for the next window.
      const void* found = std::memchr(bytes + at, kDatabaseSignature[0], static_cast<size_t>(length - at));
      if (found == nullptr) break;
      at = static_cast<const uint8_t*>(found) - bytes;
      if (at + kHeaderProbeSize > length) break;
      // A signature whose full header would run past the end of the file is skipped, and the scan
      // continues.
      if (IsHeaderAt(bytes + at) && start + at + kDatabaseHeaderSize <= size) {
        offset = start + at;
        // Hands back bytes up to this window's end, which can be fewer than 76 when the header
        // crosses that end.
        from_header.assign(bytes + at, bytes + length);
        return true;
      }
    }
    // Stops once a window reached the end of the file, so the tail is not searched twice.
    if (start + length >= size) break;
  }
  return false;
}

}  // namespace qvx

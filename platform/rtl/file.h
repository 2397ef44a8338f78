#pragma once
// TFile: an owned operating-system file handle with 64-bit positional reads and writes,
// a stream-like current position, truncation, durable flush and byte-range locks.
//
// Every failure raises EOSError whose message is the system's text for the error
// (SysErrorMessage) and whose ErrorCode() is the errno value, so callers can build their
// own messages around both.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/rtl/byte_range_lock.h"
#include "platform/rtl/stream.h"

namespace rtl {

// Open modes as the platform's file open takes them: an access part and a sharing part.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
// Creates the file, or empties an existing one, and opens it for reading and writing.
inline constexpr uint16_t fmCreate = 0xFFFF;

// The system's text for an errno value.
std::string SysErrorMessage(int error_code);
// Raises EOSError for error_code with SysErrorMessage as its text.
[[noreturn]] void RaiseOSError(int error_code);

// Where a seek by offset from origin leads a reader of a file that stands at position; size_of
// gives the file's size and is asked only from its end. A position before the start, one past
// 63 bits and an unknown origin raise EOSError (EINVAL).
template <class SizeOf>
int64_t SeekTarget(int64_t position, int64_t offset, TSeekOrigin origin, SizeOf size_of) {
  int64_t base = 0;
  switch (origin) {
    case soBeginning:
      break;
    case soCurrent:
      base = position;
      break;
    case soEnd:
      base = size_of();
      break;
    default:
      RaiseOSError(EINVAL);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) RaiseOSError(EINVAL);
  return target;
}

// Device and inode: two names lead to the same file exactly when these are equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file a path names (links followed); empty when it cannot be found.
std::optional<FileIdentity> GetFileIdentity(const std::string& path);

class TFile {
 public:
  TFile() = default;  // closed
  ~TFile();           // closes quietly
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens an existing file (or with fmCreate creates/empties it). The sharing bits are
  // accepted and ignored: Linux has no share modes, and cooperation between processes
  // goes through the byte-range locks. A directory is refused (EISDIR).
  static TFile Open(const std::string& path, uint16_t mode);
  // Same as Open(path, fmCreate).
  static TFile Create(const std::string& path);
  // Takes ownership of an open descriptor (for instance one from mkstemp).
  static TFile Adopt(int fd, std::string path, bool writable);

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& Path() const { return path_; }
  bool Writable() const { return writable_; }

  // Reads up to count bytes at offset, retrying interrupted and short transfers; returns the
  // bytes read, fewer than count only at the end of the file.
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
  // Writes all count bytes at offset (growing the file as needed).
  void WriteAt(const void* buffer, int64_t count, int64_t offset);
  // Writes the pieces one after the other from offset, as WriteAt of their bytes laid end to end
  // would, in as few system calls as the system allows instead of one per piece.
  void WriteGatheredAt(std::span<const std::span<const uint8_t>> pieces, int64_t offset);

  // Stream-like access at the handle's own current position (independent of the
  // descriptor's offset). Seek returns the new position; a negative result is refused (EINVAL).
  int64_t Read(void* buffer, int64_t count);
  void Write(const void* buffer, int64_t count);
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  int64_t Position() const { return position_; }

  int64_t Size() const;
  // Sets the file's length to new_size; the current position is left as it is.
  void SetSize(int64_t new_size);
  // Ends the file at the current position (SetEndOfFile).
  void Truncate() { SetSize(position_); }
  // Pushes written data to the device (fdatasync).
  void Flush();
  FileIdentity Identity() const;

  // Byte-range locks held through this handle (see byte_range_lock.h); released on close.
  ByteRangeLocks& Locks() { return locks_; }

  // Closes the handle; raises when the system reports a failure (the handle is gone anyway).
  void Close();

 private:
  TFile(int fd, std::string path, bool writable);
  void CheckOpen() const;

  int fd_ = -1;
  std::string path_;
  bool writable_ = false;
  int64_t position_ = 0;
  // The file's device and inode as the open found them: an open descriptor keeps its file.
  std::optional<FileIdentity> identity_;
  ByteRangeLocks locks_;
};

}  // namespace rtl

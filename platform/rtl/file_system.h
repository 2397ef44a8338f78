#pragma once
// The file system as the storage engine sees it: opening, creating and removing files, their
// identity, and the clock that paces every retry loop. The engine takes a FileSystem through
// its open options and never reaches the operating system directly, so that tests can put a
// file system in its place that fails on purpose or forgets unsynced writes as a power loss
// would.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/rtl/byte_range_lock.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file.h"

namespace rtl {

// One open file. Reads and writes are positional; there is no shared file position and no
// public descriptor. Failures raise EOSError with the errno value as ErrorCode().
class FileHandle {
 public:
  virtual ~FileHandle() = default;

  virtual const std::string& Path() const = 0;
  virtual bool Writable() const = 0;

  // Reads up to count bytes at offset; fewer only at the end of the file.
  virtual int64_t ReadAt(void* buffer, int64_t count, int64_t offset) = 0;
  // Writes all count bytes at offset, growing the file as needed.
  virtual void WriteAt(const void* buffer, int64_t count, int64_t offset) = 0;
  // Writes the pieces one after the other from offset, as WriteAt of their bytes laid end to end
  // would. Here a WriteAt per piece, so that a handle of tests that fails or stops at a chosen
  // write meets each piece; the system's files write them in one call.
  virtual void WriteGatheredAt(std::span<const std::span<const uint8_t>> pieces, int64_t offset) {
    for (const std::span<const uint8_t>& piece : pieces) {
      WriteAt(piece.data(), static_cast<int64_t>(piece.size()), offset);
      offset += static_cast<int64_t>(piece.size());
    }
  }
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t new_size) = 0;
  // Makes every write so far durable (fdatasync).
  virtual void Sync() = 0;
  virtual FileIdentity Identity() = 0;

  // Byte-range locks held through this handle, with the semantics of byte_range_lock.h:
  // per handle, not re-entrant, refused rather than waited for, released on close.
  virtual LockResult Lock(int64_t position, int64_t count) = 0;
  virtual LockResult Unlock(int64_t position, int64_t count) = 0;

  // Closes the handle, releasing its locks, and raises EOSError when the system reports a
  // failure; the handle is closed either way, later calls fail with EBADF and a second Close
  // does nothing. Destroying a handle closes it quietly.
  virtual void Close() = 0;
};

enum class FileAccess { ReadOnly, ReadWrite };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file. Raises EOSError (ENOENT, EACCES, EISDIR, ...).
  virtual std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) = 0;
  // Creates a file, or empties an existing one, open for reading and writing.
  virtual std::unique_ptr<FileHandle> Create(const std::string& path) = 0;
  // A new, already unlinked temporary file ("QVX" prefix in $TMPDIR, else /tmp).
  virtual std::unique_ptr<FileHandle> CreateTemporary() = 0;

  // Both raise EOSError on failure. A rename survives a power cut only once the folder that
  // holds its names was synced after it (SyncDirectory).
  virtual void Delete(const std::string& path) = 0;
  virtual void Rename(const std::string& old_path, const std::string& new_path) = 0;
  // Makes the names in the folder durable: the files created, deleted and renamed in it so far
  // survive a power cut. Raises EOSError on failure.
  virtual void SyncDirectory(const std::string& folder) = 0;

  virtual bool FileExists(const std::string& path) = 0;
  // Whether the file exists and this process may write it; never touches the file's bytes.
  virtual bool CanWrite(const std::string& path) = 0;
  // Device and inode of the file a path names (links followed); empty when there is none.
  virtual std::optional<FileIdentity> Identity(const std::string& path) = 0;
  // The canonical spelling of a path (links followed where the file exists).
  virtual std::string CanonicalPath(const std::string& path) = 0;

  // Tick count and sleep for every retry loop that works on files of this file system.
  virtual Clock& GetClock() = 0;
  // count random bytes for what must differ between files and runs (password check bytes, the
  // seeds of write counters and lock waits). Raises EOSError when the source fails.
  virtual void FillRandom(void* buffer, size_t count) = 0;
};

// A handle over a file that is already open (for instance one made by mkstemp).
std::unique_ptr<FileHandle> AdoptFile(TFile file);

// The operating system's file system with the system clock. Stateless; shared by all.
FileSystem& PosixFileSystem();

// The operating system's file system with another clock (tests of lock retries).
std::unique_ptr<FileSystem> MakePosixFileSystem(Clock& clock);

}  // namespace rtl

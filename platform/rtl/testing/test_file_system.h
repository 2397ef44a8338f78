#pragma once
// TestFileSystem: an in-memory FileSystem for tests that must see what a power loss or a failing
// disk does to the engine.
//
// The model, kept deliberately exact so that a crash test can name the state it expects:
// - Every file has a durable content (what the disk holds for sure) and a current content (what
//   reads see). A write or a size change applies to the current content at once and joins the
//   list of unsynced changes, in the order the calls were made across all files. Sync of a
//   handle makes its file's current content durable and takes that file's changes off the list.
// - Creating and deleting a file are durable at once. Creating over an existing file empties it
//   through an unsynced size change, as O_TRUNC does. A rename applies at once, and a crash
//   undoes it (the file it replaced comes back) unless SyncDirectory of the folders of both its
//   names came after it: so a test sees whether a rename that must survive is followed by a
//   directory sync. Creates and deletes need none here; the engine's own files never vanish.
// - SimulateCrash(policy) is a power loss and restart: the renames not made durable are undone,
//   latest first; each file goes back to its durable content, then the policy replays a prefix
//   of the unsynced changes in their order (the first
//   kept_writes whole, then the first torn_bytes of the next write) and drops the rest. Every
//   handle open before the crash is dead afterwards (each call raises EIO), every byte-range lock
//   is gone, unnamed temporary files are gone, and armed faults are cleared.
// - Calls are counted per kind, from 1. A fault armed for the n-th call of a kind fires once, on
//   that call: so a test can run an operation once, read CallCount(FileOperation::Write) or
//   CallCount(FileOperation::Sync), and then repeat it with a power loss at every write position
//   and every sync point. A lasting fault fires at its call and every later call of its kind.
// - A PowerLoss fault cuts the power at its call: a Write or SetSize hit by it is still issued
//   (it joins the unsynced changes, so the crash policy decides whether and how much of it
//   lands); any other call does nothing. From then on every call of a handle and every Open,
//   Create, Delete and Rename raises EIO (locks answer Failed with EIO) until SimulateCrash.
// - Byte-range locks behave as byte_range_lock.h describes: per handle, two handles of one file
//   exclude each other, a read-only handle takes shared locks, an overlapping request of the same
//   handle is refused, an unlock must name a held range exactly, closing a handle releases its
//   locks. A closed handle answers EBADF.
//
// Contents live in memory: a file grows to at most 1 GiB (EFBIG beyond). Safe to use from several
// threads. Handles may outlive the file system object.

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/file_system.h"

namespace rtl {

enum class FileOperation {
  Open,  // Open and CreateTemporary
  Create,
  Read,
  Write,
  Sync,
  SetSize,
  Delete,
  Rename,
  Lock,
  Unlock,
  Random,  // FillRandom
  SyncDirectory,
};
inline constexpr int kFileOperationCount = 12;

// What an armed fault does to the call it hits.
struct FileFault {
  enum class Kind { Error, ShortRead, PowerLoss };
  Kind kind = Kind::Error;
  int error_code = EIO;
  // Error on a Write: the first bytes of the write that land before the error.
  // ShortRead: the most bytes the read returns.
  int64_t bytes = 0;

  // The call fails with error_code and changes nothing (a lock answers Failed).
  static FileFault Error(int error_code) { return {Kind::Error, error_code, 0}; }
  // The disk is full: a write stores its first bytes_written bytes, then fails with ENOSPC.
  static FileFault NoSpace(int64_t bytes_written = 0) { return {Kind::Error, ENOSPC, bytes_written}; }
  // A read returns at most bytes bytes although more are there.
  static FileFault ShortRead(int64_t bytes) { return {Kind::ShortRead, 0, bytes}; }
  static FileFault PowerLoss() { return {Kind::PowerLoss, EIO, 0}; }
};

// Which unsynced changes survive a crash: the first kept_writes whole (a negative count counts
// from the end, so -1 keeps all but the last), then the first torn_bytes of the next one when it
// is a write (a size change cannot tear: it is dropped), and nothing after.
struct CrashPolicy {
  int64_t kept_writes = 0;
  int64_t torn_bytes = 0;

  static CrashPolicy DropUnsynced() { return {0, 0}; }
  static CrashPolicy KeepUnsynced() { return {std::numeric_limits<int64_t>::max(), 0}; }
  // Keeps every unsynced change but the last, and of that (a write) its first bytes.
  static CrashPolicy TearLastWrite(int64_t bytes) { return {-1, bytes}; }
  static CrashPolicy KeepFirst(int64_t writes, int64_t torn_bytes = 0) { return {writes, torn_bytes}; }
};

// One change made since its file's last sync.
struct UnsyncedChange {
  std::string path;  // the file's name when the change was made
  bool size_change = false;
  int64_t offset = 0;  // a write's offset, or the new size
  int64_t count = 0;   // a write's byte count; 0 for a size change
};

class TestFileSystem final : public FileSystem {
 public:
  // The file system's clock is its own FakeClock, or the one given (kept alive by the caller).
  TestFileSystem();
  explicit TestFileSystem(Clock& clock);
  ~TestFileSystem() override;
  TestFileSystem(const TestFileSystem&) = delete;
  TestFileSystem& operator=(const TestFileSystem&) = delete;

  // Paths are compared after lexical normalisation (CanonicalPath): "a//b/../c" is "/a/c".
  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) override;
  std::unique_ptr<FileHandle> Create(const std::string& path) override;
  std::unique_ptr<FileHandle> CreateTemporary() override;
  void Delete(const std::string& path) override;
  void Rename(const std::string& old_path, const std::string& new_path) override;
  // The folder's path is normalised as a file's; any folder is there to sync.
  void SyncDirectory(const std::string& folder) override;
  bool FileExists(const std::string& path) override;
  bool CanWrite(const std::string& path) override;
  std::optional<FileIdentity> Identity(const std::string& path) override;
  std::string CanonicalPath(const std::string& path) override;
  Clock& GetClock() override;
  // The same sequence of bytes for every test file system, so that a test repeats exactly. An
  // Error fault makes it fail; a PowerLoss does not concern it.
  void FillRandom(void* buffer, size_t count) override;

  // A copy of the files with their durable contents and unsynced changes, without handles,
  // counts or faults: lets a test build a database once and crash many copies of it.
  std::unique_ptr<TestFileSystem> Clone() const;

  // Puts a file in place with durable content bytes (replacing one of that name).
  void WriteFile(const std::string& path, std::string_view bytes);
  // What a read sees now, and what survives a crash that drops every unsynced change. Both
  // raise EOSError (ENOENT) for a missing file.
  std::string Contents(const std::string& path) const;
  std::string DurableContents(const std::string& path) const;
  // A read-only file opens for reading only: Open for writing and Create fail with EACCES.
  void SetReadOnly(const std::string& path, bool read_only);
  // Plays a file system without byte-range locks: Lock answers Unavailable.
  void SetLocksAvailable(bool available);

  int64_t CallCount(FileOperation operation) const;
  // The bytes the reads handed back, counted as the calls are (ResetCallCounts sets it to 0).
  int64_t BytesRead() const;
  void ResetCallCounts();
  // Arms fault for the nth call (counted from 1, as CallCount counts) of operation. ShortRead
  // applies to Read only.
  void InjectFault(FileOperation operation, int64_t nth, FileFault fault);
  // Arms fault for the nth call of operation and every later one (a disk that stays full or
  // broken), until ClearFaults or a crash.
  void InjectLastingFault(FileOperation operation, int64_t nth, FileFault fault);
  void ClearFaults();
  bool PoweredOff() const;

  std::vector<UnsyncedChange> UnsyncedChanges() const;
  int64_t UnsyncedChangeCount() const;
  // The renames a crash would undo now.
  int64_t UnsyncedRenameCount() const;
  // A power loss and restart as the file comment describes.
  void SimulateCrash(CrashPolicy policy);

  struct State;

 private:
  explicit TestFileSystem(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace rtl

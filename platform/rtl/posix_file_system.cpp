// The operating system's files as a FileSystem (declared in file_system.h): handles over TFile,
// with their byte-range locks, and the temporary files and random bytes the engine asks for.

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/file_names.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/temp_file.h"

namespace rtl {
namespace {

// Owns one TFile and forwards each call to it; Sync maps to its Flush, and the byte-range locks go
// through its Locks().
class PosixFileHandle final : public FileHandle {
 public:
  explicit PosixFileHandle(TFile file) : file_(std::move(file)) {}

  const std::string& Path() const override { return file_.Path(); }
  bool Writable() const override { return file_.Writable(); }
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override {
    return file_.ReadAt(buffer, count, offset);
  }
  void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
    file_.WriteAt(buffer, count, offset);
  }
  void WriteGatheredAt(std::span<const std::span<const uint8_t>> pieces, int64_t offset) override {
    file_.WriteGatheredAt(pieces, offset);
  }
  int64_t Size() override { return file_.Size(); }
  void SetSize(int64_t new_size) override { file_.SetSize(new_size); }
  void Sync() override { file_.Flush(); }
  FileIdentity Identity() override { return file_.Identity(); }
  LockResult Lock(int64_t position, int64_t count) override { return file_.Locks().Lock(position, count); }
  LockResult Unlock(int64_t position, int64_t count) override {
    return file_.Locks().Unlock(position, count);
  }
  void Close() override { file_.Close(); }

 private:
  TFile file_;
};

class OperatingSystemFiles final : public FileSystem {
 public:
  explicit OperatingSystemFiles(Clock* clock) : clock_(clock) {}

  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) override {
    // Any access other than ReadOnly opens for reading and writing; fmShareDenyNone is added in
    // both cases.
    const uint16_t mode = access == FileAccess::ReadOnly ? fmOpenRead : fmOpenReadWrite;
    return std::make_unique<PosixFileHandle>(TFile::Open(path, mode | fmShareDenyNone));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path) override {
    return std::make_unique<PosixFileHandle>(TFile::Create(path));
  }
  std::unique_ptr<FileHandle> CreateTemporary() override {
    return std::make_unique<PosixFileHandle>(CreateTempFile());
  }
  void Delete(const std::string& path) override {
    // Failures are reported through errno, read right after the failing call, as an OS error.
    if (!DeleteFile(path)) RaiseOSError(errno);
  }
  void Rename(const std::string& old_path, const std::string& new_path) override {
    if (!RenameFile(old_path, new_path)) RaiseOSError(errno);
  }
  void SyncDirectory(const std::string& folder) override {
    if (!rtl::SyncDirectory(folder)) RaiseOSError(errno);
  }
  bool FileExists(const std::string& path) override { return rtl::FileExists(path); }
  bool CanWrite(const std::string& path) override {
    // A missing file is never writable here; for an existing one, access with W_OK asks the
    // operating system whether this process may write it.
    return rtl::FileExists(path) && ::access(path.c_str(), W_OK) == 0;
  }
  std::optional<FileIdentity> Identity(const std::string& path) override { return GetFileIdentity(path); }
  std::string CanonicalPath(const std::string& path) override { return CanonicalFileName(path); }
  Clock& GetClock() override { return clock_ ? *clock_ : DefaultClock(); }
  void FillRandom(void* buffer, size_t count) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // getrandom may give fewer bytes than asked, or be interrupted by a signal (EINTR, retried),
    // so the loop runs until every byte is filled; any other error raises.
    while (count > 0) {
      const ssize_t got = getrandom(bytes, count, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        RaiseOSError(errno);
      }
      bytes += got;
      count -= static_cast<size_t>(got);
    }
  }

 private:
  Clock* clock_;  // nullptr: the process's clock
};

}  // namespace

// Takes ownership of an already open TFile, giving it the same handle type that Open and Create
// return.
std::unique_ptr<FileHandle> AdoptFile(TFile file) {
  return std::make_unique<PosixFileHandle>(std::move(file));
}

FileSystem& PosixFileSystem() {
  // A single shared instance is built on the first call (function-local statics are initialized
  // once, even across threads), with no clock of its own.
  static OperatingSystemFiles instance(nullptr);
  return instance;
}

std::unique_ptr<FileSystem> MakePosixFileSystem(Clock& clock) {
  // Only a pointer to clock is kept, so the clock must outlive the returned file system.
  return std::make_unique<OperatingSystemFiles>(&clock);
}

}  // namespace rtl

#pragma once
// ForwardingFileSystem: a file system that passes every call to an inner one, and opens files as
// ForwardingFileHandle objects that pass every call to the inner handle. Test file systems that
// change a few calls (a disk that fills up, a process that dies at a chosen write) derive from
// both and override only those calls, so that a call added to FileSystem or FileHandle reaches the
// inner file system through one place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/rtl/file_system.h"

namespace rtl::testing {

class ForwardingFileHandle : public FileHandle {
 public:
  explicit ForwardingFileHandle(std::unique_ptr<FileHandle> inner) : inner_(std::move(inner)) {}

  const std::string& Path() const override { return inner_->Path(); }
  bool Writable() const override { return inner_->Writable(); }
  int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override {
    return inner_->ReadAt(buffer, count, offset);
  }
  void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
    inner_->WriteAt(buffer, count, offset);
  }
  int64_t Size() override { return inner_->Size(); }
  void SetSize(int64_t new_size) override { inner_->SetSize(new_size); }
  void Sync() override { inner_->Sync(); }
  FileIdentity Identity() override { return inner_->Identity(); }
  LockResult Lock(int64_t position, int64_t count) override { return inner_->Lock(position, count); }
  LockResult Unlock(int64_t position, int64_t count) override { return inner_->Unlock(position, count); }
  void Close() override { inner_->Close(); }

 protected:
  FileHandle& Inner() { return *inner_; }

 private:
  std::unique_ptr<FileHandle> inner_;
};

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) override {
    return Wrap(inner_.Open(path, access));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path) override { return Wrap(inner_.Create(path)); }
  std::unique_ptr<FileHandle> CreateTemporary() override { return Wrap(inner_.CreateTemporary()); }
  void Delete(const std::string& path) override { inner_.Delete(path); }
  void Rename(const std::string& old_path, const std::string& new_path) override {
    inner_.Rename(old_path, new_path);
  }
  void SyncDirectory(const std::string& folder) override { inner_.SyncDirectory(folder); }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool CanWrite(const std::string& path) override { return inner_.CanWrite(path); }
  std::optional<FileIdentity> Identity(const std::string& path) override { return inner_.Identity(path); }
  std::string CanonicalPath(const std::string& path) override { return inner_.CanonicalPath(path); }
  Clock& GetClock() override { return inner_.GetClock(); }
  void FillRandom(void* buffer, size_t count) override { inner_.FillRandom(buffer, count); }

 protected:
  FileSystem& Inner() { return inner_; }
  // Each file opened, created or made temporary passes through here: a derived file system
  // returns its own handle around the inner one.
  virtual std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> handle) = 0;

 private:
  FileSystem& inner_;
};

}  // namespace rtl::testing

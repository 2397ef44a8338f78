#pragma once
// KillingFileSystem: the operating system's file system for a process that is to die at a
// chosen point. Every call passes through; once armed, the process kills itself with SIGKILL at
// the nth write or sync from then on (both counted together), so a crash test can end a
// writer inside its commit at a write of its choosing. The kernel keeps every write issued
// before, as it does when a process dies; a write hit by the kill may first land in part
// (torn_bytes), as a write the kernel had half copied.
//
// For forked test processes only: the kill ends the process on the spot.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/file_system.h"

namespace rtl::testing {

class KillingFileSystem final : public FileSystem {
 public:
  explicit KillingFileSystem(FileSystem& inner) : inner_(inner) {}

  // From now on the nth write or sync kills the process; a write first stores torn_bytes.
  void ArmKill(int64_t nth_call, int64_t torn_bytes) {
    countdown_ = nth_call;
    torn_bytes_ = torn_bytes;
  }
  void Disarm() { countdown_ = 0; }

  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) override {
    return Wrap(inner_.Open(path, access));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path) override { return Wrap(inner_.Create(path)); }
  std::unique_ptr<FileHandle> CreateTemporary() override { return Wrap(inner_.CreateTemporary()); }
  void Delete(const std::string& path) override { inner_.Delete(path); }
  void Rename(const std::string& old_path, const std::string& new_path) override {
    inner_.Rename(old_path, new_path);
  }
  // Not counted among the syncs: the kill positions of a commit stay where they were.
  void SyncDirectory(const std::string& folder) override { inner_.SyncDirectory(folder); }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool CanWrite(const std::string& path) override { return inner_.CanWrite(path); }
  std::optional<FileIdentity> Identity(const std::string& path) override { return inner_.Identity(path); }
  std::string CanonicalPath(const std::string& path) override { return inner_.CanonicalPath(path); }
  Clock& GetClock() override { return inner_.GetClock(); }
  void FillRandom(void* buffer, size_t count) override { inner_.FillRandom(buffer, count); }

 private:
  class Handle final : public FileHandle {
   public:
    Handle(KillingFileSystem& owner, std::unique_ptr<FileHandle> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    const std::string& Path() const override { return inner_->Path(); }
    bool Writable() const override { return inner_->Writable(); }
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override {
      return inner_->ReadAt(buffer, count, offset);
    }
    void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
      if (owner_.Due()) {
        const int64_t landed = std::min(count, owner_.torn_bytes_);
        if (landed > 0) inner_->WriteAt(buffer, landed, offset);
        owner_.Die();
      }
      inner_->WriteAt(buffer, count, offset);
    }
    int64_t Size() override { return inner_->Size(); }
    void SetSize(int64_t new_size) override { inner_->SetSize(new_size); }
    void Sync() override {
      if (owner_.Due()) owner_.Die();
      inner_->Sync();
    }
    FileIdentity Identity() override { return inner_->Identity(); }
    LockResult Lock(int64_t position, int64_t count) override { return inner_->Lock(position, count); }
    LockResult Unlock(int64_t position, int64_t count) override { return inner_->Unlock(position, count); }
    void Close() override { inner_->Close(); }

   private:
    KillingFileSystem& owner_;
    std::unique_ptr<FileHandle> inner_;
  };

  std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> handle) {
    return std::make_unique<Handle>(*this, std::move(handle));
  }
  bool Due() { return countdown_ > 0 && --countdown_ == 0; }
  [[noreturn]] static void Die() {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }

  FileSystem& inner_;
  int64_t countdown_ = 0;
  int64_t torn_bytes_ = 0;
};

}  // namespace rtl::testing

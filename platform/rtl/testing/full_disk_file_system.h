#pragma once
// FullDiskFileSystem: the operating system's file system on a disk that can fill up. Every call
// passes through. While the disk is full, a write of bytes a file does not hold yet (past its end,
// or in a hole that growing its size left) stores what the file holds room for and fails with
// ENOSPC, as on a real disk; writes over bytes the file holds, syncs and size changes go on (a
// growth only leaves a hole). A file holds the bytes it had when the disk filled, less what a
// shrink cut off since.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/rtl/file_system.h"

namespace rtl::testing {

class FullDiskFileSystem final : public FileSystem {
 public:
  explicit FullDiskFileSystem(FileSystem& inner) : inner_(inner) {}

  void SetFull(bool full) {
    full_ = full;
    held_.clear();
  }
  bool Full() const { return full_; }

  std::unique_ptr<FileHandle> Open(const std::string& path, FileAccess access) override {
    return Wrap(inner_.Open(path, access));
  }
  std::unique_ptr<FileHandle> Create(const std::string& path) override {
    if (full_) held_[inner_.CanonicalPath(path)] = 0;
    return Wrap(inner_.Create(path));
  }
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

 private:
  class Handle final : public FileHandle {
   public:
    Handle(FullDiskFileSystem& owner, std::unique_ptr<FileHandle> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    const std::string& Path() const override { return inner_->Path(); }
    bool Writable() const override { return inner_->Writable(); }
    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override {
      return inner_->ReadAt(buffer, count, offset);
    }
    void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
      if (owner_.full_) {
        const int64_t held = Held();
        if (offset + count > held) {
          const int64_t room = std::max<int64_t>(held - offset, 0);
          if (room > 0) inner_->WriteAt(buffer, room, offset);
          RaiseOSError(ENOSPC);
        }
      }
      inner_->WriteAt(buffer, count, offset);
    }
    int64_t Size() override { return inner_->Size(); }
    void SetSize(int64_t new_size) override {
      if (owner_.full_) {
        int64_t& held = HeldEntry();
        held = std::min(held, new_size);
      }
      inner_->SetSize(new_size);
    }
    void Sync() override { inner_->Sync(); }
    FileIdentity Identity() override { return inner_->Identity(); }
    LockResult Lock(int64_t position, int64_t count) override { return inner_->Lock(position, count); }
    LockResult Unlock(int64_t position, int64_t count) override { return inner_->Unlock(position, count); }
    void Close() override { inner_->Close(); }

   private:
    // The bytes the file held when the disk filled, less what shrinks cut off since.
    int64_t& HeldEntry() {
      const auto [entry, added] = owner_.held_.try_emplace(owner_.inner_.CanonicalPath(Path()), 0);
      if (added) entry->second = inner_->Size();
      return entry->second;
    }
    int64_t Held() { return HeldEntry(); }

    FullDiskFileSystem& owner_;
    std::unique_ptr<FileHandle> inner_;
  };

  std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> handle) {
    return std::make_unique<Handle>(*this, std::move(handle));
  }

  FileSystem& inner_;
  bool full_ = false;
  // Per file (by canonical path): how far it holds bytes on the full disk.
  std::map<std::string, int64_t> held_;
};

}  // namespace rtl::testing

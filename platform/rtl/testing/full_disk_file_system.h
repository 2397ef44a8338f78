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

#include "platform/rtl/testing/forwarding_file_system.h"

namespace rtl::testing {

class FullDiskFileSystem final : public ForwardingFileSystem {
 public:
  explicit FullDiskFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  void SetFull(bool full) {
    full_ = full;
    held_.clear();
  }
  bool Full() const { return full_; }

  std::unique_ptr<FileHandle> Create(const std::string& path) override {
    if (full_) held_[Inner().CanonicalPath(path)] = 0;
    return ForwardingFileSystem::Create(path);
  }

 private:
  class Handle final : public ForwardingFileHandle {
   public:
    Handle(FullDiskFileSystem& owner, std::unique_ptr<FileHandle> inner)
        : ForwardingFileHandle(std::move(inner)), owner_(owner) {}
    void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
      if (owner_.full_) {
        const int64_t held = HeldEntry();
        if (offset + count > held) {
          const int64_t room = std::max<int64_t>(held - offset, 0);
          if (room > 0) Inner().WriteAt(buffer, room, offset);
          RaiseOSError(ENOSPC);
        }
      }
      Inner().WriteAt(buffer, count, offset);
    }
    void SetSize(int64_t new_size) override {
      if (owner_.full_) {
        int64_t& held = HeldEntry();
        held = std::min(held, new_size);
      }
      Inner().SetSize(new_size);
    }

   private:
    // The bytes the file held when the disk filled, less what shrinks cut off since.
    int64_t& HeldEntry() {
      const auto [entry, added] = owner_.held_.try_emplace(owner_.Inner().CanonicalPath(Path()), 0);
      if (added) entry->second = Inner().Size();
      return entry->second;
    }

    FullDiskFileSystem& owner_;
  };

  std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> handle) override {
    return std::make_unique<Handle>(*this, std::move(handle));
  }

  bool full_ = false;
  // Per file (by canonical path): how far it holds bytes on the full disk.
  std::map<std::string, int64_t> held_;
};

}  // namespace rtl::testing

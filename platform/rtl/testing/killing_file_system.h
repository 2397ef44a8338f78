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

#include "platform/rtl/testing/forwarding_file_system.h"

namespace rtl::testing {

class KillingFileSystem final : public ForwardingFileSystem {
 public:
  explicit KillingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // From now on the nth write or sync kills the process; a write first stores torn_bytes.
  void ArmKill(int64_t nth_call, int64_t torn_bytes) {
    countdown_ = nth_call;
    torn_bytes_ = torn_bytes;
  }
  void Disarm() { countdown_ = 0; }

  // SyncDirectory passes through uncounted: the kill positions of a commit stay where they were.

 private:
  class Handle final : public ForwardingFileHandle {
   public:
    Handle(KillingFileSystem& owner, std::unique_ptr<FileHandle> inner)
        : ForwardingFileHandle(std::move(inner)), owner_(owner) {}
    void WriteAt(const void* buffer, int64_t count, int64_t offset) override {
      if (owner_.Due()) {
        const int64_t landed = std::min(count, owner_.torn_bytes_);
        if (landed > 0) Inner().WriteAt(buffer, landed, offset);
        owner_.Die();
      }
      Inner().WriteAt(buffer, count, offset);
    }
    void Sync() override {
      if (owner_.Due()) owner_.Die();
      Inner().Sync();
    }

   private:
    KillingFileSystem& owner_;
  };

  std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> handle) override {
    return std::make_unique<Handle>(*this, std::move(handle));
  }
  bool Due() { return countdown_ > 0 && --countdown_ == 0; }
  [[noreturn]] static void Die() {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }

  int64_t countdown_ = 0;
  int64_t torn_bytes_ = 0;
};

}  // namespace rtl::testing

#pragma once
// TQVXMemoryManager: the guarded allocator behind every engine buffer whose size is decided at
// run time. Each block carries its size, its allocation method and a head marker in front of
// the data and a tail marker right behind it, so that the engine can tell its own blocks from
// foreign pointers, ask a block for its size and catch a write past the end when the block is
// returned.
//
// Layout around a data pointer P (P is 16-byte aligned):
//   P - 9  int32   data size
//   P - 5  uint8   allocation method (0: the process heap)
//   P - 4  uint32  head marker 0xACCACCAC
//   P + n  uint32  tail marker 0xACCEACCE, unaligned, right behind the last data byte
//
// Failures raise EQVXException; a released pointer is set to nullptr.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/rtl/scope_guard.h"

namespace qvx {

class TQVXMemoryManager {
 public:
  // Bytes of bookkeeping that a block takes besides its data.
  static constexpr int64_t kBlockOverhead = 20;
  // The largest data size a block can hold: its total must stay within int32.
  static constexpr int64_t kMaxBlockSize = INT32_MAX - kBlockOverhead;

  // Size must lie in 1 .. kMaxBlockSize: 0 raises "Cannot allocate 0 bytes" (30286); a negative
  // or larger size, or a failing heap, raises "GetMem error: %s" (30015). Contents undefined.
  void* GetMem(int64_t size) const;
  // GetMem, then zeros the data.
  void* AllocMem(int64_t size) const;

  // Checks and releases the block of p and sets p to nullptr. A foreign pointer raises
  // "Invalid pointer" (30001) and is left alone; a damaged tail marker releases the block, clears
  // p and then raises "Memory overrun detected" (30137); nullptr raises
  // "FreeAndNillMem error: %s" (30138).
  void FreeAndNillMem(void*& p) const;
  // For destructors, which must not throw: nullptr is ignored; a foreign pointer or a damaged
  // tail marker is reported on stderr and stops the process.
  void FreeAndNillMemOrAbort(void*& p) const noexcept;

  // Moves the data of p into a new block of new_size bytes and sets p to it; with zero_new_tail
  // the bytes past the old size are zeroed. Every failure is raised as "ReallocMem error: %s"
  // (30014) carrying the inner error's full text. When the old block turns out overrun, the
  // new block is released as well and p is left nullptr.
  void ReallocMem(void*& p, int64_t new_size, bool zero_new_tail = false) const;
  void ReallocMemZeroed(void*& p, int64_t new_size) const { ReallocMem(p, new_size, true); }

  // The recorded data size; 0 for nullptr; a foreign pointer raises "Invalid pointer" (30005).
  int64_t GetMemSize(const void* p) const;

  // Available physical memory of the machine, as the run-time layer reports it. A measurement
  // serves for a second: every table open sizes its caches by it, and reading the system's
  // figures cost more than the rest of opening a table.
  int64_t GetAvailableMemory() const;

  // Typed forms, so that callers keep their own pointer types.
  template <class T>
  requires(!std::is_void_v<T>) void FreeAndNillMem(T*& p) const {
    void* raw = const_cast<std::remove_cv_t<T>*>(p);
    // Freed, raw is nullptr; after a failure it is what the untyped form left.
    auto write_back = rtl::ScopeExit([&] { p = static_cast<T*>(raw); });
    FreeAndNillMem(raw);
  }
  template <class T>
  requires(!std::is_void_v<T>) void FreeAndNillMemOrAbort(T*& p) const noexcept {
    void* raw = const_cast<std::remove_cv_t<T>*>(p);
    FreeAndNillMemOrAbort(raw);
    p = nullptr;
  }
  template <class T>
  requires(!std::is_void_v<T>) void ReallocMem(T*& p, int64_t new_size, bool zero_new_tail = false) const {
    void* raw = const_cast<std::remove_cv_t<T>*>(p);
    auto write_back = rtl::ScopeExit([&] { p = static_cast<T*>(raw); });
    ReallocMem(raw, new_size, zero_new_tail);
  }
  template <class T>
  requires(!std::is_void_v<T>) void ReallocMemZeroed(T*& p, int64_t new_size) const {
    ReallocMem(p, new_size, true);
  }

 private:
  // The last measurement and when it was taken (steady clock, milliseconds; 0: none yet); atomic,
  // so that threads may ask at the same time (the time is published after the value).
  mutable std::atomic<int64_t> available_memory_{0};
  mutable std::atomic<int64_t> available_memory_measured_at_{0};
};

// The one memory manager of the engine.
TQVXMemoryManager& EngineMemoryManager();

}  // namespace qvx

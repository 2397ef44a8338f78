#pragma once
// TQVXValueBuffer: one block of the engine memory manager holding a value's bytes, owned by the
// holder and returned to the manager when the holder goes.

#include <cstdint>
#include <utility>

#include "engine/core/memory_manager.h"

namespace qvx {

class TQVXValueBuffer {
 public:
  TQVXValueBuffer() = default;
  // Takes a block of `size` bytes from the engine memory manager (contents undefined).
  explicit TQVXValueBuffer(int32_t size)
      : data_(static_cast<uint8_t*>(EngineMemoryManager().GetMem(size))), size_(size) {}
  // A block of `size` bytes, all zero.
  static TQVXValueBuffer Zeroed(int32_t size) {
    TQVXValueBuffer buffer;
    buffer.data_ = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(size));
    buffer.size_ = size;
    return buffer;
  }
  TQVXValueBuffer(const TQVXValueBuffer&) = delete;
  TQVXValueBuffer& operator=(const TQVXValueBuffer&) = delete;
  TQVXValueBuffer(TQVXValueBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  TQVXValueBuffer& operator=(TQVXValueBuffer&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~TQVXValueBuffer() { Reset(); }

  uint8_t* Data() const { return data_; }
  int32_t Size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

  // Hands the block over to the caller, who then returns it to the memory manager.
  uint8_t* Release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  void Reset() noexcept {
    if (data_) EngineMemoryManager().FreeAndNillMemOrAbort(data_);
    size_ = 0;
  }

  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
};

}  // namespace qvx

#pragma once
// TQVXMemoryStream: a growable buffer taken from the engine memory manager. Size, capacity and
// position are 32-bit; growth past what one engine block can hold raises the memory manager's
// error.

#include <cstdint>

#include "engine/core/qvx_stream.h"

namespace qvx {

class TQVXMemoryStream : public TQVXStream {
 public:
  // With a buffer (an engine memory block) the stream adopts it: size and capacity become the
  // block's size. Without one, a non-zero capacity allocates that many bytes (size 0).
  explicit TQVXMemoryStream(void* buffer = nullptr, int32_t capacity = 0);
  ~TQVXMemoryStream() override;
  TQVXMemoryStream(const TQVXMemoryStream&) = delete;
  TQVXMemoryStream& operator=(const TQVXMemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  // Writing past the size grows it; a gap left by a seek past the end reads as zeros.
  int32_t Write(const void* buffer, int32_t count) override;
  // The position may lie past the size. A seek whose result would be negative or past the
  // 32-bit range leaves the position where it was.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  // Growing past the capacity reallocates to twice the new size (existing bytes kept); the
  // grown part reads as zeros. A size of 0 or less releases the buffer. Shrinking keeps the
  // capacity.
  void SetSize(int64_t new_size) override;

  // The buffer (nullptr while there is none) and the bytes allocated in it.
  uint8_t* Memory() noexcept { return buffer_; }
  const uint8_t* Memory() const noexcept { return buffer_; }
  int32_t Capacity() const noexcept { return capacity_; }

 private:
  void ReleaseBuffer() noexcept;
  // SetSize without clearing the grown part, for a write that fills it at once.
  void Resize(int64_t new_size);

  uint8_t* buffer_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t position_ = 0;
};

}  // namespace qvx

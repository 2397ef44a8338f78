#pragma once
// THandleStream: a stream over an open file of a FileSystem. It owns the handle and keeps a
// position of its own; reads and writes are positional underneath, so two streams over one file
// never move each other.

#include <cstdint>
#include <memory>

#include "platform/rtl/file_system.h"
#include "platform/rtl/stream.h"

namespace rtl {

class THandleStream : public TStream {
 public:
  explicit THandleStream(std::unique_ptr<FileHandle> file) : file_(std::move(file)) {}

  // Reads at the position; fewer bytes than asked only at the end of the file. A failure of the
  // file raises its EOSError.
  int32_t Read(void* buffer, int32_t count) override;
  // Writes all bytes or raises the file's EOSError.
  int32_t Write(const void* buffer, int32_t count) override;
  // A position before the start, or past 63 bits, raises EOSError (EINVAL) and leaves the
  // position as it was.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return file_->Size(); }
  // Sets the file's length; the position stays where it is.
  void SetSize(int64_t new_size) override { file_->SetSize(new_size); }

  FileHandle& File() { return *file_; }

 private:
  std::unique_ptr<FileHandle> file_;
  int64_t position_ = 0;
};

}  // namespace rtl

#pragma once
// TFileHandleStream: a stream over an open file of the run-time layer, in which the coding
// objects process files. It owns the file; reads and writes move the file's own position.

#include <cstdint>
#include <utility>

#include "platform/rtl/file.h"
#include "platform/rtl/stream.h"

namespace crypto {

class TFileHandleStream : public rtl::TStream {
 public:
  explicit TFileHandleStream(rtl::TFile file) : file_(std::move(file)) {}

  int32_t Read(void* buffer, int32_t count) override;
  // Writes all bytes or raises the file's EOSError.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override { return file_.Seek(offset, origin); }
  int64_t GetSize() override { return file_.Size(); }
  void SetSize(int64_t new_size) override { file_.SetSize(new_size); }

  rtl::TFile& File() { return file_; }

 private:
  rtl::TFile file_;
};

}  // namespace crypto

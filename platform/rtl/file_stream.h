#pragma once
// TFileStream: a TStream over an owned TFile, for writers that produce a plain file through the
// stream interface. Open failures raise EFCreateError / EFOpenError with the system's reason;
// transfer failures raise EOSError.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/rtl/file.h"
#include "platform/rtl/stream.h"

namespace rtl {

class TFileStream : public TStream {
 public:
  // mode as TFile::Open takes it; fmCreate creates the file or empties an existing one.
  TFileStream(const std::string& path, uint16_t mode);
  // Takes over a file that is already open (for instance a temporary one).
  explicit TFileStream(TFile file) : file_(std::move(file)) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return file_.Size(); }
  void SetSize(int64_t new_size) override { file_.SetSize(new_size); }

  TFile& File() { return file_; }

 private:
  TFile file_;
};

}  // namespace rtl

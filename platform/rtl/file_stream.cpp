#include "platform/rtl/file_stream.h"

#include "platform/rtl/exception.h"

namespace rtl {

TFileStream::TFileStream(const std::string& path, uint16_t mode) {
  try {
    file_ = TFile::Open(path, mode);
  } catch (const EOSError& error) {
    const std::string reason = "Cannot " + std::string(mode == fmCreate ? "create" : "open") +
                               " file \"" + path + "\". " + error.Message();
    if (mode == fmCreate) throw EFCreateError(reason);
    throw EFOpenError(reason);
  }
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>(file_.Read(buffer, count));
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  file_.Write(buffer, count);
  return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) { return file_.Seek(offset, origin); }

}  // namespace rtl

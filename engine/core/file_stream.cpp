#include "engine/core/file_stream.h"

#include <utility>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_names.h"

namespace qvx {

TQVXFileStream::TQVXFileStream(std::string file_name, uint16_t mode, bool delete_on_close)
    : file_name_(std::move(file_name)), mode_(mode), delete_on_close_(delete_on_close) {
  if (mode == rtl::fmCreate) {
    try {
      file_ = rtl::TFile::Create(file_name_);
    } catch (const rtl::EOSError&) {
      throw EQVXException(10104, "Cannot create file. FileName = %s", {file_name_});
    }
    // Removing the name now makes the open handle the file's only trace: it goes with the
    // handle, even when the process ends without closing it.
    if (delete_on_close_ && !rtl::DeleteFile(file_name_)) {
      file_ = rtl::TFile();
      throw EQVXException(10104, "Cannot create file. FileName = %s", {file_name_});
    }
  } else {
    try {
      file_ = rtl::TFile::Open(file_name_, mode);
    } catch (const rtl::EOSError&) {
      throw EQVXException(10105, "Cannot open file. FileName = %s, Mode = %d",
                          {file_name_, static_cast<int>(mode)});
    }
  }
}

TQVXFileStream::~TQVXFileStream() = default;

int32_t TQVXFileStream::Read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  try {
    return static_cast<int32_t>(file_.Read(buffer, count));
  } catch (const rtl::EOSError&) {
    return 0;
  }
}

int32_t TQVXFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  try {
    file_.Write(buffer, count);
    return count;
  } catch (const rtl::EOSError&) {
    return 0;
  }
}

int64_t TQVXFileStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  try {
    return file_.Seek(offset, origin);
  } catch (const rtl::EOSError&) {
    // A position before the start is refused; the position stays where it was.
    return file_.Position();
  }
}

int64_t TQVXFileStream::GetSize() {
  return file_.Size();
}

void TQVXFileStream::SetSize(int64_t new_size) {
  const int64_t position = file_.Position();
  file_.SetSize(new_size);
  if (new_size < position) file_.Seek(new_size, rtl::soBeginning);
}

}  // namespace qvx

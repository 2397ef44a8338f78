#pragma once
// TQVXFileStream: a file on disk opened or created through the run-time layer, optionally
// deleted when it is closed.

#include <cstdint>
#include <string>

#include "engine/core/qvx_stream.h"
#include "platform/rtl/file.h"

namespace qvx {

class TQVXFileStream : public TQVXStream {
 public:
  // rtl::fmCreate (0xFFFF) creates file_name, raising "Cannot create file. FileName = %s"
  // (10104) on failure; delete_on_close removes the name at once, so that the file vanishes
  // with the handle (also when the process dies). Any other mode opens an existing file with
  // the run-time layer's open-mode bits, raising "Cannot open file. FileName = %s, Mode = %d"
  // (10105) on failure.
  TQVXFileStream(std::string file_name, uint16_t mode, bool delete_on_close = false);
  ~TQVXFileStream() override;
  TQVXFileStream(const TQVXFileStream&) = delete;
  TQVXFileStream& operator=(const TQVXFileStream&) = delete;

  // A failing transfer counts as 0 bytes.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override;
  // Truncates or extends the file; the position stays where it was unless it lies past the
  // new size. A failure raises the run-time layer's operating-system error.
  void SetSize(int64_t new_size) override;

  const std::string& FileName() const noexcept { return file_name_; }
  uint16_t Mode() const noexcept { return mode_; }
  bool DeleteOnClose() const noexcept { return delete_on_close_; }

 private:
  rtl::TFile file_;
  std::string file_name_;
  uint16_t mode_;
  bool delete_on_close_;
};

}  // namespace qvx

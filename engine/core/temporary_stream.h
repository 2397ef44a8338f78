#pragma once
// TQVXTemporaryStream: keeps its content in memory until a write would take it past 1 MiB, then
// moves it into a temporary file that disappears with the stream. With temporary files
// disabled the content stays in memory whatever its size. Given a file system, the temporary
// file is one of that file system's (unnamed, gone with its handle), so that a test file system
// sees and can fail its writes; without one it is a named file of the run-time layer.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/file_stream.h"
#include "engine/core/memory_stream.h"
#include "engine/core/qvx_stream.h"
#include "platform/rtl/file_system.h"

namespace qvx {

class TQVXTemporaryStream : public TQVXStream {
 public:
  static constexpr int32_t kMemoryLimit = 1048576;

  explicit TQVXTemporaryStream(bool disable_temp_files = false, rtl::FileSystem* file_system = nullptr);
  ~TQVXTemporaryStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;

  bool InMemory() const noexcept { return in_memory_; }
  bool DisableTempFiles() const noexcept { return disable_temp_files_; }
  // The temporary file's name; empty while the content is in memory, and for a file of a file
  // system.
  const std::string& FileName() const noexcept { return file_name_; }

 private:
  TQVXStream& Current();
  void MoveToFile();

  std::unique_ptr<TQVXMemoryStream> memory_stream_;
  std::unique_ptr<TQVXStream> file_stream_;
  rtl::FileSystem* file_system_;
  std::string file_name_;
  bool in_memory_ = true;
  bool disable_temp_files_;
};

}  // namespace qvx

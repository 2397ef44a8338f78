/*
 * Keeps stream content in a memory stream and moves it into a temporary file on the first write
 * that would grow it past kMemoryLimit. Read, Seek, GetSize and SetSize go to whichever stream
 * Current() picks by in_memory_. Only Write can switch, and nothing switches back. The file comes
 * from the given file system, or else is a named file of the run-time layer.
 */
#include "engine/core/temporary_stream.h"

#include "platform/rtl/file.h"
#include "platform/rtl/file_names.h"
#include "platform/rtl/handle_stream.h"
#include "platform/rtl/scope_guard.h"
#include "platform/rtl/temp_file.h"

namespace qvx {
namespace {

// An engine stream over a temporary file of a file system.
class THandleTemporaryStream : public TQVXStream {
 public:
  // Adapts a handle stream that owns the file to the engine stream interface by forwarding each
  // call.
  explicit THandleTemporaryStream(std::unique_ptr<rtl::FileHandle> file) : stream_(std::move(file)) {}
  int32_t Read(void* buffer, int32_t count) override { return stream_.Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override { return stream_.Write(buffer, count); }
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override { return stream_.Seek(offset, origin); }
  int64_t GetSize() override { return stream_.GetSize(); }
  void SetSize(int64_t new_size) override { stream_.SetSize(new_size); }

 private:
  rtl::THandleStream stream_;
};

}  // namespace

TQVXTemporaryStream::TQVXTemporaryStream(bool disable_temp_files, rtl::FileSystem* file_system)
    : memory_stream_(std::make_unique<TQVXMemoryStream>()),
      file_system_(file_system),
      disable_temp_files_(disable_temp_files) {}

TQVXTemporaryStream::~TQVXTemporaryStream() = default;

TQVXStream& TQVXTemporaryStream::Current() {
  if (in_memory_) return *memory_stream_;
  return *file_stream_;
}

int32_t TQVXTemporaryStream::Read(void* buffer, int32_t count) {
  return Current().Read(buffer, count);
}

int64_t TQVXTemporaryStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  return Current().Seek(offset, origin);
}

int64_t TQVXTemporaryStream::GetSize() {
  return Current().Size();
}

void TQVXTemporaryStream::SetSize(int64_t new_size) {
  Current().SetSize(new_size);
}

int32_t TQVXTemporaryStream::Write(const void* buffer, int32_t count) {
  // The test is on size, not position: at size kLimit, a 10-byte write at position 100 still moves
  // the content, though the size stays the same; exactly kLimit bytes stay in memory.
  if (in_memory_ && !disable_temp_files_ &&
      memory_stream_->Size() + static_cast<int64_t>(count) > kMemoryLimit) {
    MoveToFile();
  }
  return Current().Write(buffer, count);
}

void TQVXTemporaryStream::MoveToFile() {
  if (file_system_ != nullptr) {
    auto file = std::make_unique<THandleTemporaryStream>(file_system_->CreateTemporary());
    file->LoadFromStream(*memory_stream_);
    // The file takes the memory stream's position, so the write that caused the move lands where
    // it would have in memory.
    file->SetPosition(memory_stream_->Position());
    file_stream_ = std::move(file);
    memory_stream_.reset();
    // The switch comes only after file_stream_ is set, so a throw while copying leaves the memory
    // stream in use and whole.
    in_memory_ = false;
    return;
  }
  std::string name = rtl::MakeTempFileName();
  // The name was made for this stream alone; without its stream nobody would remove it.
  rtl::ScopeGuard delete_name([&] { rtl::DeleteFile(name); });
  auto file = std::make_unique<TQVXFileStream>(name, rtl::fmCreate, true);
  // Once the file stream owns the file, the guard no longer deletes the name.
  delete_name.Dismiss();
  file->LoadFromStream(*memory_stream_);
  file->SetPosition(memory_stream_->Position());
  file_stream_ = std::move(file);
  file_name_ = std::move(name);
  memory_stream_.reset();
  in_memory_ = false;
}

}  // namespace qvx

#pragma once
// TQVXLocalBLOBStream: the stream a table engine hands out for one BLOB field of one cursor
// record. It owns the compressed BLOB stream holding the value and the stream underneath it,
// refuses writes when opened read-only, and carries what the cursor needs to store it back.

#include <cstdint>
#include <memory>

#include "engine/compress/compressed_blob_stream.h"
#include "engine/core/qvx_stream.h"

namespace qvx {

class TQVXCursor;
class TQVXFieldDef;

enum TQVXBlobOpenMode : uint8_t {
  bomWrite = 0,
  bomRead = 1,
  bomReadWrite = 2,
};

class TQVXLocalBLOBStream;

// What wraps an engine BLOB stream for a client (the data set's BLOB stream). When the cursor
// closes the stream on its own (a post, a cancel, closing the table) it tells the owner first,
// which must not use the stream afterwards. An owner that closes the stream itself forgets it
// (SetOwner(nullptr)) before asking the cursor to close it.
class TQVXBLOBStreamOwner {
 public:
  virtual ~TQVXBLOBStreamOwner() = default;
  virtual void BLOBStreamClosed(TQVXLocalBLOBStream& stream) = 0;
};

class TQVXLocalBLOBStream : public TQVXStream {
 public:
  // underlying holds the stored bytes the compressed stream works on; both are owned.
  TQVXLocalBLOBStream(std::unique_ptr<rtl::TStream> underlying,
                      std::unique_ptr<TQVXCompressedBLOBStream> data, int32_t field_no, TQVXBlobOpenMode mode,
                      TQVXCursor* cursor);
  // The stream of the field def describes over the stored bytes in underlying (none for a new
  // value): descriptor says what they hold, and its block size and compression are set here from
  // the field's definition.
  static std::unique_ptr<TQVXLocalBLOBStream> OpenField(const TQVXFieldDef& def, int32_t field_no,
                                                        TQVXBlobOpenMode mode, TQVXCursor& cursor,
                                                        std::unique_ptr<rtl::TStream> underlying,
                                                        TQVXBLOBDescriptor& descriptor, bool is_new);
  ~TQVXLocalBLOBStream() override;

  int32_t Read(void* buffer, int32_t count) override { return data_->Read(buffer, count); }
  // Mode read: "Cannot write to read only stream" (10115).
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override { return data_->Seek(offset, origin); }
  int64_t GetSize() override { return data_->GetSize(); }
  // Mode read: "Cannot write to read only stream" (10116).
  void SetSize(int64_t new_size) override;

  TQVXBlobOpenMode Mode() const { return mode_; }
  int32_t FieldNo() const { return field_no_; }
  TQVXCursor* Cursor() const { return cursor_; }
  TQVXBLOBStreamOwner* Owner() const { return owner_; }
  void SetOwner(TQVXBLOBStreamOwner* owner) { owner_ = owner; }
  // Set by writes and size changes: only a modified stream is stored back.
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  TQVXCompressedBLOBStream& Data() { return *data_; }
  rtl::TStream& Underlying() { return *underlying_; }

 private:
  std::unique_ptr<rtl::TStream> underlying_;
  std::unique_ptr<TQVXCompressedBLOBStream> data_;
  TQVXBLOBStreamOwner* owner_ = nullptr;
  int32_t field_no_;
  TQVXBlobOpenMode mode_;
  TQVXCursor* cursor_;
  bool modified_ = false;
};

}  // namespace qvx

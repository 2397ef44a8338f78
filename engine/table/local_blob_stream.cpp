#include "engine/table/local_blob_stream.h"

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXLocalBLOBStream::TQVXLocalBLOBStream(std::unique_ptr<rtl::TStream> underlying,
                                         std::unique_ptr<TQVXCompressedBLOBStream> data, int32_t field_no,
                                         TQVXBlobOpenMode mode, TQVXCursor* cursor)
    : underlying_(std::move(underlying)),
      data_(std::move(data)),
      field_no_(field_no),
      mode_(mode),
      cursor_(cursor) {}

TQVXLocalBLOBStream::~TQVXLocalBLOBStream() {
  // The compressed stream works on the underlying one: it goes first.
  data_.reset();
  underlying_.reset();
}

int32_t TQVXLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (mode_ == bomRead) throw EQVXException(10115, "Cannot write to read only stream");
  modified_ = true;
  return data_->Write(buffer, count);
}

void TQVXLocalBLOBStream::SetSize(int64_t new_size) {
  if (mode_ == bomRead) throw EQVXException(10116, "Cannot write to read only stream");
  modified_ = true;
  data_->SetSize(new_size);
}

}  // namespace qvx

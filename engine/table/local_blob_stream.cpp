/*
 * Builds the wrapper around a field's compressed BLOB stream and guards its writes. OpenField
 * copies the field's block size and compression into the descriptor, builds the compressed stream
 * over the underlying one, and hands both to the constructor. Reads, seeks and size queries go
 * straight to the compressed stream. Writes and size changes first refuse a read-only stream, then
 * mark it modified.
 */
#include "engine/table/local_blob_stream.h"

#include "engine/core/qvx_exception.h"
#include "engine/schema/field_def.h"

namespace qvx {

TQVXLocalBLOBStream::TQVXLocalBLOBStream(std::unique_ptr<rtl::TStream> underlying,
                                         std::unique_ptr<TQVXCompressedBLOBStream> data, int32_t field_no,
                                         TQVXBlobOpenMode mode, TQVXCursor* cursor)
    : underlying_(std::move(underlying)),
      data_(std::move(data)),
      field_no_(field_no),
      mode_(mode),
      cursor_(cursor) {}

std::unique_ptr<TQVXLocalBLOBStream> TQVXLocalBLOBStream::OpenField(const TQVXFieldDef& def, int32_t field_no,
                                                                    TQVXBlobOpenMode mode, TQVXCursor& cursor,
                                                                    std::unique_ptr<rtl::TStream> underlying,
                                                                    TQVXBLOBDescriptor& descriptor,
                                                                    bool is_new) {
  // The descriptor must carry these settings before the compressed stream is built from it.
  descriptor.BlockSize = def.BlobBlockSize();
  descriptor.Algorithm = static_cast<TQVXCompressionAlgorithm>(def.BlobCompressionAlgorithm());
  descriptor.Level = def.BlobCompressionLevel();
  // The compressed stream is given the underlying stream by reference. Moving the unique_ptr into
  // the wrapper does not move the stream itself, so that reference still holds.
  auto data = std::make_unique<TQVXCompressedBLOBStream>(*underlying, descriptor, is_new);
  return std::make_unique<TQVXLocalBLOBStream>(std::move(underlying), std::move(data), field_no, mode,
                                               &cursor);
}

TQVXLocalBLOBStream::~TQVXLocalBLOBStream() {
  // The compressed stream works on the underlying one: it goes first.
  data_.reset();
  underlying_.reset();
}

int32_t TQVXLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (mode_ == bomRead) throw EQVXException(10115, "Cannot write to read only stream");
  // Marked before the write, so a write that throws still counts as a change.
  modified_ = true;
  return data_->Write(buffer, count);
}

void TQVXLocalBLOBStream::SetSize(int64_t new_size) {
  if (mode_ == bomRead) throw EQVXException(10116, "Cannot write to read only stream");
  modified_ = true;
  data_->SetSize(new_size);
}

}  // namespace qvx

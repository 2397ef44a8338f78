// TQVXBLOBStream (declared in blob_stream_component.h): the front a data set's BLOB field is
// read and written through, over the engine's stream for the field of the current record.

#include "engine/components/blob_stream_component.h"
#include "engine/components/data_set_component.h"
#include "engine/core/qvx_exception.h"
#include "platform/data/field_kinds.h"

namespace qvx {

TQVXBLOBStream::TQVXBLOBStream(data::TField& field, data::TBlobStreamMode mode) {
  // The field must belong to a TQVXDataSet; a field of any other data set is refused as a null
  // pointer.
  auto* data_set = dynamic_cast<TQVXDataSet*>(&field.DataSet());
  if (data_set == nullptr) throw EQVXException(10108, "Nil pointer occured");
  if (mode != data::bmRead && data_set->ReadOnly())
    throw EQVXException(10106, "Dataset is in read only mode");
  // The field is looked up again by name, so the stream keeps the object the data set itself
  // returns for that name.
  data::TField& own_field = data_set->FieldByName(field.FieldName());
  engine_stream_ = data_set->OpenBLOBForField(own_field, mode);
  // Without an engine stream, field_ and data_set_ stay null, every operation answers 0, and the
  // destructor does nothing.
  if (engine_stream_ == nullptr) return;
  SetBlockSize(engine_stream_->BlockSize());
  // As owner, this object is told through BLOBStreamClosed if the engine stream is closed first,
  // which clears engine_stream_.
  engine_stream_->SetOwner(this);
  field_ = &own_field;
  data_set_ = data_set;
  if (mode == data::bmWrite) {
    // Cuts the value at the current position. The modified mark makes closing a write-mode stream
    // count as a change even when nothing is written.
    engine_stream_->SetSize(engine_stream_->Seek(0, rtl::soCurrent));
    engine_stream_->SetModified(true);
  }
}

TQVXBLOBStream::~TQVXBLOBStream() {
  if (engine_stream_ == nullptr) return;
  // The mark is read while the engine stream is still reachable; engine_stream_ is cleared next,
  // and CloseBlob closes the stream.
  modified_ = engine_stream_->Modified();
  // Detaching before CloseBlob keeps the close from calling BLOBStreamClosed on an object that is
  // being destroyed.
  engine_stream_->SetOwner(nullptr);
  engine_stream_ = nullptr;
  try {
    data_set_->CloseBlob(*field_);
    if (modified_) {
      if (auto* blob_field = dynamic_cast<data::TBlobField*>(field_)) blob_field->SetModified(true);
      data_set_->BlobFieldChanged(*field_);
    }
  } catch (...) {  // a destructor lets nothing pass; the data set shows the error
    data_set_->HandleException();
  }
}

void TQVXBLOBStream::BLOBStreamClosed(TQVXLocalBLOBStream& stream) {
  if (&stream == engine_stream_) {
    modified_ = stream.Modified();
    engine_stream_ = nullptr;
  }
}

int32_t TQVXBLOBStream::Read(void* buffer, int32_t count) {
  return engine_stream_ != nullptr ? engine_stream_->Read(buffer, count) : 0;
}

int32_t TQVXBLOBStream::Write(const void* buffer, int32_t count) {
  if (engine_stream_ == nullptr) return 0;
  const int32_t written = engine_stream_->Write(buffer, count);
  // A write of zero bytes leaves the modified mark as it was.
  if (written > 0) engine_stream_->SetModified(true);
  return written;
}

int64_t TQVXBLOBStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  return engine_stream_ != nullptr ? engine_stream_->Seek(offset, origin) : 0;
}

void TQVXBLOBStream::SetSize(int64_t new_size) {
  if (engine_stream_ == nullptr) return;
  engine_stream_->SetSize(new_size);
  // The mark is set only when the engine actually reached the requested size.
  if (engine_stream_->GetSize() == new_size) engine_stream_->SetModified(true);
}

}  // namespace qvx

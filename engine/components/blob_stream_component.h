#pragma once
// TQVXBLOBStream: the stream a TQVXDataSet hands out for a BLOB field of its current row. It is a
// thin front for the engine BLOB stream the cursor opens on the field: reads, writes, seeks and
// size changes go to it. A write-mode stream starts empty, so what is written replaces the whole
// value. Freeing the stream closes the BLOB at the cursor (which stores what was written) and,
// when something was written, marks the field modified and tells the data set.
//
// Without an engine stream (the row is gone) the stream stays empty: reads, writes and seeks
// answer 0.

#include <cstdint>

#include "engine/core/qvx_stream.h"
#include "engine/table/local_blob_stream.h"
#include "platform/data/field.h"
#include "platform/data/field_types.h"

namespace qvx {

class TQVXDataSet;

class TQVXBLOBStream : public TQVXStream, private TQVXBLOBStreamOwner {
 public:
  // A writing mode on a read-only data set: "Dataset is in read only mode" (10106); outside edit
  // and insert: "Dataset not in edit or insert mode" (10111).
  TQVXBLOBStream(data::TField& field, data::TBlobStreamMode mode);
  ~TQVXBLOBStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  void SetSize(int64_t new_size) override;

  bool HasEngineStream() const { return engine_stream_ != nullptr; }
  bool Modified() const { return modified_; }

 private:
  void BLOBStreamClosed(TQVXLocalBLOBStream& stream) override;

  data::TField* field_ = nullptr;
  TQVXDataSet* data_set_ = nullptr;
  TQVXLocalBLOBStream* engine_stream_ = nullptr;
  bool modified_ = false;
};

}  // namespace qvx

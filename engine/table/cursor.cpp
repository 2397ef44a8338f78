#include "engine/table/cursor.h"

#include "engine/table/record_bitmap.h"
#include "engine/table/session.h"

namespace qvx {

TQVXCursor::TQVXCursor() = default;
TQVXCursor::~TQVXCursor() = default;

int32_t TQVXCursor::SessionID() const { return Session ? Session->SessionID() : -2; }

bool TQVXCursor::InTransaction() const { return Session != nullptr && Session->InTransaction(); }

void TQVXCursor::ResetFilterBitmap() {
  if (FilterBitmap) FilterBitmap->Clear();
}

void TQVXCursor::SetDataSize(int32_t data_size, int32_t first_field_offset) {
  DataSize = data_size;
  FirstFieldOffset = first_field_offset;
  RecordIDOffset = data_size;
  RecordPartSize = data_size + kRecordTrailerSize;
  RecordBufferSize = RecordPartSize;
  KeySize = data_size + 6;
}

}  // namespace qvx

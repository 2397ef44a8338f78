/*
 * Walks BIFF records in memory: each has a 4-byte little-endian header, id then body length, and
 * Next returns the body as a view into the stream, then steps past header and body.
 */
#include "workbook/drawing/biff_record_cursor.h"

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"

namespace workbook {

std::optional<uint16_t> TBiffRecordCursor::PeekId() const {
  if (stream_.size() - at_ < 4 || at_ > stream_.size()) return std::nullopt;
  return rtl::LoadLE16(&stream_[at_]);
}

TBiffRecord TBiffRecordCursor::Next() {
  if (at_ > stream_.size() || stream_.size() - at_ < 4) throw EXLSError("Unexpected end of records");
  const uint16_t id = rtl::LoadLE16(&stream_[at_]);
  const uint16_t length = rtl::LoadLE16(&stream_[at_ + 2]);
  // At least four bytes are known to remain here, so this subtraction cannot wrap.
  if (stream_.size() - at_ - 4 < length) throw EXLSError("Unexpected end of records");
  TBiffRecord record{id, stream_.subspan(at_ + 4, length)};
  at_ += 4 + static_cast<size_t>(length);
  return record;
}

}  // namespace workbook

/*
 * Stores integers as fixed-width little-endian byte arrays through rtl::StoreLE and LoadLE, so the
 * stored layout does not depend on the host's byte order. Every transfer goes through the checked
 * stream routines with the caller's error code. The size check lets a reader refuse a stored
 * length before allocating for it.
 */
#include "engine/core/stream_integers.h"

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

void StreamWriteUInt8(rtl::TStream& stream, uint8_t value, int32_t native_error) {
  StreamWriteChecked(&value, 1, stream, native_error);
}
void StreamWriteInt32(rtl::TStream& stream, int32_t value, int32_t native_error) {
  uint8_t bytes[4];
  // 0x01020304 goes out as the bytes 04 03 02 01.
  rtl::StoreLEInt32(bytes, value);
  StreamWriteChecked(bytes, sizeof bytes, stream, native_error);
}
void StreamWriteInt64(rtl::TStream& stream, int64_t value, int32_t native_error) {
  uint8_t bytes[8];
  rtl::StoreLEInt64(bytes, value);
  StreamWriteChecked(bytes, sizeof bytes, stream, native_error);
}

uint8_t StreamReadUInt8(rtl::TStream& stream, int32_t native_error) {
  uint8_t value = 0;
  StreamReadChecked(&value, 1, stream, native_error);
  return value;
}
int32_t StreamReadInt32(rtl::TStream& stream, int32_t native_error) {
  uint8_t bytes[4];
  StreamReadChecked(bytes, sizeof bytes, stream, native_error);
  return rtl::LoadLEInt32(bytes);
}
int64_t StreamReadInt64(rtl::TStream& stream, int32_t native_error) {
  uint8_t bytes[8];
  StreamReadChecked(bytes, sizeof bytes, stream, native_error);
  return rtl::LoadLEInt64(bytes);
}

int64_t StreamRemainingBytes(rtl::TStream& stream) {
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  // A negative position, or one at or past the end, counts as nothing left: position 10 in a
  // 4-byte stream gives 0.
  return position >= 0 && size > position ? size - position : 0;
}

void CheckStreamHolds(rtl::TStream& stream, int64_t needed, int32_t native_error) {
  const int64_t remaining = StreamRemainingBytes(stream);
  if (needed <= remaining) return;
  // Same text as a short checked read, with the needed count as the block size and the remaining
  // count as the bytes read.
  throw EQVXException(
      native_error,
      "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
      {static_cast<long long>(stream.Position()), static_cast<long long>(stream.Size()),
       static_cast<long long>(needed), static_cast<long long>(remaining)});
}

}  // namespace qvx

#include "engine/core/stream_integers.h"

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"

namespace qvx {
namespace {

template <class T>
void WriteLittleEndian(rtl::TStream& stream, T value, int32_t native_error) {
  const auto bits = static_cast<uint64_t>(value);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  StreamWriteChecked(bytes, sizeof(T), stream, native_error);
}

template <class T>
T ReadLittleEndian(rtl::TStream& stream, int32_t native_error) {
  uint8_t bytes[sizeof(T)];
  StreamReadChecked(bytes, sizeof(T), stream, native_error);
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return static_cast<T>(bits);
}

}  // namespace

void StreamWriteUInt8(rtl::TStream& stream, uint8_t value, int32_t native_error) {
  StreamWriteChecked(&value, 1, stream, native_error);
}
void StreamWriteInt32(rtl::TStream& stream, int32_t value, int32_t native_error) {
  WriteLittleEndian<int32_t>(stream, value, native_error);
}
void StreamWriteInt64(rtl::TStream& stream, int64_t value, int32_t native_error) {
  WriteLittleEndian<int64_t>(stream, value, native_error);
}

uint8_t StreamReadUInt8(rtl::TStream& stream, int32_t native_error) {
  uint8_t value = 0;
  StreamReadChecked(&value, 1, stream, native_error);
  return value;
}
int32_t StreamReadInt32(rtl::TStream& stream, int32_t native_error) {
  return ReadLittleEndian<int32_t>(stream, native_error);
}
int64_t StreamReadInt64(rtl::TStream& stream, int32_t native_error) {
  return ReadLittleEndian<int64_t>(stream, native_error);
}

int64_t StreamRemainingBytes(rtl::TStream& stream) {
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  return position >= 0 && size > position ? size - position : 0;
}

void CheckStreamHolds(rtl::TStream& stream, int64_t needed, int32_t native_error) {
  const int64_t remaining = StreamRemainingBytes(stream);
  if (needed <= remaining) return;
  throw EQVXException(
      native_error,
      "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
      {static_cast<long long>(stream.Position()), static_cast<long long>(stream.Size()),
       static_cast<long long>(needed), static_cast<long long>(remaining)});
}

}  // namespace qvx

/*
 * Wraps stream reads, writes and seeks. When the count or position the stream reports differs from
 * the one asked for, the wrapper raises EQVXException with the caller's native error code and the
 * position, size and counts involved.
 */
#include "engine/core/stream_checked.h"

#include "engine/core/qvx_exception.h"

namespace qvx {

void StreamReadChecked(void* buffer, int32_t count, rtl::TStream& stream, int32_t native_error) {
  // The position is asked for only when the read falls short: definitions are read a few bytes
  // at a time, at every open of a table.
  const int32_t done = stream.Read(buffer, count);
  if (done != count) {
    // Reports where the read began: asking for 8 bytes at 100 and getting 3 leaves the stream at
    // 103, which is reported as 100; a negative result subtracts nothing.
    const int64_t position = stream.Position() - (done > 0 ? done : 0);
    throw EQVXException(native_error,
                        "Cannot read from stream. Position = %d, Stream size = %d, "
                        "Block size = %d, Bytes Read = %d",
                        {position, stream.Size(), count, done});
  }
}

void StreamWriteChecked(const void* buffer, int32_t count, rtl::TStream& stream, int32_t native_error) {
  const int64_t position = stream.Position();
  const int32_t done = stream.Write(buffer, count);
  if (done != count) {
    throw EQVXException(native_error,
                        "Cannot write to stream. Position = %d, Stream size = %d, "
                        "Block size = %d, Bytes Write = %d",
                        {position, stream.Size(), count, done});
  }
}

void StreamSeekChecked(rtl::TStream& stream, int32_t native_error, int64_t position) {
  const int64_t before = stream.Position();
  // The position is read back because setting it reports nothing; the old position is kept for the
  // message.
  stream.SetPosition(position);
  if (stream.Position() != position) {
    throw EQVXException(native_error, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {position, before, stream.Size()});
  }
}

}  // namespace qvx

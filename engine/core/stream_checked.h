#pragma once
// Checked stream access for the engine's stored formats: each caller passes its own native
// error code, so that a failure names the place that met it.

#include <cstdint>
#include <string>

#include "platform/rtl/stream.h"

namespace qvx {

// Reads count bytes; a short read raises "Cannot read from stream. Position = %d,
// Stream size = %d, Block size = %d, Bytes Read = %d" with native_error.
void StreamReadChecked(void* buffer, int32_t count, rtl::TStream& stream, int32_t native_error);
// Writes count bytes; a short write raises "Cannot write to stream. Position = %d,
// Stream size = %d, Block size = %d, Bytes Write = %d" with native_error.
void StreamWriteChecked(const void* buffer, int32_t count, rtl::TStream& stream, int32_t native_error);
// Sets the position and reads it back; a difference raises "Cannot set stream position to %d.
// Position = %d, Size = %d" with native_error.
void StreamSeekChecked(rtl::TStream& stream, int32_t native_error, int64_t position);

}  // namespace qvx

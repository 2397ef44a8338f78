#pragma once
// Little-endian integers of the stored formats, read and written through the checked stream
// routines with the caller's native error code.

#include <cstdint>

#include "platform/rtl/stream.h"

namespace qvx {

void StreamWriteUInt8(rtl::TStream& stream, uint8_t value, int32_t native_error);
void StreamWriteInt32(rtl::TStream& stream, int32_t value, int32_t native_error);
void StreamWriteInt64(rtl::TStream& stream, int64_t value, int32_t native_error);

uint8_t StreamReadUInt8(rtl::TStream& stream, int32_t native_error);
int32_t StreamReadInt32(rtl::TStream& stream, int32_t native_error);
int64_t StreamReadInt64(rtl::TStream& stream, int32_t native_error);

// The bytes between the position and the end (0 when the position lies past the end).
int64_t StreamRemainingBytes(rtl::TStream& stream);
// A stored count or length promises `needed` more bytes; when fewer remain, raises the short-read
// error of the checked read with native_error before anything is allocated for them.
void CheckStreamHolds(rtl::TStream& stream, int64_t needed, int32_t native_error);

}  // namespace qvx

#pragma once
// Names of the table metadata are short strings: at most 255 bytes of UTF-8 text, stored as a
// length byte and the bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace qvx {

constexpr int32_t kShortStringCapacity = 255;

// The text cut to the capacity of a short string, never inside a character.
std::string ToShortString(std::string_view text);

// The length byte and the bytes (the text must fit a short string).
void WriteShortString(rtl::TStream& stream, std::string_view text, int32_t length_error, int32_t chars_error);
// Reads a length byte and that many bytes.
std::string ReadShortString(rtl::TStream& stream, int32_t length_error, int32_t chars_error);

// A value read from a stream that no valid table metadata holds: raises an engine error with the
// native error code of the read that produced it.
[[noreturn]] void RaiseInvalidStreamValue(std::string_view what, int64_t value, int32_t native_error);

}  // namespace qvx

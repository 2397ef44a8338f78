#pragma once
// The registry of text formats by numeric code, and encoding and decoding by code.
// It is filled at start with the copy, hexadecimal (upper and lower case), Base64, UU and XX
// formats, in that order. Registration may happen from any thread at any time: the registry is
// guarded, and hands out copies and format objects, never a place in its own list.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/byte_text_format.h"

namespace crypto {

// The code that -1 stands for: MIME Base64.
inline constexpr int32_t DefaultFormatCode = 4196;

// The registered formats in registration order, as a copy. The formats are objects of static
// storage duration; the registry does not own them.
std::vector<const TByteTextFormat*> FormatRegistry();

// Registers each format whose code is not -1. A format with an already registered code
// takes the place of the registered one.
void AddStringFormats(std::initializer_list<const TByteTextFormat*> formats);

// The first registered format with the code (-1 meaning DefaultFormatCode), or nullptr.
const TByteTextFormat* FindStringFormat(int32_t code);

// Encode or decode through the format registered under the code. Missing data, a code of 0
// or a length of 0 give an empty result; a length below 0 counts up to the first zero byte.
// Raise EByteTextFormat for an unregistered code or, when decoding, for text the format
// does not accept.
std::string EncodeAsText(const char* data, int32_t length, int32_t code);
std::string EncodeAsText(std::string_view data, int32_t code);
std::string DecodeFromText(const char* text, int32_t length, int32_t code);
std::string DecodeFromText(std::string_view text, int32_t code);

}  // namespace crypto

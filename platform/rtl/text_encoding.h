#pragma once
// UTF-8 (the 8-bit text of the system) and UTF-16 (wide text). Ill-formed input never fails:
// each maximal ill-formed subsequence of UTF-8, and each unpaired surrogate of UTF-16, becomes
// U+FFFD, as the Unicode standard recommends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

bool IsValidUtf8(std::string_view text);
bool IsAscii(std::string_view text);

// Decodes the character at index and moves index past it. Returns the code point, or -1 for
// an ill-formed sequence, in which case index moves past its maximal ill-formed subsequence
// (at least one byte). index must be below text.size().
int32_t NextUtf8CodePoint(std::string_view text, size_t& index);
// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
// Appends the UTF-16 form of a code point; surrogates and values past U+10FFFF append U+FFFD.
void AppendUtf16(std::u16string& out, char32_t code_point);

// The largest length <= max_bytes at which text can be cut without splitting a character
// (ill-formed bytes count as characters of their own).
size_t Utf8TruncatedLength(std::string_view text, size_t max_bytes);

}  // namespace rtl

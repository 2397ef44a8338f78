#pragma once
// The in-memory form of a BIFF string: an option byte, 0 for 8-bit characters or 1 for UTF-16LE
// characters (two bytes each), followed by the characters, held in a byte string.

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

// Characters of the BIFF string held in s: 0 for an empty s, (length - 1) / 2 when the option
// byte is not 0, length - 1 otherwise.
int32_t BiffStrCharCount(std::string_view s);

// count characters read after the option byte of src: UTF-16LE when the option byte is 1, else
// 8-bit characters widened. A count of 0 or less gives an empty text; a count beyond what src
// holds gives the characters it holds.
std::u16string BiffBytesToWideStr(std::string_view src, int32_t count);

// The option byte 1 and the UTF-16LE characters of s.
std::string WideStrToBiffBytes(std::u16string_view s);

// Option byte 0: the 8-bit characters after it, widened; option byte 1: the UTF-16LE characters
// after it (a last odd byte is ignored); any other first byte: all of s as 8-bit characters.
std::u16string BiffStrToWideStr(std::string_view s);

// 1-based position of the first ch in s, or -1 when s holds none.
int32_t CharPos(char ch, std::string_view s);

// Upper case by the simple per-character mapping: how sheet names, defined names and picture
// names are compared.
std::u16string UpperCaseWideStr(std::u16string_view s);

}  // namespace workbook

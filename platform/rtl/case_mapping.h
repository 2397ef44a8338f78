#pragma once
// Upper and lower case by simple per-character mapping (one code point to one code point,
// the same in every locale). Ill-formed UTF-8 bytes and unpaired surrogates pass through
// unchanged. The 8-bit forms may change the byte length (for instance U+0131 to 'I').

#include <string>
#include <string_view>

namespace rtl {

char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
std::u16string WideUpperCase(std::u16string_view text);
std::u16string WideLowerCase(std::u16string_view text);

}  // namespace rtl

#pragma once
// The engine's wide-string layer: comparison and case mapping of UTF-16 text. Comparison goes
// through the system collator (ICU root collation, punctuation significant); case mapping is
// simple per-character mapping, the same in every locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace qvx {

// -1, 0 or 1; secondary strength (case ignored) or tertiary strength.
int WideCompareString(std::u16string_view a, std::u16string_view b, bool ignore_case);

// Case-map a buffer of `length` code units in place. A surrogate pair maps as one character; a
// character whose mapping would need a different number of code units is left as it is.
void WideCharUpperBuff(char16_t* buffer, size_t length);
void WideCharLowerBuff(char16_t* buffer, size_t length);

std::u16string UnicodeUpperCase(std::u16string_view text);
std::u16string UnicodeLowerCase(std::u16string_view text);

}  // namespace qvx

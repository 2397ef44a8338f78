#pragma once
// Case-blind comparison for the fixed ASCII words of formats and texts ("AM/PM", "True"): only
// 'a'..'z' fold to upper case, every other byte must match as it is, in any locale.

#include <cstddef>
#include <string_view>

namespace rtl {

inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace rtl

#pragma once
// Text comparison by the collator of the whole system: ICU's root collation with punctuation
// significant, tertiary strength when case matters and secondary strength when case is
// ignored. It never depends on the process locale or $LANG, since index order is stored in
// files. Texts the collator calls equal are equal; there is no tie-break.
//
// All functions are thread-safe and return -1, 0 or 1. 8-bit text is UTF-8; ill-formed
// sequences compare as U+FFFD.

#include <string>
#include <string_view>

namespace rtl {

int AnsiCompare(std::string_view a, std::string_view b, bool ignore_case);
int WideCompare(std::u16string_view a, std::u16string_view b, bool ignore_case);

inline int AnsiCompareStr(std::string_view a, std::string_view b) {
  return AnsiCompare(a, b, false);
}
inline int AnsiCompareText(std::string_view a, std::string_view b) {
  return AnsiCompare(a, b, true);
}
inline bool AnsiSameText(std::string_view a, std::string_view b) {
  return AnsiCompare(a, b, true) == 0;
}
inline int WideCompareStr(std::u16string_view a, std::u16string_view b) {
  return WideCompare(a, b, false);
}
inline int WideCompareText(std::u16string_view a, std::u16string_view b) {
  return WideCompare(a, b, true);
}

// Sort keys: byte strings whose plain byte comparison gives the same order as the compare
// functions with the same ignore_case.
std::string CollationSortKey(std::u16string_view text, bool ignore_case);
std::string CollationSortKey(std::string_view text, bool ignore_case);

}  // namespace rtl

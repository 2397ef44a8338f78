/*
 * Implements the wide-string helpers. Comparison hands both views to the rtl collator, and case
 * mapping runs MapBuffer over UTF-16 code units with rtl's per-character mappers. The string forms
 * copy their input before mapping the copy.
 */
#include "engine/values/wide_string.h"

#include "platform/rtl/case_mapping.h"
#include "platform/rtl/collation.h"

namespace qvx {
namespace {

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// A valid surrogate pair decodes to one code point and is rewritten only if the mapping still
// needs a pair. A BMP unit is rewritten only if it maps to a non-surrogate BMP value, so length
// never changes. Example: U+10428 maps to U+10400, which re-encodes as D801 DC00.
template <class Map>
void MapBuffer(char16_t* buffer, size_t length, Map map) {
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = buffer[i];
    if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(buffer[i + 1])) {
      const char32_t code_point =
          0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (buffer[i + 1] - 0xDC00);
      const char32_t mapped = map(code_point);
      if (mapped > 0xFFFF && mapped <= 0x10FFFF) {
        buffer[i] = static_cast<char16_t>(0xD800 + ((mapped - 0x10000) >> 10));
        buffer[i + 1] = static_cast<char16_t>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
      }
      ++i;
      continue;
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) continue;  // unpaired: left alone
    const char32_t mapped = map(c);
    if (mapped <= 0xFFFF && !IsSurrogate(mapped)) buffer[i] = static_cast<char16_t>(mapped);
  }
}

}  // namespace

int WideCompareString(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return rtl::WideCompare(a, b, ignore_case);
}

void WideCharUpperBuff(char16_t* buffer, size_t length) {
  MapBuffer(buffer, length, rtl::UpperChar);
}

void WideCharLowerBuff(char16_t* buffer, size_t length) {
  MapBuffer(buffer, length, rtl::LowerChar);
}

std::u16string UnicodeUpperCase(std::u16string_view text) {
  std::u16string result(text);
  // An empty copy never reaches the buffer mapper.
  if (!result.empty()) WideCharUpperBuff(result.data(), result.size());
  return result;
}

std::u16string UnicodeLowerCase(std::u16string_view text) {
  std::u16string result(text);
  if (!result.empty()) WideCharLowerBuff(result.data(), result.size());
  return result;
}

}  // namespace qvx

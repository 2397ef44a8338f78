/*
 * Maps the letter case of UTF-8 and UTF-16 text one code point at a time, through ICU's simple
 * u_toupper and u_tolower. The UTF-8 path maps ASCII bytes itself and decodes the rest, keeping
 * ill-formed bytes as they are. The UTF-16 path joins surrogate pairs and keeps unpaired
 * surrogates. The output may differ in length from the input, since a mapped code point can need a
 * different number of units.
 */
#include "platform/rtl/case_mapping.h"

#include <unicode/uchar.h>

#include "platform/rtl/text_encoding.h"

namespace rtl {
namespace {

template <char32_t (*Map)(char32_t), char kFrom, char kTo>
std::string MapUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    if (static_cast<uint8_t>(b) < 0x80) {
      // ASCII maps within ASCII under simple case mapping, the same in every locale.
      out.push_back(b >= kFrom && b <= kTo ? static_cast<char>(b ^ 0x20) : b);
      ++i;
      continue;
    }
    const size_t start = i;
    const int32_t c = NextUtf8CodePoint(text, i);
    if (c < 0)
      out.append(text.substr(start, i - start));  // ill-formed bytes stay as they are
    else
      AppendUtf8(out, Map(static_cast<char32_t>(c)));
  }
  return out;
}

template <char32_t (*Map)(char32_t)>
std::u16string MapUtf16(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf16(out, Map(c));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.push_back(unit);  // an unpaired surrogate stays as it is
    } else {
      AppendUtf16(out, Map(unit));
    }
  }
  return out;
}

}  // namespace

char32_t UpperChar(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}
char32_t LowerChar(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::string AnsiUpperCase(std::string_view text) {
  return MapUtf8<UpperChar, 'a', 'z'>(text);
}
std::string AnsiLowerCase(std::string_view text) {
  return MapUtf8<LowerChar, 'A', 'Z'>(text);
}
std::u16string WideUpperCase(std::u16string_view text) {
  return MapUtf16<UpperChar>(text);
}
std::u16string WideLowerCase(std::u16string_view text) {
  return MapUtf16<LowerChar>(text);
}

}  // namespace rtl

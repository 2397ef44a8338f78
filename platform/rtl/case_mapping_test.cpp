#include "platform/rtl/case_mapping.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "platform/rtl/text_encoding.h"

namespace rtl {
namespace {

TEST(CaseMappingTest, SimpleMappingTable) {
  struct Case {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Hello, World 42!", "HELLO, WORLD 42!", "hello, world 42!"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // été
      {"stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e"},                                                         // ß stays (no full mapping)
      {"i\xC4\xB1", "II", "i\xC4\xB1"},                              // i ı: no Turkish rule
      {"\xC4\xB0", "\xC4\xB0", "i"},                                 // İ lowers to plain i
      {"\xC5\xBF", "S", "\xC5\xBF"},                                 // long s: 2 bytes to 1
      {"\xE2\xB1\xA5", "\xC8\xBA", "\xE2\xB1\xA5"},                  // ⱥ to Ⱥ: 3 bytes to 2
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
      {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x82"},  // Σος
      {"a\xFF"
       "b\xE2\x82",
       "A\xFF"
       "B\xE2\x82",
       "a\xFF"
       "b\xE2\x82"},  // ill-formed bytes kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.text), c.upper) << c.text;
    EXPECT_EQ(AnsiLowerCase(c.text), c.lower) << c.text;
    if (IsValidUtf8(c.text)) {
      EXPECT_EQ(WideUpperCase(Utf8ToUtf16(c.text)), Utf8ToUtf16(c.upper)) << c.text;
      EXPECT_EQ(WideLowerCase(Utf8ToUtf16(c.text)), Utf8ToUtf16(c.lower)) << c.text;
    }
  }
  const std::u16string broken{u'a', 0xD801, u'b', 0xDC00};
  EXPECT_EQ(WideUpperCase(broken), (std::u16string{u'A', 0xD801, u'B', 0xDC00}));
}

// The ASCII fast path and the per-character mapping agree on every code point of the BMP and
// the first supplementary plane.
TEST(CaseMappingTest, EveryCharacterMapsLikeIcu) {
  for (char32_t c = 0; c < 0x20000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    AppendUtf8(utf8, c);
    std::string upper, lower;
    AppendUtf8(upper, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    AppendUtf8(lower, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    ASSERT_EQ(AnsiUpperCase(utf8), upper) << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(AnsiLowerCase(utf8), lower) << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace rtl

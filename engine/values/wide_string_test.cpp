#include "engine/values/wide_string.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

TEST(WideString, SimpleCaseMapping) {
  EXPECT_EQ(UnicodeUpperCase(u"abc \u00e9\u00df"), u"ABC \u00c9\u00df");  // simple mapping: sharp s stays
  EXPECT_EQ(UnicodeLowerCase(u"ABC \u00c9\u0130"), u"abc \u00e9i");
  // A surrogate pair maps as one character (Deseret small/capital long I).
  EXPECT_EQ(UnicodeUpperCase(u"\U00010428x"), u"\U00010400X");
  EXPECT_EQ(UnicodeLowerCase(u"\U00010400"), u"\U00010428");
  // Unpaired surrogates pass through.
  const std::u16string broken = {u'a', char16_t(0xD801), u'b', char16_t(0xDC28)};
  EXPECT_EQ(UnicodeUpperCase(broken), (std::u16string{u'A', char16_t(0xD801), u'B', char16_t(0xDC28)}));
  EXPECT_EQ(UnicodeUpperCase(u""), u"");
  // The buffer form stops at the given length.
  std::u16string text = u"abcd";
  WideCharUpperBuff(text.data(), 2);
  EXPECT_EQ(text, u"ABcd");
}

TEST(WideString, CompareThroughTheCollator) {
  EXPECT_LT(WideCompareString(u"a", u"B", false), 0);
  EXPECT_LT(WideCompareString(u"a", u"A", false), 0);
  EXPECT_EQ(WideCompareString(u"a", u"A", true), 0);
  EXPECT_GT(WideCompareString(u"\u00e9", u"e", true), 0);  // accents count when case is ignored
  EXPECT_EQ(WideCompareString(u"", u"", false), 0);
}

}  // namespace
}  // namespace qvx

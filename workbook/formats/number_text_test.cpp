/*
 * Checks FormatNumberText against fixed expected texts: section choice, digit placeholders,
 * scaling, exponents, fractions, 1900-system dates and times, separators and names taken from
 * settings, and the built-in formats. Each case is one value, one format and the exact UTF-8 text
 * it must give, so spaces from ? placeholders and empty sections count.
 */
#include "workbook/formats/number_text.h"

#include <gtest/gtest.h>

#include "platform/rtl/text_encoding.h"
#include "workbook/formats/number_formats.h"

namespace workbook {
namespace {

// One expectation. The format is a view, so it must refer to storage that outlives the call; every
// case here uses a string literal.
struct Case {
  double value;
  std::u16string_view format;
  // The expected text is UTF-8 so it can be compared with, and printed beside, the converted
  // result.
  std::string text;
};

// The default argument is a value-initialized FormatSettings, not DefaultFormatSettings(). The
// expectations in this file rely on it giving '.' and ',' as separators and English month and day
// names.
void ExpectTexts(const std::vector<Case>& cases, const rtl::FormatSettings& settings = {}) {
  for (const Case& c : cases) {
    // On failure the streamed value and format name the failing case, because all cases share this
    // one assertion line.
    EXPECT_EQ(rtl::Utf16ToUtf8(FormatNumberText(c.value, c.format, settings)), c.text)
        << c.value << " in " << rtl::Utf16ToUtf8(c.format);
  }
}

TEST(NumberText, NumbersFollowTheirSection) {
  ExpectTexts({
      {1.5, u"", "1.5"},
      {0.1 + 0.2, u"", "0.3"},
      {1e20, u"General", "1E20"},
      {1234.567, u"0", "1235"},
      {1234.567, u"0.00", "1234.57"},
      {0.125, u"0.00", "0.13"},
      {1234.567, u"#,##0", "1,235"},
      {1234567.891, u"#,##0.00", "1,234,567.89"},
      {-1234.5, u"#,##0.00", "-1,234.50"},
      {0.5, u"0%", "50%"},
      {0.1234, u"0.00%", "12.34%"},
      {7, u"000", "007"},
      {7.5, u"???.??", "  7.5 "},
      {2.5, u"#.##", "2.5"},
      {0.5, u".00", ".50"},
      {12.5, u".00", "12.50"},
      {1234, u"0,", "1"},
      {1234567, u"#,##0,", "1,235"},
      {5, u"\"Iron \"0\" ppm\"", "Iron 5 ppm"},
      {5, u"0\\h", "5h"},
      {1, u"0;(0);\"zero\"", "1"},
      {-5, u"0;(0);\"zero\"", "(5)"},
      {0, u"0;(0);\"zero\"", "zero"},
      {0, u"0;-0;;@", ""},
      {-5, u"0.00;[Red]0.00", "5.00"},
      {5, u"@", "5"},
  });
}

TEST(NumberText, ExponentsAndFractions) {
  ExpectTexts({
      {12345.678, u"0.00E+00", "1.23E+04"},
      {0.000123, u"0.00E+00", "1.23E-04"},
      {0.000123, u"0.0E-0", "1.2E-4"},
      {12345, u"0.0e-0", "1.2e4"},
      {9.999, u"0.00E+00", "1.00E+01"},
      {0, u"0.00E+00", "0.00E+00"},
      {12345, u"##0.0E+0", "12.3E+3"},
      {0.00012345, u"##0.0E+0", "123.5E-6"},
      {2.5, u"# ?/?", "2 1/2"},
      {0.75, u"# ?/?", " 3/4"},
      {3, u"# ?/?", "3    "},
      {0, u"# ?/?", "0    "},
      {3.14159, u"# ?\?/??", "3 14/99"},
      {1.125, u"# ?/8", "1 1/8"},
      {-2.5, u"# ?/?", "-2 1/2"},
      // Placeholders after the fraction have no digits left.
      {1.5, u"?/? 0", "3/2 "},
  });
}

TEST(NumberText, DatesAndTimesInTheNineteenHundredSystem) {
  ExpectTexts({
      {45000, u"m/d/yy", "3/15/23"},
      {45000.75, u"m/d/yy h:mm", "3/15/23 18:00"},
      {45000, u"d-mmm-y", "15-Mar-23"},
      {45000, u"mmmm-yy", "March-23"},
      {45000, u"dddd d mmmmm yyyy", "Wednesday 15 M 2023"},
      {0.5, u"h:mm AM/PM", "12:00 PM"},
      {0.25, u"h:mm:ss am/pm", "6:00:00 am"},
      {0.75, u"hh:mm a/p", "06:00 P"},
      {1.5, u"[h]:mm:ss", "36:00:00"},
      {61.0 / 86400, u"mm:ss", "01:01"},
      {61.0 / 86400, u"[s]", "61"},
      {1.5 / 86400, u"mm:ss.0", "00:01.5"},
      {0.99999999, u"h:mm:ss", "0:00:00"},
      {1, u"m/d/yyyy", "1/1/1900"},
      {59, u"m/d/yyyy", "2/28/1900"},
      {60, u"m/d/yyyy", "2/29/1900"},
      {61, u"m/d/yyyy ddd", "3/1/1900 Thu"},
      {0, u"m/d/yyyy", "1/0/1900"},
      {2958465, u"yyyy-mm-dd", "9999-12-31"},
      // No date to show: the number itself.
      {-1, u"m/d/yy", "-1"},
      {2958466, u"m/d/yy", "2958466"},
  });
}

TEST(NumberText, SeparatorsAndNamesComeFromTheSettings) {
  rtl::FormatSettings settings;
  settings.DecimalSeparator = ",";
  settings.ThousandSeparator = ".";
  settings.ShortMonthNames[2] = "Mär";
  ExpectTexts({{1234567.891, u"#,##0.00", "1.234.567,89"}, {45000, u"d-mmm-yy", "15-Mär-23"}}, settings);
}

// Every built-in format gives a text, and the texts of a few stand for their kinds.
TEST(NumberText, BuiltInFormats) {
  // The built-in formats are looked up by id and passed to FormatNumberText as format text.
  TNumberFormats formats;
  formats.AddBuiltIns();
  const auto text = [&](int32_t index, double value) {
    return rtl::Utf16ToUtf8(FormatNumberText(value, formats.ItemById(index).Text()));
  };
  // Ids 0 to 49, each with a negative, zero, fractional and date-sized value, must format without
  // throwing.
  for (int32_t index = 0; index < 50; ++index) {
    for (double value : {-1234.5678, 0.0, 0.5, 45000.25}) EXPECT_NO_THROW(text(index, value)) << index;
  }
  EXPECT_EQ(text(5, -1234.5), "($1,235)");
  EXPECT_EQ(text(8, -1234.5), "($1,234.50)");
  EXPECT_EQ(text(11, 1234.5), "1.23E+03");
  EXPECT_EQ(text(13, 0.25), "  1/4 ");
  EXPECT_EQ(text(22, 45000.5), "3/15/23 12:00");
  EXPECT_EQ(text(38, -1234.4), "(1,234)");
  // 1.25 days is 30 hours, so the elapsed-hours format at id 46 gives 30:00:00 rather than
  // wrapping at 24.
  EXPECT_EQ(text(46, 1.25), "30:00:00");
  EXPECT_EQ(text(49, 3.5), "3.5");
}

}  // namespace
}  // namespace workbook

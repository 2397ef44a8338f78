/*
 * Checks the rounding of the kW conversion, the workbook's actual-output text for each kind of
 * unit, and the g/bhph to g/kWh display, with the invariant number format set so that decimal
 * points read as points.
 */
#include "app/reports/report_conversions.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

TEST(ReportConversionsTest, BrakeHorsepowerGoesUpToTheNextWholeKilowatt) {
  EXPECT_EQ(BhpToKw(1000), 736);    // 735.549...
  EXPECT_EQ(BhpToKw(8000), 5885);   // 5884.39...
  EXPECT_EQ(BhpToKw(10000), 7356);  // 7355.49...
  EXPECT_EQ(BhpToKw(0), 0);
}

struct ActualOutputCase {
  const char* actual;
  const char* actual_unit;
  const char* max;
  const char* max_unit;
  const char* expected;
};

TEST(ReportConversionsTest, ActualOutputInKilowattsAsTheWorkbookWritesIt) {
  rtl::ScopedFormatSettings invariant(rtl::FormatSettings::Invariant());
  // A maximum given in BHP is converted before the percentage is taken; a maximum of 0 gives 0
  // whatever the percentage.
  const ActualOutputCase cases[] = {
      {" 1500 ", "KW", "7000", "KW", "1500"},  {"1000", "BHP", "7000", "KW", "736"},
      {"85", "% MCR", "10000", "BHP", "6252"},  // 85 x 7356 x 0.01 = 6252.6, cut
      {"85", "% MCR", "7000", "KW", "5950"},   {"100", "% MCR", "0", "KW", "0"},
  };
  for (const ActualOutputCase& c : cases) {
    EXPECT_EQ(ActualOutputKwText(c.actual, c.actual_unit, c.max, c.max_unit), c.expected)
        << c.actual << c.actual_unit;
  }
  // The whole-number conversions refuse decimals.
  EXPECT_THROW(ActualOutputKwText("7500.5", "BHP", "7000", "KW"), rtl::EConvertError);
  EXPECT_THROW(ActualOutputKwText("85", "% MCR", "7500.5", "KW"), rtl::EConvertError);
  EXPECT_THROW(ActualOutputKwText("eighty", "% MCR", "7500", "KW"), rtl::EConvertError);
}

TEST(ReportConversionsTest, FeedRatesInBhphShowInKwhWithTwoDecimals) {
  rtl::ScopedFormatSettings invariant(rtl::FormatSettings::Invariant());
  EXPECT_EQ(BhphRateInKwhText("1.00"), "1.36");
  EXPECT_EQ(BhphRateInKwhText("1.2"), "1.63");
  // An empty rate raises instead of giving 0.00.
  EXPECT_THROW(BhphRateInKwhText(""), rtl::EConvertError);
}

}  // namespace
}  // namespace app

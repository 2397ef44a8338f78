/*
 * Checks the proposed chart file name under known format settings, installed for each test by
 * ScopedFormatSettings.
 */
#include "app/reports/chart_bitmap.h"

#include <gtest/gtest.h>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

TEST(ChartBitmapNameTest, DesignationThenTheMomentWithoutLeadingZerosExceptTheYear) {
  rtl::ScopedFormatSettings settings{rtl::FormatSettings::Invariant()};
  rtl::TDateTime saved_at = rtl::EncodeDateTime(2009, 3, 7, 14, 5, 9, 0);
  EXPECT_EQ(ProposedChartFileName("ME1", saved_at), "ME1-3-7-09-14-5-9");
  // The "/" in the designation becomes "-", and midnight gives hour, minute and second as "0-0-0".
  EXPECT_EQ(ProposedChartFileName("AUX/GEN 2", rtl::EncodeDateTime(2010, 12, 31, 0, 0, 0, 0)),
            "AUX-GEN 2-12-31-10-0-0-0");
}

TEST(ChartBitmapNameTest, LeavesTheProcessWideDateSettingsAlone) {
  // A crew whose dates read day first, with dots.
  rtl::FormatSettings day_first = rtl::FormatSettings::Invariant();
  day_first.DateSeparator = ".";
  day_first.ShortDateFormat = "d/m/yyyy";
  rtl::ScopedFormatSettings settings{day_first};
  // Even with "." as separator and a day-first format, the name keeps "-" and puts the month
  // first.
  EXPECT_EQ(ProposedChartFileName("ME1", rtl::EncodeDateTime(2009, 3, 7, 14, 5, 9, 0)), "ME1-3-7-09-14-5-9");
  EXPECT_EQ(rtl::DefaultFormatSettings()->DateSeparator, ".");
  EXPECT_EQ(rtl::DefaultFormatSettings()->ShortDateFormat, "d/m/yyyy");
  // So 7/3/2009 is still the seventh of March.
  EXPECT_EQ(rtl::StrToDate("7.3.2009"), rtl::EncodeDate(2009, 3, 7));
}

}  // namespace
}  // namespace app

/*
 * Checks both text tests under two sets of process-wide format settings, and checks that
 * CurrentDateTime reads the installed clock in the local time zone.
 */
#include "app/text_tests.h"

#include <gtest/gtest.h>
#include <time.h>

#include "app/current_time.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

TEST(TextTestsTest, NumericTextFollowsTheProcessWideSettings) {
  struct NumericCase {
    const char* text;
    bool point_locale;
    bool comma_locale;
  };
  // Each case gives the expected result under the invariant settings and then under the comma
  // settings.
  const NumericCase cases[] = {
      {"12500", true, true}, {"55.5", true, true},   // "." is always accepted
      {"55,5", false, true}, {" 100 ", true, true},  // blanks around are trimmed
      {"-0.1", true, true},  {"1E3", true, true},       {"", false, false},       {"   ", false, false},
      {"abc", false, false}, {"1,250.5", false, false}, {"12 500", false, false},
  };
  // Starts from the invariant settings and swaps only the two separators.
  rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  for (const NumericCase& c : cases) {
    SCOPED_TRACE(c.text);
    {
      // This inner scope restores the previous settings before the comma settings are installed
      // for the rest of the iteration.
      rtl::ScopedFormatSettings settings(rtl::FormatSettings::Invariant());
      EXPECT_EQ(IsNumericText(c.text), c.point_locale);
    }
    rtl::ScopedFormatSettings settings(comma);
    EXPECT_EQ(IsNumericText(c.text), c.comma_locale);
  }
}

TEST(TextTestsTest, DateTextFollowsTheShortDateFormat) {
  rtl::FormatSettings german = rtl::FormatSettings::Invariant();
  german.DateSeparator = ".";
  german.ShortDateFormat = "dd.mm.yyyy";
  {
    rtl::ScopedFormatSettings settings(rtl::FormatSettings::Invariant());
    EXPECT_TRUE(IsDateText("3/7/2009"));
    EXPECT_FALSE(IsDateText("13/7/2009"));
    EXPECT_FALSE(IsDateText(""));
    // A dotted date fails under the invariant settings and a slashed one fails under the German
    // settings, so the accepted form follows the settings.
    EXPECT_FALSE(IsDateText("07.03.2009"));
  }
  rtl::ScopedFormatSettings settings(german);
  EXPECT_TRUE(IsDateText("07.03.2009"));
  EXPECT_FALSE(IsDateText("3/7/2009"));
}

// Reads the time zone again when it ends, after the variables declared after it are put back.
struct TzsetOnExit {
  ~TzsetOnExit() { tzset(); }
};

TEST(CurrentTimeTest, NowComesFromTheProcessClockInLocalTime) {
  // Declared first so it is destroyed last, after zone has put TZ back.
  TzsetOnExit reread;
  rtl::testing::ScopedEnvironmentVariable zone("TZ", "UTC");
  // tzset makes the C library read the new TZ before CurrentDateTime converts to local time.
  tzset();
  // 2009-03-07 14:05:09.250 UTC.
  rtl::FakeClock clock(0, 1236434709250);
  rtl::ScopedDefaultClock installed(clock);
  EXPECT_DOUBLE_EQ(CurrentDateTime(), rtl::EncodeDateTime(2009, 3, 7, 14, 5, 9, 250));
}

}  // namespace
}  // namespace app

#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/date_time.h"

// glibc's newlocale keeps the $LOCPATH list it parses (about 40 bytes a call). Only these
// tests set $LOCPATH, so the leak checker is told to ignore that allocation here.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

namespace rtl {
namespace {

void ExpectCSettings(const FormatSettings& fs) {
  EXPECT_EQ(fs.DecimalSeparator, ".");
  EXPECT_EQ(fs.ThousandSeparator, ",");
  EXPECT_EQ(fs.DateSeparator, "/");
  EXPECT_EQ(fs.ShortDateFormat, "m/d/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(fs.LongMonthNames[2], "March");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
}

TEST(FormatSettingsTest, CAndUnknownLocalesGiveTheFixedSettings) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(name);
    ExpectCSettings(FormatSettings::FromLocale(name));
  }
  ExpectCSettings(FormatSettings::Invariant());
}

// Builds a German locale in a private folder (glibc reads compiled locales from $LOCPATH),
// so the test does not depend on the locales the machine has installed.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("korvex_locale_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder_ / "de_DE.UTF-8")) {
      GTEST_SKIP() << "localedef or the de_DE locale source is not available";
    }
    setenv("LOCPATH", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
};

TEST_F(GermanLocale, SettingsComeFromTheLocale) {
  FormatSettings fs = FormatSettings::FromLocale("de_DE.UTF-8");
  EXPECT_EQ(fs.DecimalSeparator, ",");
  EXPECT_EQ(fs.ThousandSeparator, ".");
  EXPECT_EQ(fs.DateSeparator, ".");
  EXPECT_EQ(fs.TimeSeparator, ":");
  EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");  // '/' stands for the date separator
  EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(fs.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(fs.LongMonthNames[2], "M\xC3\xA4rz");
  EXPECT_EQ(fs.LongDayNames[0], "Sonntag");

  const TDateTime value = EncodeDateTime(2005, 3, 1, 13, 5, 9, 0);
  EXPECT_EQ(DateTimeToStr(value, fs), "01.03.2005 13:05:09");
  EXPECT_EQ(FormatDateTime("d. mmmm yyyy", value, fs), "1. M\xC3\xA4rz 2005");
  EXPECT_EQ(StrToDateTime("01.03.2005 13:05:09", fs), value);
}

TEST_F(GermanLocale, TheEnvironmentSelectsTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  std::string saved_value = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  FormatSettings fs = FormatSettings::FromLocale("");
  if (saved) {
    setenv("LC_ALL", saved_value.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  EXPECT_EQ(fs.DecimalSeparator, ",");
  EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
}

}  // namespace
}  // namespace rtl

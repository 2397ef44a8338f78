#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/testing/compiled_locales.h"
#include "platform/rtl/testing/environment_test_support.h"

// glibc's newlocale keeps the $LOCPATH list it parses (about 40 bytes a call). Only these
// tests set $LOCPATH, so the leak checker is told to ignore that allocation here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:argz_add_sep\n";
}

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

// A German locale compiled into a private folder (glibc reads compiled locales from $LOCPATH),
// so the test does not depend on the locales the machine has installed.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = testing::CompiledLocaleFolder({"de_DE"});
    if (folder.empty()) GTEST_SKIP() << "localedef or the de_DE locale source is not available";
    locpath_.emplace("LOCPATH", folder);
  }
  std::optional<testing::ScopedEnvironmentVariable> locpath_;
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
  FormatSettings fs;
  {
    testing::ScopedEnvironmentVariable lc_all("LC_ALL", "de_DE.UTF-8");
    fs = FormatSettings::FromLocale("");
  }
  EXPECT_EQ(fs.DecimalSeparator, ",");
  EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
}

TEST(DefaultFormatSettingsTest, ASnapshotKeepsItsSettingsWhileTheyChange) {
  ScopedFormatSettings scope(FormatSettings::Invariant());
  const FormatSettingsSnapshot before = DefaultFormatSettings();
  ChangeDefaultFormatSettings([](FormatSettings& fs) { fs.DecimalSeparator = ","; });
  EXPECT_EQ(before->DecimalSeparator, ".");
  EXPECT_EQ(DefaultFormatSettings()->DecimalSeparator, ",");
  EXPECT_EQ(DefaultFormatSettings()->ThousandSeparator, ",");  // the rest stays as it was
  {
    FormatSettings german = FormatSettings::Invariant();
    german.ShortDateFormat = "dd.mm.yyyy";
    ScopedFormatSettings inner(german);
    EXPECT_EQ(DateToStr(EncodeDate(2005, 3, 1)), "01.03.2005");
  }
  EXPECT_EQ(DefaultFormatSettings()->ShortDateFormat, "m/d/yyyy");
  EXPECT_EQ(DefaultFormatSettings()->DecimalSeparator, ",");
}

// A thread that formatted under the old settings formats under the new ones once they are in place.
TEST(DefaultFormatSettingsTest, AnotherThreadSeesTheSettingsPutInPlace) {
  FormatSettings german = FormatSettings::Invariant();
  german.ShortDateFormat = "dd.mm.yyyy";
  ScopedFormatSettings scope(FormatSettings::Invariant());
  std::mutex turn_mutex;
  std::condition_variable turn_changed;
  int turn = 0;
  std::vector<std::string> texts;
  std::thread reader([&] {
    for (int step = 0; step < 2; ++step) {
      std::unique_lock lock(turn_mutex);
      turn_changed.wait(lock, [&] { return turn == 2 * step + 1; });
      texts.push_back(DateToStr(EncodeDate(2005, 3, 1)));
      ++turn;
      turn_changed.notify_all();
    }
  });
  const auto hand_over = [&] {
    std::unique_lock lock(turn_mutex);
    ++turn;
    turn_changed.notify_all();
    turn_changed.wait(lock, [&] { return turn % 2 == 0; });
  };
  hand_over();
  SetDefaultFormatSettings(german);
  hand_over();
  reader.join();
  EXPECT_EQ(texts, (std::vector<std::string>{"3/1/2005", "01.03.2005"}));
}

// One thread swaps two opposite settings while others format: every text uses one of them
// whole. Formerly the fields were rewritten in place under the readers' feet.
TEST(DefaultFormatSettingsTest, ConversionsNeverSeeAHalfChangedSetting) {
  FormatSettings dot = FormatSettings::Invariant();
  FormatSettings comma = dot;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  ScopedFormatSettings scope(dot);
  std::atomic<bool> done{false};
  std::vector<std::string> unexpected;
  std::mutex unexpected_mutex;
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::string text = Format("%n", {1234567.5});
        if (text != "1,234,567.50" && text != "1.234.567,50") {
          std::lock_guard guard(unexpected_mutex);
          unexpected.push_back(text);
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    SetDefaultFormatSettings(i % 2 ? comma : dot);
    ChangeDefaultFormatSettings(
        [](FormatSettings& fs) { std::swap(fs.DecimalSeparator, fs.ThousandSeparator); });
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace rtl

#pragma once
// FormatSettings: the process-wide locale settings that number, date and time conversions read.
//
// The settings are read once from the system locale ($LC_ALL / $LC_NUMERIC / $LC_TIME / $LANG)
// when first asked for. The program may change them at run time (each change publishes a new
// immutable snapshot); every conversion takes a settings argument that defaults to a snapshot of
// this process-wide object, taken once per call. Separators are UTF-8 strings,
// because several locales use a multi-byte thousand separator.
//
// Date and time formats use the FormatDateTime letters (d, m, yy, yyyy, h, n, s, z, AMPM ...).
// The C/POSIX locale gives: decimal ".", thousand ",", date "m/d/yyyy" with separator "/",
// long date "dddd, mmmm d, yyyy", times "hh:nn:ss" and "hh:nn" with separator ":", "AM"/"PM",
// English month and day names, currency "$" before the amount with two decimals.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace rtl {

struct FormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  // Index 0 is Sunday, as DayOfWeek counts 1 = Sunday.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Currency text for Format's %m: CurrencyFormat 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $";
  // NegCurrFormat 0..15 as the classic Windows negative currency patterns.
  std::string CurrencyString = "$";
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  // A two-digit year is placed within this many years before the current year (0: current century).
  int32_t TwoDigitYearCenturyWindow = 50;

  // The settings of the C/POSIX locale (the member defaults above).
  static FormatSettings Invariant() { return FormatSettings(); }
  // The settings of a named locale ("" for the one the environment selects); falls back to
  // the C settings for a locale the system does not have.
  static FormatSettings FromLocale(const std::string& locale_name);
};

// A reader's hold on one version of the process-wide settings. The process-wide settings are
// never changed in place: a change publishes a new immutable object, and a reader keeps the one
// it took for as long as it holds the snapshot. So one operation sees one consistent set of
// separators and formats even while another thread changes them.
//
// Conversions take `const FormatSettings&` with DefaultFormatSettings() as the default argument:
// the snapshot converts to that reference and, as a temporary of the call's full expression,
// lives until the call returns. Keep a snapshot by value, never only a reference into it.
class FormatSettingsSnapshot {
 public:
  explicit FormatSettingsSnapshot(std::shared_ptr<const FormatSettings> settings)
      : settings_(std::move(settings)) {}

  operator const FormatSettings&() const { return *settings_; }
  const FormatSettings& operator*() const { return *settings_; }
  const FormatSettings* operator->() const { return settings_.get(); }

 private:
  friend void SetDefaultFormatSettings(const FormatSettingsSnapshot& snapshot);
  std::shared_ptr<const FormatSettings> settings_;
};

// The process-wide settings, read from the environment's locale on first use.
FormatSettingsSnapshot DefaultFormatSettings();
// The process-wide settings as this thread last read them (read afresh once others are in place),
// without a snapshot's count: for a conversion made for every row. The reference holds until this
// thread next reads the process-wide settings, so whoever is given it must not read them again.
const FormatSettings& ThreadFormatSettings();
// ThreadFormatSettings as the object it is. Published settings never change, so whoever keeps
// this pointer may keep what it derived from them for as long as the pointer stays the same
// (holding it keeps the address from being taken by other settings).
const std::shared_ptr<const FormatSettings>& ThreadSharedFormatSettings();
// Puts new process-wide settings in place; readers that hold a snapshot keep theirs.
void SetDefaultFormatSettings(FormatSettings settings);
void SetDefaultFormatSettings(const FormatSettingsSnapshot& snapshot);
// Changes some of the process-wide settings: change edits a copy of the current ones, which then
// replaces them. Changes from several threads are serialised, so none is lost.
void ChangeDefaultFormatSettings(const std::function<void(FormatSettings&)>& change);

// Puts the given settings in place of the process-wide ones for its own lifetime and brings the
// previous ones back when it ends, so a change made under it (by a test, say) never outlives it.
class ScopedFormatSettings {
 public:
  explicit ScopedFormatSettings(const FormatSettings& settings) : saved_(DefaultFormatSettings()) {
    SetDefaultFormatSettings(settings);
  }
  ~ScopedFormatSettings() { SetDefaultFormatSettings(saved_); }
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  FormatSettingsSnapshot saved_;
};

}  // namespace rtl

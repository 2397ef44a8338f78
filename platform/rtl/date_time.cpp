/*
 * Converts TDateTime values to and from calendar parts, time stamps and text. Encoding turns year,
 * month and day into a day number counted from 0001-01-01 as day 1 and shifts it by DateDelta.
 * Decoding goes through DateTimeToTimeStamp, which rounds the time of day to whole milliseconds,
 * then through DayNumberToDate and the split into hours, minutes and seconds. FormatDateTime first
 * tries NumericDateFormat and otherwise decodes once into DateTimeParts, and DateTimeFormatter
 * walks the format, collecting text in FormattedText. Parsing uses one DateTimeScanner per call,
 * whose position moves forward over the text and is put back when an optional part does not match.
 */
#include "platform/rtl/date_time.h"

#include <time.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/rtl/ascii_case.h"
#include "platform/rtl/civil_date.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/numeric_date_format.h"

namespace rtl {
namespace {

// Day-number bounds of the calendar, checked by IsValidDateTime and used by DateTimeToTimeStamp to
// hold the last day.
constexpr int32_t kMinDay = kFirstDayNumber;
constexpr int32_t kMaxDay = kLastDayNumber;

// Days before each month, with a 13th entry for the whole year; row 1 is for leap years, so 59
// days come before March in row 0 and 60 in row 1.
constexpr int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Day 1 is 0001-01-01.
int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
  // Whole years before this one, plus a day for each leap year among them: for year 1 every term
  // is 0, so January 1 of year 1 is day 0 + 0 + 1 = 1.
  int32_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + day;
}

// All zeros stand for a value outside the date range; day_of_week is what DayOfWeek returns.
struct DateTimeParts {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0, day_of_week = 0;
};

DateTimeParts Decode(TDateTime value) {
  DateTimeParts p;
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  // Date 0 marks a value that failed IsValidDateTime; every part stays 0, and the formatter then
  // skips month and day names.
  if (stamp.Date == 0) return p;
  DayNumberToDate(stamp.Date, p.year, p.month, p.day);
  // Example: Time 45296789 gives hour 12, minute 34, second 56 and millisecond 789.
  p.hour = stamp.Time / 3600000;
  p.minute = stamp.Time / 60000 % 60;
  p.second = stamp.Time / 1000 % 60;
  p.millisecond = stamp.Time % 1000;
  // Taken straight from the day number with no calendar lookup: day 1 gives 2, day 7 gives 1.
  p.day_of_week = stamp.Date % 7 + 1;
  return p;
}

// ---- FormatDateTime ----

// The text a format makes, built on the stack: the usual date and time texts fit, and the string
// is made once at the end. A longer text (long names, quoted literals) goes on in a string.
class FormattedText {
 public:
  void append(size_t count, char c) {
    for (size_t i = 0; i < count; ++i) push_back(c);
  }
  FormattedText& operator+=(std::string_view text) {
    // Separators and digits come one or a few at a time: stored byte by byte, with no call.
    if (text.size() <= 4) {
      for (const char c : text) push_back(c);
      return *this;
    }
    // Reserve moves the inline bytes into spill_ first if the text would not fit, so the memcpy
    // below only runs when it fits in inline_.
    Reserve(text.size());
    if (spilled_) {
      spill_ += text;
    } else {
      std::memcpy(inline_ + size_, text.data(), text.size());
      size_ += text.size();
    }
    return *this;
  }
  // Once spilled, every byte goes to spill_, and inline_ and size_ are no longer used.
  void push_back(char c) {
    if (!spilled_ && size_ < sizeof inline_) {
      inline_[size_++] = c;
      return;
    }
    Reserve(1);
    spill_.push_back(c);
  }
  // The spilled string is moved out, so Take is meant to be called once, at the end.
  std::string Take() { return spilled_ ? std::move(spill_) : std::string(inline_, size_); }

 private:
  // Switches to the string once size_ + more would pass 64 bytes; the switch is one-way and copies
  // what inline_ holds: with 62 bytes held, 3 more spill and 2 more do not.
  void Reserve(size_t more) {
    if (spilled_ || size_ + more <= sizeof inline_) return;
    spill_.assign(inline_, size_);
    spilled_ = true;
  }

  char inline_[64];
  size_t size_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

// One formatter per call: parts_ are decoded once in the constructor, fs_ must outlive it, and
// Append calls itself for the named formats of the settings.
class DateTimeFormatter {
 public:
  DateTimeFormatter(TDateTime value, const FormatSettings& fs) : parts_(Decode(value)), fs_(fs) {}

  std::string Run(std::string_view format) {
    Append(format);
    return out_.Take();
  }

 private:
  // The digits go straight into the text: a date is formatted for every row a data set shows.
  void Number(int32_t value, int32_t min_digits) {
    // Days, months, hours and the like have one or two digits, a year four: written straight.
    if (value >= 0 && value < 100 && min_digits <= 2) {
      // Month 7 with min_digits 1 gives "7", with 2 gives "07".
      if (value >= 10 || min_digits == 2) out_.push_back(static_cast<char>('0' + value / 10));
      out_.push_back(static_cast<char>('0' + value % 10));
      return;
    }
    // A four-digit value such as a year is written digit by digit; a year below 1000 with
    // min_digits 4 falls through.
    if (value >= 1000 && value < 10000 && min_digits <= 4) {
      out_.push_back(static_cast<char>('0' + value / 1000));
      out_.push_back(static_cast<char>('0' + value / 100 % 10));
      out_.push_back(static_cast<char>('0' + value / 10 % 10));
      out_.push_back(static_cast<char>('0' + value % 10));
      return;
    }
    // Other values go through to_chars, then zeros in front up to min_digits: millisecond 5 with 3
    // gives "005", year 45 with 4 gives "0045".
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int32_t>(end - digits);
    if (length < min_digits) out_.append(static_cast<size_t>(min_digits - length), '0');
    for (const char* digit = digits; digit != end; ++digit) out_.push_back(*digit);
  }

  // Whether an AM/PM marker follows before the next hour field: then hours count 1..12.
  static bool TwelveHourClockAhead(std::string_view format, size_t i) {
    while (i < format.size()) {
      char c = format[i];
      // Quoted literals are skipped whole; an unclosed quote ends the search with no marker found.
      if (c == '\'' || c == '"') {
        size_t end = format.find(c, i + 1);
        if (end == std::string_view::npos) return false;
        i = end + 1;
        continue;
      }
      char u = UpperAscii(c);
      // A later hour field ends the search, so in "hh:nn hh am/pm" only the second hour counts
      // 1..12.
      if (u == 'H') return false;
      if (u == 'A') {
        std::string_view rest = format.substr(i);
        if (EqualsIgnoringAsciiCase(rest.substr(0, 5), "AM/PM") ||
            EqualsIgnoringAsciiCase(rest.substr(0, 3), "A/P") ||
            EqualsIgnoringAsciiCase(rest.substr(0, 4), "AMPM")) {
          return true;
        }
      }
      ++i;
    }
    return false;
  }

  void Append(std::string_view format) {
    // Named formats nest at most one level deep, so a settings format that names itself ends.
    if (level_ >= 2) return;
    ++level_;
    // last_token only changes on letters, so in "hh:mm" the colon leaves 'H' in place and mm is
    // read as minutes, while in "hh dd mm" it is the month.
    char last_token = ' ';
    size_t i = 0;
    while (i < format.size()) {
      char starter = format[i];
      ++i;
      char token = UpperAscii(starter);
      if (token >= 'A' && token <= 'Z') {
        if (token == 'M' && last_token == 'H') token = 'N';
        last_token = token;
      }
      // Runs are counted on the exact character written, not on the token, so "mM" is two
      // one-letter fields.
      auto count_run = [&]() {
        int32_t count = 1;
        while (i < format.size() && format[i] == starter) {
          ++count;
          ++i;
        }
        return count;
      };
      switch (token) {
        case 'Y': {
          int32_t count = count_run();
          // y and yy give the last two digits padded (1999 gives 99, year 5 gives 05); three or
          // more give at least four digits.
          if (count <= 2) {
            Number(parts_.year % 100, 2);
          } else {
            Number(parts_.year, 4);
          }
          break;
        }
        case 'M': {
          int32_t count = count_run();
          // m and mm are numbers; mmm gives the short name and four or more the long name, skipped
          // when the month is 0.
          if (count <= 2) {
            Number(parts_.month, count);
          } else if (parts_.month >= 1) {
            out_ += count == 3 ? fs_.ShortMonthNames[parts_.month - 1] : fs_.LongMonthNames[parts_.month - 1];
          }
          break;
        }
        case 'D': {
          int32_t count = count_run();
          // ddd is the short and dddd the long day name; five d's expand ShortDateFormat and six
          // or more LongDateFormat, one level deeper.
          if (count <= 2) {
            Number(parts_.day, count);
          } else if (count <= 4) {
            if (parts_.day_of_week >= 1) {
              out_ += count == 3 ? fs_.ShortDayNames[parts_.day_of_week - 1]
                                 : fs_.LongDayNames[parts_.day_of_week - 1];
            }
          } else {
            Append(count == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat);
          }
          break;
        }
        case 'H': {
          // More than two h's still mean at most two digits; the look-ahead starts after the run,
          // and with a marker ahead 0 becomes 12 and 13 becomes 1.
          int32_t count = std::min(count_run(), 2);
          int32_t hour = parts_.hour;
          if (TwelveHourClockAhead(format, i)) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          Number(hour, count);
          break;
        }
        case 'N':
          Number(parts_.minute, std::min(count_run(), 2));
          break;
        case 'S':
          Number(parts_.second, std::min(count_run(), 2));
          break;
        case 'Z':
          // One z writes the milliseconds unpadded, three or more pad them to three digits.
          Number(parts_.millisecond, std::min(count_run(), 3));
          break;
        case 'T':
          // t gives ShortTimeFormat, tt or more LongTimeFormat.
          Append(count_run() == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
          break;
        case 'C':
          // The run of c's is only consumed; the time part is left out when hour, minute and
          // second are all zero, whatever the milliseconds.
          count_run();
          Append(fs_.ShortDateFormat);
          if (parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0) {
            out_.push_back(' ');
            Append(fs_.LongTimeFormat);
          }
          break;
        case 'A': {
          // i is already past the 'A', so rest starts at it and each increment below skips the
          // rest of the marker.
          std::string_view rest = format.substr(i - 1);
          bool pm = parts_.hour >= 12;
          if (EqualsIgnoringAsciiCase(rest.substr(0, 5), "AM/PM")) {
            out_ += rest.substr(pm ? 3 : 0, 2);  // in the case the format writes it
            i += 4;
          } else if (EqualsIgnoringAsciiCase(rest.substr(0, 3), "A/P")) {
            // Only the A or the P is written, in the case the format writes it.
            out_ += rest.substr(pm ? 2 : 0, 1);
            i += 2;
          } else if (EqualsIgnoringAsciiCase(rest.substr(0, 4), "AMPM")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            i += 3;
          } else {
            // Any other a is copied like a plain character.
            out_.push_back(starter);
          }
          break;
        }
        case '/':
          // The separators from the settings may be longer than one character and go in whole.
          out_ += fs_.DateSeparator;
          break;
        case ':':
          out_ += fs_.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // Text up to the matching quote is copied without the quotes; an unclosed quote copies
          // the rest of the format.
          size_t end = format.find(starter, i);
          if (end == std::string_view::npos) end = format.size();
          out_ += format.substr(i, end - i);
          i = end < format.size() ? end + 1 : end;
          break;
        }
        default:
          out_.push_back(starter);
          break;
      }
    }
    // Restores the depth so a later named format at this level can still expand.
    --level_;
  }

  DateTimeParts parts_;
  const FormatSettings& fs_;
  FormattedText out_;
  int level_ = 0;
};

// ---- Text to date and time ----

int32_t CurrentYear() {
  // Reads the clock on each call, so ScanDate may read it twice for one text.
  int32_t year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  return year;
}

// Scans left to right from pos_; a Scan method that fails part-way can leave pos_ moved, so
// callers that try alternatives save and restore it. text_ and fs_ are referenced and must outlive
// the scanner.
class DateTimeScanner {
 public:
  DateTimeScanner(std::string_view text, const FormatSettings& fs) : text_(text), fs_(fs) {}

  bool AtEnd() {
    // Trailing blanks are skipped before the check, so they are allowed.
    SkipBlanks();
    return pos_ >= text_.size();
  }

  bool ScanDate(TDateTime& result) {
    enum Slot { Day, Month, Year };
    int32_t values[3] = {0, 0, 0};
    // Digit count of each part, 0 when a month name was read.
    int32_t digits[3] = {0, 0, 0};
    if (!ScanPart(values[0], digits[0]) || !ScanSeparator(fs_.DateSeparator) ||
        !ScanPart(values[1], digits[1])) {
      return false;
    }
    // The third part is optional: if its separator or number is missing, pos_ goes back so the
    // rest can be read as a time.
    int count = 2;
    size_t saved = pos_;
    if (ScanSeparator(fs_.DateSeparator) && ScanPart(values[2], digits[2])) {
      count = 3;
    } else {
      pos_ = saved;
    }
    // Two numbers are month and day, or day and month when the day comes first.
    Slot slots[3];
    switch (DateOrder()) {
      case 'D':
        slots[0] = Day, slots[1] = Month, slots[2] = Year;
        break;
      case 'Y':
        if (count == 3) {
          slots[0] = Year, slots[1] = Month, slots[2] = Day;
        } else {
          // A year-first format with only two numbers reads them as month, then day.
          slots[0] = Month, slots[1] = Day;
        }
        break;
      default:
        slots[0] = Month, slots[1] = Day, slots[2] = Year;
        break;
    }
    int32_t year = 0, month = 0, day = 0, year_digits = 4;
    for (int i = 0; i < count; ++i) {
      if (digits[i] == 0 && slots[i] != Month) return false;  // a name only stands for a month
      switch (slots[i]) {
        case Day:
          day = values[i];
          break;
        case Month:
          month = values[i];
          break;
        case Year:
          year = values[i], year_digits = digits[i];
          break;
      }
    }
    // year_digits stays 4 here, so the current year is taken as it is.
    if (count == 2) year = CurrentYear();
    // Example: current year 2030 and a window of 50 give threshold 1980; 45 becomes 1945, below
    // 1980, so 2045; 85 stays 1985. A window of 0 keeps the threshold's century.
    if (year_digits <= 2) {
      int32_t threshold = CurrentYear() - fs_.TwoDigitYearCenturyWindow;
      year += threshold / 100 * 100;
      if (fs_.TwoDigitYearCenturyWindow > 0 && year < threshold) year += 100;
    }
    // Ranges of year, month and day are checked only here.
    return TryEncodeDate(year, month, day, result);
  }

  bool ScanTime(TDateTime& result) {
    SkipBlanks();
    // An AM/PM marker may come first; with none there, one is looked for after the time.
    int32_t base_hour = ScanAmPm();
    SkipBlanks();
    int32_t hour = 0, minute = 0, second = 0, millisecond = 0, digits = 0;
    // digits is not looked at after each read, so every number may have one to four digits.
    if (!ScanNumber(hour, digits)) return false;
    if (ScanSeparator(fs_.TimeSeparator)) {
      if (!ScanNumber(minute, digits)) return false;
      if (ScanSeparator(fs_.TimeSeparator)) {
        if (!ScanNumber(second, digits)) return false;
        size_t saved = pos_;
        // The fraction may follow the settings' decimal separator or a dot; with no digits after
        // it the separator is left unread.
        if (ScanSeparator(fs_.DecimalSeparator) || ScanSeparator(".")) {
          if (!ScanFraction(millisecond)) pos_ = saved;
        }
      }
    }
    if (base_hour < 0) {
      SkipBlanks();
      base_hour = ScanAmPm();
    }
    if (base_hour >= 0) {
      // With a marker the hour must be 1..12: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += base_hour;
    }
    return TryEncodeTime(hour, minute, second, millisecond, result);
  }

  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  // The order of day, month and year in the short date format: 'D', 'M' or 'Y'.
  char DateOrder() const {
    const std::string& f = fs_.ShortDateFormat;
    for (size_t i = 0; i < f.size(); ++i) {
      char c = f[i];
      // Quoted literals are skipped; an unclosed quote stops the search and the order falls back
      // to month first.
      if (c == '\'' || c == '"') {
        size_t end = f.find(c, i + 1);
        if (end == std::string::npos) break;
        i = end;
        continue;
      }
      char u = UpperAscii(c);
      if (u == 'D' || u == 'M' || u == 'Y') return u;
    }
    return 'M';
  }

  bool ScanNumber(int32_t& value, int32_t& digits) {
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // A fifth digit makes the whole number fail, so "12345" is no valid part.
      if (digits == 4) return false;
      value = value * 10 + (text_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }

  // Digits after the decimal point of the seconds, as milliseconds (rounded down).
  bool ScanFraction(int32_t& millisecond) {
    int32_t digits = 0;
    millisecond = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // Only the first three digits count and the rest are read past: "5" gives 500, "25" gives
      // 250, "1239" gives 123.
      if (digits < 3) millisecond = millisecond * 10 + (text_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    for (int32_t d = digits; d < 3; ++d) millisecond *= 10;
    return digits > 0;
  }

  // A number, or for a month also its long or short name; digits is 0 for a name.
  bool ScanPart(int32_t& value, int32_t& digits) {
    SkipBlanks();
    if (ScanNumber(value, digits)) return true;
    // Long names are tried before short ones, so a long name is not cut at a short name that is
    // its prefix; the first match in month order wins, and empty names never match.
    for (const auto* names : {&fs_.LongMonthNames, &fs_.ShortMonthNames}) {
      for (int32_t m = 0; m < 12; ++m) {
        const std::string& name = (*names)[m];
        if (!name.empty() && EqualsIgnoringAsciiCase(text_.substr(pos_, name.size()), name)) {
          pos_ += name.size();
          value = m + 1;
          digits = 0;
          return true;
        }
      }
    }
    return false;
  }

  bool ScanSeparator(std::string_view separator) {
    size_t saved = pos_;
    // Blanks before the separator are skipped; a separator of blanks alone then matches any run of
    // blanks already used, and on failure pos_ goes back before them.
    SkipBlanks();
    if (!separator.empty() && text_.substr(pos_, separator.size()) == separator) {
      pos_ += separator.size();
      return true;
    }
    bool blank_separator = !separator.empty() && separator.find_first_not_of(" \t") == std::string_view::npos;
    if (blank_separator && pos_ > saved) return true;
    pos_ = saved;
    return false;
  }

  bool ScanWord(std::string_view word) {
    // Case-insensitive match at pos_ with no blank skipping; an empty word never matches, so an
    // empty TimeAMString falls through to "AM".
    if (word.empty() || !EqualsIgnoringAsciiCase(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }

  // 0 for AM, 12 for PM, -1 for none.
  int32_t ScanAmPm() {
    if (ScanWord(fs_.TimeAMString) || ScanWord("AM")) return 0;
    if (ScanWord(fs_.TimePMString) || ScanWord("PM")) return 12;
    return -1;
  }

  std::string_view text_;
  const FormatSettings& fs_;
  size_t pos_ = 0;
};

TDateTime JoinDateAndTime(TDateTime date, TDateTime time) {
  // Before the base day the time moves the value away from zero: date -1 and time 0.25 give -1.25,
  // not -0.75, so the integral part still names the day; date 0 counts as non-negative.
  return date >= 0 ? date + time : date - time;
}

}  // namespace

bool IsLeapYear(int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  if (month < 1 || month > 12) return 0;
  const int32_t* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
  // Difference of the cumulative counts: February in a leap year is 60 - 31 = 29.
  return before[month] - before[month - 1];
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result) {
  // All range checks of the encoders happen here; EncodeDate and TryEncodeDateTime rely on it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  // Shifted by DateDelta so that the base day becomes 0.
  result = static_cast<TDateTime>(DayNumber(year, month, day) - DateDelta);
  return true;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond, TDateTime& result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
      millisecond >= 1000) {
    return false;
  }
  // At most 86399999, which fits int32; 12:00 gives 43200000 / 86400000 = 0.5.
  int32_t ms = hour * 3600000 + minute * 60000 + second * 1000 + millisecond;
  result = static_cast<TDateTime>(ms) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int32_t year, int32_t month, int32_t day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                       int32_t millisecond, TDateTime& result) {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time))
    return false;
  result = JoinDateAndTime(date, time);
  return true;
}

TDateTime EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second, int32_t millisecond) {
  return JoinDateAndTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

bool IsValidDateTime(TDateTime value) {
  // NaN and infinities fail before trunc; only the integral part decides, so any fraction of a
  // valid day is valid.
  if (!std::isfinite(value)) return false;
  double day = std::trunc(value) + DateDelta;
  return day >= kMinDay && day <= kMaxDay;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TTimeStamp stamp;
  // Invalid values give the default stamp with Date 0, which Decode and DecodeDate treat as no
  // date.
  if (!IsValidDateTime(value)) return stamp;
  // trunc goes toward zero and the fraction is taken without its sign: -1.25 gives day -1 and
  // 21600000 ms.
  double day = std::trunc(value);
  stamp.Date = static_cast<int32_t>(day) + DateDelta;
  // A date without a time of day (every value of a date column) has no milliseconds to round.
  if (value == day) return stamp;
  int64_t ms = 0;
  TryRoundToInt64(std::fabs(value - day) * MSecsPerDay, ms);
  if (ms >= MSecsPerDay) {
    // Within half a millisecond of the next midnight: that midnight, unless the calendar ends.
    if (stamp.Date < kMaxDay) {
      ++stamp.Date;
      ms = 0;
    } else {
      ms = MSecsPerDay - 1;
    }
  }
  stamp.Time = static_cast<int32_t>(ms);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  // The inverse of DateTimeToTimeStamp through JoinDateAndTime, so for negative days the time is
  // subtracted.
  return JoinDateAndTime(static_cast<TDateTime>(stamp.Date - DateDelta),
                         static_cast<TDateTime>(stamp.Time) / MSecsPerDay);
}

void DecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day) {
  // The date alone: every date text asks for it, and the time of day is not needed for it.
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (stamp.Date == 0) {
    year = month = day = 0;
    return;
  }
  DayNumberToDate(stamp.Date, year, month, day);
}

void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond) {
  // Uses the full decode, so a time that rounds up to midnight reads as 0:00:00.000 of the next
  // day, never hour 24.
  DateTimeParts p = Decode(value);
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  millisecond = p.millisecond;
}

int32_t DayOfWeek(TDateTime value) {
  return Decode(value).day_of_week;
}

TDateTime Now() {
  timespec now{};
  // Wall-clock seconds and nanoseconds, then local broken-down time; the results of these calls
  // are not checked.
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  TDateTime result = 0;
  // A leap second 60 is held at 59 so TryEncodeTime accepts it; if encoding still fails, the
  // result stays 0.
  TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    std::min(local.tm_sec, 59), static_cast<int32_t>(now.tv_nsec / 1000000), result);
  return result;
}

TDateTime Date() {
  return std::trunc(Now());
}

TDateTime Time() {
  TDateTime now = Now();
  // Date and time of day come from the same reading of the clock.
  return now - std::trunc(now);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime date = 0;
  // The whole text must be a date, with trailing blanks only.
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime time = 0;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime date = 0, time = 0;
  // A date alone, or a date followed by a time; any other outcome retries the whole text as a time
  // alone with a new scanner.
  if (scanner.ScanDate(date)) {
    if (scanner.AtEnd()) {
      value = date;
      return true;
    }
    if (scanner.ScanTime(time) && scanner.AtEnd()) {
      value = JoinDateAndTime(date, time);
      return true;
    }
  }
  // So a text such as "10:30" with no date part still parses.
  return TryStrToTime(text, value, settings);
}

TDateTime StrToDate(std::string_view text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value, settings))
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return value;
}

TDateTime StrToTime(std::string_view text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToTime(text, value, settings))
    throw EConvertError("'" + std::string(text) + "' is not a valid time");
  return value;
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value, settings)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return value;
}

std::string FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& settings) {
  // A format of numbers and separators alone is written straight; its text is the one the
  // general formatter gives.
  if (const std::optional<NumericDateFormat> numeric =
          NumericDateFormat::Read(format, settings.DateSeparator)) {
    int32_t year = 0, month = 0, day = 0;
    // A numeric format with no number fields skips decoding; if Write gives no size, the general
    // formatter below handles the format.
    if (numeric->HasNumbers()) DecodeDate(value, year, month, day);
    char out[NumericDateFormat::kRoom];
    if (const std::optional<size_t> size = numeric->Write(year, month, day, out))
      return std::string(out, *size);
  }
  // Every other format is written letter by letter.
  return DateTimeFormatter(value, settings).Run(format);
}

std::string DateToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value, settings);
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& settings) {
  // "c" gives the short date, then the long time unless hour, minute and second are all zero.
  return FormatDateTime("c", value, settings);
}

}  // namespace rtl

/*
 * Turns SQL-style date masks into a token list and applies that list both ways. The constructor
 * splits the mask once into tokens_, by longest token name and with quoted sections kept as
 * literals; tokens_ is the only state, and the const methods only read it. DateTimeToString
 * renders most tokens through rtl::FormatDateTime and works out quarter, Roman month, day of year,
 * weekday, 12-hour clock and AM/PM itself. StringToDateTime walks the same tokens over the input
 * by fixed widths and encodes the fields found. GetMaxLength and GetResultFieldType look at token
 * kinds alone.
 */
#include "engine/values/date_time_formatter.h"

#include <algorithm>
#include <array>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/number_conversion.h"

namespace qvx {
namespace {

// Position i holds the name of TDateFormatType value i, because GetTokenType returns the index
// cast to the enum. Both lists must keep the same order, and the size 26 equals dftLiteral.
constexpr std::array<std::string_view, 26> kTokenNames = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM"};

constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Rests on the enum order: date tokens are dftYYYY to dftD (0..14) and time tokens dftHH12 to
// dftAMPM (15..25), while dftLiteral (26) counts as neither.
bool IsDateToken(TDateFormatType t) {
  return t <= dftD;
}
bool IsTimeToken(TDateFormatType t) {
  return t >= dftHH12 && t <= dftAMPM;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Adds the lengths of the earlier months to the day. For 2005-03-01 that is 31 + 28 + 1 = 60;
// rtl::DaysInMonth supplies leap Februaries, so 2004-12-31 gives 366.
int32_t DayOfYear(int32_t year, int32_t month, int32_t day) {
  int32_t days = day;
  for (int32_t m = 1; m < month; ++m) days += rtl::DaysInMonth(year, m);
  return days;
}

}  // namespace

TDateFormater::TDateFormater(std::string_view format) {
  ParseFormat(format);
}

// Worked out on the first call from the name list, so a longer name added there widens
// ParseFormat's lookahead by itself.
int32_t TDateFormater::MaxTokenLength() {
  static const int32_t length = static_cast<int32_t>(
      std::max_element(kTokenNames.begin(), kTokenNames.end(), [](std::string_view a, std::string_view b) {
        return a.size() < b.size();
      })->size());
  return length;
}

TDateFormatType TDateFormater::GetTokenType(std::string_view text) {
  for (size_t i = 0; i < kTokenNames.size(); ++i) {
    const std::string_view name = kTokenNames[i];
    if (name.size() == text.size() && std::equal(name.begin(), name.end(), text.begin(),
                                                 [](char a, char b) { return a == AsciiUpper(b); })) {
      return static_cast<TDateFormatType>(i);
    }
  }
  return dftLiteral;
}

void TDateFormater::ParseFormat(std::string_view format) {
  tokens_.clear();
  size_t start = 0;  // first position of pending literal text
  char quote = 0;    // the quote that opened the current section, or 0
  const auto append_literal = [&](size_t from, size_t to) {
    tokens_.push_back(TDateFormatToken{dftLiteral, std::string(format.substr(from, to - from))});
  };
  for (size_t p = 0; p < format.size(); ++p) {
    const char c = format[p];
    // Inside a quoted section only the opening quote character closes it, so an apostrophe inside
    // double quotes stays text.
    if (quote != 0) {
      if (c == quote) {
        append_literal(start, p);  // even when empty
        quote = 0;
        start = p + 1;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      // Unquoted text pending before the quote becomes its own literal, so "at 'noon" gives two
      // literal tokens.
      if (start < p) append_literal(start, p);
      start = p + 1;
      quote = c;
      continue;
    }
    // The longest token name wins: MONTH before MON, HH24 before HH, DDD before DD before D.
    const size_t longest = std::min<size_t>(static_cast<size_t>(MaxTokenLength()), format.size() - p);
    // Lengths run from the shorter of 5 and the remaining characters down to 1. When no length
    // matches, start stays put and the character joins the pending literal, so a run of such
    // characters forms one token.
    for (size_t k = longest; k >= 1; --k) {
      const TDateFormatType type = GetTokenType(format.substr(p, k));
      if (type == dftLiteral) continue;
      if (start < p) append_literal(start, p);
      tokens_.push_back(TDateFormatToken{type, std::string(format.substr(p, k))});
      p += k - 1;
      start = p + 1;
      break;
    }
  }
  if (start < format.size()) append_literal(start, format.size());
}

std::string TDateFormater::DateTimeToString(TDateTime value) const {
  int32_t year, month, day, hour, minute, second, millisecond;
  // Decoded once for the tokens that need plain numbers: Q, RM, DY, the 12-hour forms and AMPM.
  rtl::DecodeDate(value, year, month, day);
  rtl::DecodeTime(value, hour, minute, second, millisecond);
  std::string result;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.Op) {
      case dftYYYY:
      case dftYEAR:
        result += rtl::FormatDateTime("yyyy", value);
        break;
      case dftYY:
        result += rtl::FormatDateTime("yy", value);
        break;
      case dftQ:
        result += rtl::IntToStr((month - 1) / 3 + 1);
        break;
      case dftMONTH:
        result += rtl::FormatDateTime("mmmm", value);
        break;
      case dftMON:
        result += rtl::FormatDateTime("mmm", value);
        break;
      case dftMM:
        result += rtl::FormatDateTime("mm", value);
        break;
      case dftM:
        result += rtl::FormatDateTime("m", value);
        break;
      case dftRM:
        if (month >= 1 && month <= 12) result += kRomanMonths[static_cast<size_t>(month - 1)];
        break;
      case dftDDD:
        result += rtl::FormatDateTime("ddd", value);
        break;
      case dftDAY:
        result += rtl::FormatDateTime("dddd", value);
        break;
      case dftDD:
        result += rtl::FormatDateTime("dd", value);
        break;
      case dftD:
        result += rtl::FormatDateTime("d", value);
        break;
      case dftDY:
        result += rtl::IntToStr(DayOfYear(year, month, day));
        break;
      case dftDW:
        // Maps the platform's weekday numbering, in which Sunday is 1, to Monday 1 .. Sunday 7.
        // Sunday gives (1 + 5) % 7 + 1 = 7, and Tuesday gives (3 + 5) % 7 + 1 = 2.
        result += rtl::IntToStr((rtl::DayOfWeek(value) + 5) % 7 + 1);
        break;
      case dftHH12:
      case dftHH:
        // hour % 12 prints both noon and midnight as 00; AMPM tells them apart, and parsing adds
        // 12 back for PM.
        result += rtl::Format("%.2d", {hour % 12});
        break;
      case dftH12:
      case dftH:
        result += rtl::Format("%d", {hour % 12});
        break;
      case dftHH24:
        result += rtl::FormatDateTime("hh", value);
        break;
      case dftH24:
        result += rtl::FormatDateTime("h", value);
        break;
      case dftNN:
        result += rtl::FormatDateTime("nn", value);
        break;
      case dftN:
        result += rtl::FormatDateTime("n", value);
        break;
      case dftSS:
        result += rtl::FormatDateTime("ss", value);
        break;
      case dftS:
        result += rtl::FormatDateTime("s", value);
        break;
      case dftAMPM:
        result += hour > 11 ? "PM" : "AM";
        break;
      case dftLiteral:
        result += token.Text;
        break;
    }
  }
  return result;
}

TDateTime TDateFormater::StringToDateTime(std::string_view text) const {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  size_t pos = 0;
  // The next n characters (fewer at the end of the text) as an integer.
  const auto read = [&](size_t n) {
    // pos moves by n even past the end, so a short text leaves every later field empty, and
    // StrToInt then raises the conversion error.
    const std::string_view digits = pos < text.size() ? text.substr(pos, n) : std::string_view();
    pos += n;
    return rtl::StrToInt(digits);
  };
  // One digit, or two when a digit follows the first.
  const auto read_short = [&]() {
    // Looks only at the character after pos: for H on "9:30" it sees ':' and reads one digit,
    // while on "10:30" it reads two.
    const bool two = pos + 1 < text.size() && IsDigit(text[pos + 1]);
    return read(two ? 2 : 1);
  };
  for (const TDateFormatToken& token : tokens_) {
    switch (token.Op) {
      case dftYYYY:
      case dftYEAR:
        year = read(4);
        break;
      case dftYY: {
        const int32_t n = read(2);
        // Two-digit years pivot at 30: 29 reads as 2029 and 30 as 1930.
        year = n < 30 ? n + 2000 : n + 1900;
        break;
      }
      case dftQ:
        // A quarter digit gives the quarter's first month, so 2 gives 4.
        month = 3 * read(1) - 2;
        break;
      case dftMM:
        month = read(2);
        break;
      case dftDD:
        day = read(2);
        break;
      case dftHH24:
        hour = read(2);
        break;
      case dftNN:
        minute = read(2);
        break;
      case dftSS:
        second = read(2);
        break;
      case dftM:
        month = read_short();
        break;
      case dftD:
        day = read_short();
        break;
      case dftHH12:
      case dftHH:
      case dftH12:
      case dftH:
      case dftH24:
        hour = read_short();
        break;
      case dftN:
        minute = read_short();
        break;
      case dftS:
        second = read_short();
        break;
      case dftAMPM: {
        // Reads the next two characters, upper-cased. PM adds 12 to the hour read so far, so the
        // hour token must come before AMPM. "01:05 PM" gives 13 and "00:30 PM" gives 12, while
        // "12:30 PM" gives 24, which EncodeDateTime rejects.
        std::string word(pos < text.size() ? text.substr(pos, 2) : std::string_view());
        pos += 2;
        std::transform(word.begin(), word.end(), word.begin(), AsciiUpper);
        if (word == "PM") {
          hour += 12;
        } else if (word != "AM") {
          throw EQVXException(30129, "AM/PM word expected, but '%s' found", {word});
        }
        break;
      }
      case dftLiteral:
      case dftMONTH:
      case dftMON:
      case dftRM:
      case dftDDD:
      case dftDAY:
      case dftDY:
      case dftDW:
        // Names and literals are skipped by the length they have in the format.
        pos += token.Text.size();
        break;
    }
  }
  // The fallback replaces the whole date when any part is missing, so a time-only mask, or one
  // whose month is a name, yields a value on 1899-12-30.
  if (year == 0 || month == 0 || day == 0) {
    year = 1899;
    month = 12;
    day = 30;
  }
  // Joined with the date so that a time before 1899-12-30 counts away from zero, as every
  // TDateTime does; a plain sum would move such a value to another day.
  return rtl::EncodeDateTime(year, month, day, hour, minute, second, 0);
}

// Each token kind adds a fixed width, and 2 covers all the numeric short forms and AMPM. For
// "YYYY-MM-DD" the sum is 4 + 1 + 2 + 1 + 2 = 10.
int32_t TDateFormater::GetMaxLength() const {
  int32_t length = 0;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.Op) {
      case dftYYYY:
      case dftYEAR:
      case dftRM:
        length += 4;
        break;
      case dftQ:
        length += 1;
        break;
      case dftMONTH:
        length += 9;
        break;
      case dftMON:
      case dftDDD:
      case dftDY:
        length += 3;
        break;
      case dftDAY:
        length += 12;
        break;
      case dftLiteral:
        length += static_cast<int32_t>(token.Text.size());
        break;
      default:
        length += 2;
        break;
    }
  }
  return length;
}

// A mask with neither kind, such as a quoted text alone, also gives DATETIME.
TQVXFieldType TDateFormater::GetResultFieldType() const {
  const bool has_date =
      std::any_of(tokens_.begin(), tokens_.end(), [](const auto& t) { return IsDateToken(t.Op); });
  const bool has_time =
      std::any_of(tokens_.begin(), tokens_.end(), [](const auto& t) { return IsTimeToken(t.Op); });
  if (has_date && !has_time) return qftDate;
  if (has_time && !has_date) return qftTime;
  return qftDateTime;
}

}  // namespace qvx

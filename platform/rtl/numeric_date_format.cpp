/*
 * Reads a short date format once into a list of parts (day and month numbers of one or two digits,
 * two- or four-digit years, and runs of literal text), then writes dates from that list. Read
 * walks the format and calls AddNumber and AddLiteral, which fill parts_ and literals_ and add up
 * longest_date_text_, the most bytes a date in the usual ranges can give. Write uses that sum:
 * when the date is in range and the sum fits kRoom, WriteDecodedDate copies digits with no room
 * checks; otherwise each part checks the room, and unusual numbers go through AppendDateNumber.
 */
#include "platform/rtl/numeric_date_format.h"

#include <charconv>
#include <cstring>

namespace rtl {
namespace {

// Writes value with at least min_digits digits, as the general formatter writes a number; false
// when the text would not fit.
bool AppendDateNumber(char* out, size_t capacity, size_t& size, int32_t value, int32_t min_digits) {
  // Days and months, and years of four digits, are written straight.
  if (value >= 0 && value < 100 && min_digits <= 2 && size + 2 <= capacity) {
    // One digit unless two are asked for: 7 gives "7", or "07" with min_digits 2; the room check
    // above asks for two bytes even when one is written.
    if (value >= 10 || min_digits == 2) out[size++] = static_cast<char>('0' + value / 10);
    out[size++] = static_cast<char>('0' + value % 10);
    return true;
  }
  if (value >= 1000 && value < 10000 && min_digits <= 4 && size + 4 <= capacity) {
    out[size++] = static_cast<char>('0' + value / 1000);
    out[size++] = static_cast<char>('0' + value / 100 % 10);
    out[size++] = static_cast<char>('0' + value / 10 % 10);
    out[size++] = static_cast<char>('0' + value % 10);
    return true;
  }
  // Sixteen bytes hold any int32_t in decimal with its sign (at most 11 characters), so to_chars
  // always has room here.
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<size_t>(end - digits);
  // Zeros pad to min_digits: 7 with min_digits 4 misses both short branches and becomes "0007",
  // while 12345 gets none.
  const size_t zeros =
      static_cast<int32_t>(length) < min_digits ? static_cast<size_t>(min_digits) - length : 0;
  if (size + zeros + length > capacity) return false;
  for (size_t i = 0; i < zeros; ++i) out[size++] = '0';
  for (const char* digit = digits; digit != end; ++digit) out[size++] = *digit;
  return true;
}

// "00" to "99": a two-digit number written as one copy.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// number within 0..99, at least min_digits (1 or 2) digits.
char* PutSmallNumber(char* out, int32_t number, uint8_t min_digits) {
  // The pair table is indexed at twice the number: 7 with min_digits 2 copies "07" from offset 14.
  // There is no room check here, so the caller must have the bytes free.
  if (number >= 10 || min_digits == 2) {
    std::memcpy(out, kDigitPairs + 2 * number, 2);
    return out + 2;
  }
  *out = static_cast<char>('0' + number);
  return out + 1;
}

// ASCII lowercase letters are 32 above their uppercase, so "d" and "D" classify alike; other bytes
// pass unchanged.
char UpperDateLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::optional<NumericDateFormat> NumericDateFormat::Read(std::string_view format,
                                                         std::string_view date_separator) {
  NumericDateFormat read;
  size_t i = 0;
  while (i < format.size()) {
    const char starter = format[i];
    const char token = UpperDateLetter(starter);
    if (token == 'D' || token == 'M' || token == 'Y') {
      // A run of one letter as written: "Mm" is two month numbers.
      size_t count = 1;
      while (i + count < format.size() && format[i + count] == starter) ++count;
      i += count;
      bool added = false;
      // One or two Y letters give a two-digit year and three or more a four-digit one, so "yyy"
      // writes as "yyyy" does.
      if (token == 'Y') {
        added = read.AddNumber(count <= 2 ? PartKind::kShortYear : PartKind::kLongYear, count <= 2 ? 2 : 4);
      } else if (count <= 2) {
        // Three or more letters name the day or month.
        added = read.AddNumber(token == 'D' ? PartKind::kDay : PartKind::kMonth, static_cast<uint8_t>(count));
      }
      // Only a day or month run of three or more letters, or a full parts_ array, lands here, and
      // the whole format is then refused.
      if (!added) return std::nullopt;
      continue;
    }
    // Any other letter, a colon or a quote rejects the whole format.
    if ((token >= 'A' && token <= 'Z') || starter == ':' || starter == '\'' || starter == '"')
      return std::nullopt;
    ++i;
    // '/' stands for the whole date separator; any other byte is copied alone. "dd/mm/yyyy" with
    // separator "." reads as day(2), ".", month(2), ".", long year, with a longest text of 10.
    if (!read.AddLiteral(starter == '/' ? date_separator : std::string_view(&format[i - 1], 1)))
      return std::nullopt;
  }
  return read;
}

// Text that follows a literal part joins it by extending its Size, so adjacent separators take one
// part; empty text succeeds with nothing added. Offset fits uint8_t because literal_size_ never
// passes kRoom (64).
bool NumericDateFormat::AddLiteral(std::string_view text) {
  if (text.empty()) return true;
  if (literal_size_ + text.size() > kRoom) return false;
  if (part_count_ == 0 || parts_[part_count_ - 1].Kind != PartKind::kLiteral) {
    if (part_count_ == kMostParts) return false;
    parts_[part_count_++] = Part{PartKind::kLiteral, 0, static_cast<uint8_t>(literal_size_), 0};
  }
  std::memcpy(literals_.data() + literal_size_, text.data(), text.size());
  literal_size_ += text.size();
  longest_date_text_ += text.size();
  parts_[part_count_ - 1].Size = static_cast<uint8_t>(parts_[part_count_ - 1].Size + text.size());
  return true;
}

// Counts the most bytes this number gives for a date in range: 4 for a long year, 2 for any other.
bool NumericDateFormat::AddNumber(PartKind kind, uint8_t digits) {
  if (part_count_ == kMostParts) return false;
  parts_[part_count_++] = Part{kind, digits, 0, 0};
  has_numbers_ = true;
  longest_date_text_ += kind == PartKind::kLongYear ? 4 : 2;
  return true;
}

// The fast path needs both the ranges WriteDecodedDate assumes and a longest text within kRoom;
// anything else is written part by part, failing as soon as one part does not fit.
std::optional<size_t> NumericDateFormat::Write(int32_t year, int32_t month, int32_t day,
                                               char (&out)[kRoom]) const {
  if (year >= 0 && year <= 9999 && month >= 0 && month < 100 && day >= 0 && day < 100 &&
      longest_date_text_ <= kRoom)
    return WriteDecodedDate(year, month, day, out);
  size_t size = 0;
  // The usual parts (a separator of one byte, days and months below 100, years of four digits)
  // are written in place; any other goes through the general writing of a number.
  const auto two_digits = [&](int32_t number, uint8_t digits) {
    // Negative values (year % 100 of a negative year), values of 100 and up, and short room go to
    // AppendDateNumber, which checks the room itself.
    if (number < 0 || number >= 100 || size + 2 > kRoom)
      return AppendDateNumber(out, kRoom, size, number, digits);
    if (number >= 10 || digits == 2) out[size++] = static_cast<char>('0' + number / 10);
    out[size++] = static_cast<char>('0' + number % 10);
    return true;
  };
  for (size_t p = 0; p < part_count_; ++p) {
    const Part& part = parts_[p];
    bool written = true;
    switch (part.Kind) {
      case PartKind::kLiteral:
        if (size + part.Size > kRoom) return std::nullopt;
        for (size_t b = 0; b < part.Size; ++b) out[size++] = literals_[part.Offset + b];
        break;
      case PartKind::kDay:
        written = two_digits(day, part.Digits);
        break;
      case PartKind::kMonth:
        written = two_digits(month, part.Digits);
        break;
      case PartKind::kShortYear:
        written = two_digits(year % 100, 2);
        break;
      case PartKind::kLongYear:
        if (year >= 1000 && year < 10000 && size + 4 <= kRoom) {
          const int32_t high = year / 100;
          const int32_t low = year % 100;
          out[size++] = static_cast<char>('0' + high / 10);
          out[size++] = static_cast<char>('0' + high % 10);
          out[size++] = static_cast<char>('0' + low / 10);
          out[size++] = static_cast<char>('0' + low % 10);
        } else {
          written = AppendDateNumber(out, kRoom, size, year, 4);
        }
        break;
    }
    if (!written) return std::nullopt;
  }
  return size;
}

// There are no room checks: the caller must keep the ranges and have longest_date_text_ within
// kRoom, which bounds the bytes written to out.
size_t NumericDateFormat::WriteDecodedDate(int32_t year, int32_t month, int32_t day, char* out) const {
  char* at = out;
  for (size_t p = 0; p < part_count_; ++p) {
    const Part& part = parts_[p];
    switch (part.Kind) {
      case PartKind::kLiteral:
        // Separators are mostly one byte.
        if (part.Size == 1) {
          *at++ = literals_[part.Offset];
        } else {
          std::memcpy(at, literals_.data() + part.Offset, part.Size);
          at += part.Size;
        }
        break;
      case PartKind::kDay:
        at = PutSmallNumber(at, day, part.Digits);
        break;
      case PartKind::kMonth:
        at = PutSmallNumber(at, month, part.Digits);
        break;
      case PartKind::kShortYear:
        at = PutSmallNumber(at, year % 100, 2);
        break;
      case PartKind::kLongYear:
        // Four digits at least, zeros first: year 999 is "0999".
        std::memcpy(at, kDigitPairs + 2 * (year / 100), 2);
        // Year 2024 indexes the pair table with 20 and 24; year 0, the zero date, gives "0000".
        std::memcpy(at + 2, kDigitPairs + 2 * (year % 100), 2);
        at += 4;
        break;
    }
  }
  return static_cast<size_t>(at - out);
}

}  // namespace rtl

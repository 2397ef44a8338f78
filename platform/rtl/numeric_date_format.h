#pragma once
// Date formats made only of day, month and year numbers and separators (the short date formats),
// read once into the parts they write: a date column shows its text for every row, and its format
// need not be read letter by letter for each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rtl {

class NumericDateFormat {
 public:
  // The room the text is written in; a longer one is left to the general formatter.
  static constexpr size_t kRoom = 64;

  // The format as numbers and literal text, "/" standing for date_separator; nothing for any
  // other format (names, times, quotes, named formats) or one whose text cannot fit the room.
  static std::optional<NumericDateFormat> Read(std::string_view format, std::string_view date_separator);

  // Whether the format writes any number: only then need the date be decoded.
  bool HasNumbers() const { return has_numbers_; }
  // Writes the text of the date decoded as year, month and day (all 0 for no date) into out, the
  // text FormatDateTime gives for the format; nothing when it does not fit the room.
  std::optional<size_t> Write(int32_t year, int32_t month, int32_t day, char (&out)[kRoom]) const;
  // The most bytes Write gives for a year within 0..9999 and a month and day within 0..99.
  size_t LongestDateText() const { return longest_date_text_; }
  // Write for a year within 0..9999 and a month and day within 0..99 (a decoded date, or all 0),
  // when LongestDateText() fits the room: out takes the text, and its size is returned.
  size_t WriteDecodedDate(int32_t year, int32_t month, int32_t day, char* out) const;

 private:
  enum class PartKind : uint8_t { kLiteral, kDay, kMonth, kShortYear, kLongYear };
  struct Part {
    PartKind Kind = PartKind::kLiteral;
    // Numbers: the fewest digits; literals: the bytes in literals_.
    uint8_t Digits = 0;
    uint8_t Offset = 0;
    uint8_t Size = 0;
  };
  // A format of more parts than this is left to the general formatter.
  static constexpr size_t kMostParts = 24;

  bool AddLiteral(std::string_view text);
  bool AddNumber(PartKind kind, uint8_t digits);

  std::array<Part, kMostParts> parts_{};
  size_t part_count_ = 0;
  std::array<char, kRoom> literals_{};
  size_t literal_size_ = 0;
  // The longest text the format writes for a decoded date (years of up to four digits): when it
  // fits the room, such a date is written without a check per part.
  size_t longest_date_text_ = 0;
  bool has_numbers_ = false;
};

}  // namespace rtl

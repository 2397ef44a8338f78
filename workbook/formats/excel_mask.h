#pragma once
// TExcelMask: the parser of number-format strings. It splits a format into its up to four
// sections (positive; negative; zero; text) and tokenises each; the cell formats use it to
// check a format string before they store it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

// Token kinds of a section.
namespace mask {
enum : uint8_t {
  kText = 0,
  kLiteral = 1,
  kQuoted = 2,
  kHash = 3,
  kQuestion = 4,
  kZero = 5,
  kYear2 = 6,
  kYear4 = 7,
  kMonth = 8,
  kMonth2 = 9,
  kMonth3 = 10,
  kMonth4 = 11,
  kMonth5 = 12,
  kDay = 13,
  kDay2 = 14,
  kDay3 = 15,
  kDay4 = 16,
  kHour = 17,
  kHour2 = 18,
  kHour12 = 19,
  kHour12x2 = 20,
  kElapsedHours = 21,
  kMinute = 22,
  kMinute2 = 23,
  kElapsedMinutes = 24,
  kSecond = 25,
  kSecond2 = 26,
  kElapsedSeconds = 27,
  kAmPm = 28,
  kAmPmLower = 29,
  kAP = 30,
  kPoint = 31,
  kPercent = 32,
  kNumberStart = 33
};
}  // namespace mask

struct TMaskToken {
  uint8_t kind = 0;
  std::string text;  // the characters of a quoted text or a literal; "E+" or "E-" of an exponent
};

struct TMaskSection {
  std::vector<TMaskToken> tokens;
  uint8_t flags = 0;         // 0x01 text, 0x02 thousands, 0x04 decimal point, 0x08 percent,
                             // 0x10 exponent, 0x20 date or time, 0x40 zero section
  std::string color;         // "RED", "BLUE", ... or empty
  int32_t decimals = 0;      // digits after the decimal point
  int32_t point_token = -1;  // position of the decimal point in tokens
  int32_t commas = 0;        // scaling commas, at most 4
  bool grouping = false;     // a comma between digit placeholders before the point: thousands
};

class TExcelMask {
 public:
  // Raises rtl::Exception "Format string more than 255 characthers" for 256 characters or more.
  void Parse(std::string_view text);
  void Clear();

  const std::string& Text() const { return text_; }
  // Slot 0 to 3; nullptr for a section that is missing or empty.
  const TMaskSection* Section(int slot) const { return sections_.at(static_cast<size_t>(slot)).get(); }

 private:
  std::string text_;
  std::array<std::unique_ptr<TMaskSection>, 4> sections_;
};

}  // namespace workbook

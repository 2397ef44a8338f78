#pragma once
// The short date text of a column's values: the settings' short date format is read once into
// its numbers and separators and kept for as long as the same settings are in use, so a date is
// written by decoding its day and copying digits and separators into the one result string.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numeric_date_format.h"

namespace rtl {

class ShortDateWriter {
 public:
  // DateToStr(value, settings) of any settings: the kept format is compared with them by value.
  std::string DateToStr(TDateTime value, const FormatSettings& settings);
  // DateToStr of the day number (0001-01-01 is day 1; one outside the calendar shows as the
  // zero date does) in this thread's settings (ThreadSharedFormatSettings), which are known by
  // their identity: published settings never change.
  std::string DayNumberToStr(int32_t day_number);

 private:
  // Reads the format of settings into numeric_.
  void Read(const FormatSettings& settings);
  // The numeric format's text of the date into text; false when it does not fit its room.
  bool WriteNumeric(int32_t year, int32_t month, int32_t day, std::string& text) const;

  bool read_ = false;
  std::string format_;
  std::string separator_;
  std::optional<NumericDateFormat> numeric_;
  // The thread's settings numeric_ was read from, when it was read from them; held so that their
  // address names them alone.
  std::shared_ptr<const FormatSettings> read_from_;
  // The text last written from read_from_: rows of one date (a sample's units, a day's samples)
  // follow each other, and the next row's date is often the same day.
  static constexpr size_t kNoLastText = ~size_t{0};
  int32_t last_day_number_ = 0;
  size_t last_size_ = kNoLastText;
  std::array<char, NumericDateFormat::kRoom> last_text_{};
};

}  // namespace rtl

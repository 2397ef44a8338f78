/*
 * Writes short date text through a NumericDateFormat kept from the last settings seen, falling
 * back to rtl::DateToStr when the format has no numeric form or its text does not fit. DateToStr
 * recognizes settings by their format and separator texts. DayNumberToStr recognizes the thread's
 * shared settings by pointer, and keeps the last day's text to return again for the same day
 * number.
 */
#include "platform/rtl/short_date_writer.h"

#include <limits>

#include "platform/rtl/civil_date.h"

namespace rtl {

void ShortDateWriter::Read(const FormatSettings& settings) {
  format_ = settings.ShortDateFormat;
  separator_ = settings.DateSeparator;
  numeric_ = NumericDateFormat::Read(format_, separator_);
  read_ = true;
  // Reading from text drops the pointer identity and the kept day text, both of which belonged to
  // the previous format; DayNumberToStr sets read_from_ only after this call.
  read_from_.reset();
  last_size_ = kNoLastText;
}

bool ShortDateWriter::WriteNumeric(int32_t year, int32_t month, int32_t day, std::string& text) const {
  char out[NumericDateFormat::kRoom];
  const std::optional<size_t> size = numeric_->Write(year, month, day, out);
  if (!size) return false;
  text.assign(out, *size);
  return true;
}

std::string ShortDateWriter::DateToStr(TDateTime value, const FormatSettings& settings) {
  // The settings DayNumberToStr read last are known to match without comparing their texts.
  if (!read_ || (read_from_.get() != &settings &&
                 (settings.ShortDateFormat != format_ || settings.DateSeparator != separator_)))
    Read(settings);
  std::string text;
  if (numeric_) {
    int32_t year = 0, month = 0, day = 0;
    // A format without numbers writes the same text for any date, so decoding is skipped.
    if (numeric_->HasNumbers()) DecodeDate(value, year, month, day);
    if (WriteNumeric(year, month, day, text)) return text;
  }
  return rtl::DateToStr(value, settings);
}

std::string ShortDateWriter::DayNumberToStr(int32_t day_number) {
  const std::shared_ptr<const FormatSettings>& settings = ThreadSharedFormatSettings();
  if (read_from_ != settings) {
    Read(*settings);
    read_from_ = settings;
  } else if (last_size_ != kNoLastText && day_number == last_day_number_) {
    return std::string(last_text_.data(), last_size_);
  }
  const bool in_calendar = day_number >= kFirstDayNumber && day_number <= kLastDayNumber;
  // Only this path fills last_text_, so only its results are returned again for a repeated day
  // number.
  if (numeric_ && numeric_->LongestDateText() <= NumericDateFormat::kRoom) {
    int32_t year = 0, month = 0, day = 0;
    if (in_calendar) DayNumberToDate(day_number, year, month, day);
    last_size_ = numeric_->WriteDecodedDate(year, month, day, last_text_.data());
    last_day_number_ = day_number;
    return std::string(last_text_.data(), last_size_);
  }
  std::string text;
  if (numeric_) {
    int32_t year = 0, month = 0, day = 0;
    if (in_calendar && numeric_->HasNumbers()) DayNumberToDate(day_number, year, month, day);
    if (WriteNumeric(year, month, day, text)) return text;
  }
  // Outside the calendar the value decodes as the zero date, as NaN does.
  return rtl::DateToStr(
      in_calendar ? static_cast<TDateTime>(day_number - DateDelta) : std::numeric_limits<double>::quiet_NaN(),
      *settings);
}

}  // namespace rtl

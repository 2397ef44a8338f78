#include "platform/rtl/short_date_writer.h"

namespace rtl {

std::string ShortDateWriter::DateToStr(TDateTime value, const FormatSettings& settings) {
  if (!read_ || settings.ShortDateFormat != format_ || settings.DateSeparator != separator_) {
    format_ = settings.ShortDateFormat;
    separator_ = settings.DateSeparator;
    numeric_ = NumericDateFormat::Read(format_, separator_);
    read_ = true;
  }
  if (numeric_) {
    int32_t year = 0, month = 0, day = 0;
    if (numeric_->HasNumbers()) DecodeDate(value, year, month, day);
    char out[NumericDateFormat::kRoom];
    if (const std::optional<size_t> size = numeric_->Write(year, month, day, out))
      return std::string(out, *size);
  }
  return rtl::DateToStr(value, settings);
}

}  // namespace rtl

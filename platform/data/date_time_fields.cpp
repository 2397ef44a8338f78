// Date, time and date-time fields over the day-number and milliseconds forms.

#include <cmath>
#include <cstring>

#include "platform/data/data_set.h"
#include "platform/data/field_kinds.h"
#include "platform/data/text_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"

namespace data {

namespace {

constexpr int64_t kLastDayNumber = 3652059;  // 9999-12-31

// The milliseconds of the day of a value: its fraction taken without its sign, rounded to the
// nearest millisecond (halves to even); may give a whole day.
int64_t DayMilliseconds(double value) {
  const double whole = std::trunc(value);
  return static_cast<int64_t>(std::nearbyint(std::fabs(value - whole) * rtl::MSecsPerDay));
}

}  // namespace

TDateTimeField::TDateTimeField(TDataSet& data_set, std::string field_name, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, 0) {}

int32_t TDateTimeField::DataSize() const {
  return DataType() == ftDate || DataType() == ftTime ? 4 : static_cast<int32_t>(sizeof(TDateTimeRec));
}

bool TDateTimeField::ReadValue(rtl::TDateTime& value) const {
  if (DataType() == ftDate || DataType() == ftTime) {
    int32_t native;
    if (!ReadNative(&native)) return false;
    if (DataType() == ftTime) {
      value = static_cast<double>(native) / rtl::MSecsPerDay;
      return true;
    }
    if (native == kNoDateNumber) return false;
    value = static_cast<double>(static_cast<int64_t>(native) - rtl::DateDelta);
    return true;
  }
  TDateTimeRec rec;
  if (!ReadNative(&rec)) return false;
  if (rec.DayNumber == kNoDateNumber && rec.Milliseconds == 0) return false;
  // A time without a date (the engine gives it the empty day number) stands on day 0.
  const double day = rec.DayNumber == kNoDateNumber
                         ? 0.0
                         : static_cast<double>(static_cast<int64_t>(rec.DayNumber) - rtl::DateDelta);
  const double time = static_cast<double>(rec.Milliseconds) / rtl::MSecsPerDay;
  // Before 1899-12-30 the time of day counts away from zero.
  value = day < 0 ? day - time : day + time;
  return true;
}

bool TDateTimeField::IsNull() const {
  rtl::TDateTime value;
  return !ReadValue(value);
}

std::string TDateTimeField::GetAsString() const {
  if (DataType() == ftDate) {
    // A date is shown for every row: its day number goes to the text as it is stored.
    int32_t day_number;
    if (!ReadNative(&day_number) || day_number == kNoDateNumber) return {};
    return short_date_writer_.DayNumberToStr(day_number);
  }
  rtl::TDateTime value;
  if (!ReadValue(value)) return {};
  // The thread's settings serve without a snapshot, as the conversions read no settings of
  // their own.
  const rtl::FormatSettings& settings = rtl::ThreadFormatSettings();
  switch (DataType()) {
    case ftTime:
      return rtl::TimeToStr(value, settings);
    default:
      return rtl::DateTimeToStr(value, settings);
  }
}

void TDateTimeField::SetAsStringValue(std::string_view value) {
  const std::string_view text = TrimText(value);
  if (text.empty()) return Clear();
  rtl::TDateTime parsed = 0;
  switch (DataType()) {
    case ftDate:
      if (!rtl::TryStrToDate(text, parsed)) ConvertError(value, "date");
      break;
    case ftTime:
      if (!rtl::TryStrToTime(text, parsed)) ConvertError(value, "time");
      break;
    default:
      if (!rtl::TryStrToDateTime(text, parsed)) ConvertError(value, "date and time");
  }
  SetAsDateTimeValue(parsed);
}

double TDateTimeField::GetAsFloat() const {
  return GetAsDateTime();
}

void TDateTimeField::SetAsFloatValue(double value) {
  SetAsDateTimeValue(value);
}

rtl::TDateTime TDateTimeField::GetAsDateTime() const {
  rtl::TDateTime value;
  return ReadValue(value) ? value : 0.0;
}

void TDateTimeField::SetAsDateTimeValue(rtl::TDateTime value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e7) ConvertError(rtl::FloatToStr(value), "date and time");
  int64_t day = static_cast<int64_t>(std::trunc(value)) + rtl::DateDelta;
  int64_t milliseconds = DayMilliseconds(value);
  if (DataType() == ftTime) {
    // A time alone has no next day to carry into.
    const auto native =
        static_cast<int32_t>(milliseconds >= rtl::MSecsPerDay ? rtl::MSecsPerDay - 1 : milliseconds);
    SetData(&native);
    return;
  }
  if (DataType() != ftDate && milliseconds >= rtl::MSecsPerDay) {
    ++day;
    milliseconds = 0;
  }
  if (day < 1 || day > kLastDayNumber) ConvertError(rtl::FloatToStr(value), "date and time");
  if (DataType() == ftDate) {
    const auto native = static_cast<int32_t>(day);
    SetData(&native);
    return;
  }
  const TDateTimeRec rec{static_cast<int32_t>(day), static_cast<int32_t>(milliseconds)};
  SetData(&rec);
}

rtl::Variant TDateTimeField::GetAsVariant() const {
  rtl::TDateTime value;
  if (!ReadValue(value)) return rtl::Variant::Null();
  return rtl::Variant::FromDate(value);
}

}  // namespace data

// Integer, large integer, floating-point and boolean fields.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/data_set.h"
#include "platform/data/field_kinds.h"
#include "platform/data/text_values.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/number_conversion.h"

namespace data {

namespace {

// The whole amount nearest to a currency value, halves to even (as a float to an integer).
int64_t RoundCurrency(rtl::Currency value) {
  // Integer division truncates toward zero, so rest carries the sign of the value. For a scale of
  // 10000, as GetAsCurrency uses, 2.5 is scaled 25000: whole 2, rest 5000.
  int64_t whole = value.Scaled / rtl::Currency::kScale;
  const int64_t rest = value.Scaled % rtl::Currency::kScale;
  const int64_t half = rtl::Currency::kScale / 2;
  // With 25000 the rest equals half and whole 2 is even, so the result stays 2. With 35000, whole
  // 3 is odd, so it becomes 4.
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  // This mirrors the positive case for negative amounts: -35000 gives -4, and -25000 stays -2.
  // Only one of the two conditions can hold, since rest has the value's sign.
  if (rest < -half || (rest == -half && (whole & 1) != 0)) --whole;
  return whole;
}

}  // namespace

// ftInteger, ftAutoInc and any other type passed here get the 32-bit range.
TIntegerField::TIntegerField(TDataSet& data_set, std::string field_name, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, 0) {
  switch (data_type) {
    case ftSmallint:
      min_value_ = std::numeric_limits<int16_t>::min();
      max_value_ = std::numeric_limits<int16_t>::max();
      break;
    case ftWord:
      min_value_ = 0;
      max_value_ = std::numeric_limits<uint16_t>::max();
      break;
    default:
      min_value_ = std::numeric_limits<int32_t>::min();
      max_value_ = std::numeric_limits<int32_t>::max();
  }
}

// Smallint and Word values take 2 bytes, every other kind 4. This matches the sizes ReadValue and
// SetAsLargeIntValue copy.
int32_t TIntegerField::DataSize() const {
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

bool TIntegerField::ReadValue(int64_t& value) const {
  // A zeroed 4-byte buffer fits every integer kind. When ReadNative reports no value, the callers
  // give an empty string, 0 or a Null Variant.
  uint8_t buffer[4] = {};
  if (!ReadNative(buffer)) return false;
  if (DataType() == ftSmallint) {
    int16_t native;
    // memcpy reads the leading bytes without alignment or aliasing concerns. Only the bytes of the
    // native width are taken.
    std::memcpy(&native, buffer, sizeof native);
    value = native;
  } else if (DataType() == ftWord) {
    // Word is read unsigned, so a stored 65535 stays 65535 instead of becoming -1.
    uint16_t native;
    std::memcpy(&native, buffer, sizeof native);
    value = native;
  } else {
    int32_t native;
    std::memcpy(&native, buffer, sizeof native);
    value = native;
  }
  return true;
}

std::string TIntegerField::GetAsString() const {
  int64_t value;
  if (!ReadValue(value)) return {};
  // Shown for every row: the digits go straight from the value into the one result string. Every
  // integer kind holds 32 bits at most.
  char text[12];
  // Twelve characters hold the longest 32-bit text, "-2147483648", which has eleven.
  const char* const end = std::to_chars(text, text + sizeof text, static_cast<int32_t>(value)).ptr;
  return std::string(text, static_cast<size_t>(end - text));
}

void TIntegerField::SetAsStringValue(std::string_view value) {
  const std::string_view text = TrimText(value);
  // Blank or all-space text clears the field instead of failing to convert.
  if (text.empty()) return Clear();
  int64_t number = 0;
  // The error message carries the text as given, untrimmed. A number that parses still meets the
  // range check, so "70000" in a Smallint field is a range error.
  if (!rtl::TryStrToInt64(text, number)) ConvertError(value, "integer value");
  SetAsLargeIntValue(number);
}

int32_t TIntegerField::GetAsInteger() const {
  int64_t value;
  // The narrowing cast loses nothing, since every integer kind fits 32 bits.
  return ReadValue(value) ? static_cast<int32_t>(value) : 0;
}

int64_t TIntegerField::GetAsLargeInt() const {
  int64_t value;
  return ReadValue(value) ? value : 0;
}

void TIntegerField::SetAsLargeIntValue(int64_t value) {
  // Values outside the field's kind are reported here, before the narrowing casts below. Setting
  // 40000 in a Smallint field reports the range -32768 to 32767.
  if (value < min_value_ || value > max_value_) {
    RangeError(rtl::IntToStr(value), rtl::IntToStr(min_value_), rtl::IntToStr(max_value_));
  }
  uint8_t buffer[4] = {};
  if (DataType() == ftSmallint) {
    const auto native = static_cast<int16_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  } else if (DataType() == ftWord) {
    const auto native = static_cast<uint16_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  } else {
    const auto native = static_cast<int32_t>(value);
    std::memcpy(buffer, &native, sizeof native);
  }
  SetData(buffer);
}

double TIntegerField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

void TIntegerField::SetAsFloatValue(double value) {
  int64_t rounded = 0;
  // A float that cannot be rounded to 64 bits is reported with this field's range. One that
  // rounds, such as 40000.4 in a Smallint field, still meets the range check in
  // SetAsLargeIntValue.
  if (!rtl::TryRoundToInt64(value, rounded)) {
    RangeError(rtl::FloatToStr(value), rtl::IntToStr(min_value_), rtl::IntToStr(max_value_));
  }
  SetAsLargeIntValue(rounded);
}

rtl::Currency TIntegerField::GetAsCurrency() const {
  // The multiplication cannot overflow, because the value is at most 32 bits.
  return rtl::Currency::FromScaled(GetAsLargeInt() * 10000);
}

void TIntegerField::SetAsCurrencyValue(rtl::Currency value) {
  // The currency's halves go to even: 2.5 stores 2 and 3.5 stores 4.
  SetAsLargeIntValue(RoundCurrency(value));
}

rtl::Variant TIntegerField::GetAsVariant() const {
  int64_t value;
  if (!ReadValue(value)) return rtl::Variant::Null();
  // Only Smallint yields a 16-bit Variant. Word goes to 32 bits, so 65535 stays positive.
  if (DataType() == ftSmallint) return rtl::Variant(static_cast<int16_t>(value));
  return rtl::Variant(static_cast<int32_t>(value));
}

TLargeintField::TLargeintField(TDataSet& data_set, std::string field_name)
    : TField(data_set, std::move(field_name), ftLargeint, 0) {}

std::string TLargeintField::GetAsString() const {
  int64_t value;
  // The native value is all 8 bytes, read straight into value.
  return ReadNative(&value) ? rtl::IntToStr(value) : std::string();
}

void TLargeintField::SetAsStringValue(std::string_view value) {
  const std::string_view text = TrimText(value);
  if (text.empty()) return Clear();
  int64_t number = 0;
  if (!rtl::TryStrToInt64(text, number)) ConvertError(value, "integer value");
  SetAsLargeIntValue(number);
}

int32_t TLargeintField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  // This is checked before narrowing, so a large integer that does not fit 32 bits is reported
  // instead of wrapped.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RangeError(rtl::IntToStr(value), rtl::IntToStr(std::numeric_limits<int32_t>::min()),
               rtl::IntToStr(std::numeric_limits<int32_t>::max()));
  }
  return static_cast<int32_t>(value);
}

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t value;
  return ReadNative(&value) ? value : 0;
}

void TLargeintField::SetAsLargeIntValue(int64_t value) {
  // No range check is needed: every int64 is a valid value of this field.
  SetData(&value);
}

double TLargeintField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

void TLargeintField::SetAsFloatValue(double value) {
  int64_t rounded = 0;
  if (!rtl::TryRoundToInt64(value, rounded)) {
    RangeError(rtl::FloatToStr(value), rtl::IntToStr(std::numeric_limits<int64_t>::min()),
               rtl::IntToStr(std::numeric_limits<int64_t>::max()));
  }
  SetAsLargeIntValue(rounded);
}

rtl::Currency TLargeintField::GetAsCurrency() const {
  const int64_t value = GetAsLargeInt();
  // Multiplying by 10000 must not overflow int64, so only magnitudes up to 922337203685477
  // convert.
  if (value > std::numeric_limits<int64_t>::max() / 10000 ||
      value < std::numeric_limits<int64_t>::min() / 10000) {
    AccessError("Currency");
  }
  return rtl::Currency::FromScaled(value * 10000);
}

void TLargeintField::SetAsCurrencyValue(rtl::Currency value) {
  SetAsLargeIntValue(RoundCurrency(value));
}

rtl::Variant TLargeintField::GetAsVariant() const {
  int64_t value;
  if (!ReadNative(&value)) return rtl::Variant::Null();
  return rtl::Variant(static_cast<long long>(value));
}

TFloatField::TFloatField(TDataSet& data_set, std::string field_name, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, 0) {}

std::string TFloatField::GetAsString() const {
  double value;
  // A number is shown for every row: the thread's settings serve without a snapshot, as the
  // conversion reads no settings of its own.
  return ReadNative(&value) ? rtl::FloatToStr(value, rtl::ThreadFormatSettings()) : std::string();
}

void TFloatField::SetAsStringValue(std::string_view value) {
  const std::string_view text = TrimText(value);
  if (text.empty()) return Clear();
  double number = 0;
  if (!rtl::TryStrToFloat(text, number)) ConvertError(value, "floating point value");
  SetAsFloatValue(number);
}

int32_t TFloatField::GetAsInteger() const {
  const double value = GetAsFloat();
  int32_t result = 0;
  if (!rtl::TryRoundToInt32(value, result)) {
    RangeError(rtl::FloatToStr(value), rtl::IntToStr(std::numeric_limits<int32_t>::min()),
               rtl::IntToStr(std::numeric_limits<int32_t>::max()));
  }
  return result;
}

int64_t TFloatField::GetAsLargeInt() const {
  const double value = GetAsFloat();
  int64_t result = 0;
  if (!rtl::TryRoundToInt64(value, result)) {
    RangeError(rtl::FloatToStr(value), rtl::IntToStr(std::numeric_limits<int64_t>::min()),
               rtl::IntToStr(std::numeric_limits<int64_t>::max()));
  }
  return result;
}

void TFloatField::SetAsLargeIntValue(int64_t value) {
  // Above 2^53 the double conversion can lose precision; for example, 2^53 + 1 is stored as 2^53.
  SetAsFloatValue(static_cast<double>(value));
}

double TFloatField::GetAsFloat() const {
  double value;
  return ReadNative(&value) ? value : 0.0;
}

void TFloatField::SetAsFloatValue(double value) {
  // NaN and the infinities have no place in a column of numbers.
  if (!std::isfinite(value)) ConvertError(rtl::FloatToStr(value), "floating point value");
  // The string, integer and currency setters all end here, so the finiteness check covers them
  // too.
  SetData(&value);
}

rtl::Currency TFloatField::GetAsCurrency() const {
  const double value = GetAsFloat();
  rtl::Currency result;
  // A double outside the currency's range, or one the conversion rejects, is reported as an access
  // error.
  if (!rtl::TryDoubleToCurrency(value, result)) AccessError("Currency");
  return result;
}

void TFloatField::SetAsCurrencyValue(rtl::Currency value) {
  SetAsFloatValue(value.ToDouble());
}

rtl::Variant TFloatField::GetAsVariant() const {
  double value;
  if (!ReadNative(&value)) return rtl::Variant::Null();
  return rtl::Variant(value);
}

TBooleanField::TBooleanField(TDataSet& data_set, std::string field_name)
    : TField(data_set, std::move(field_name), ftBoolean, 0) {}

std::string TBooleanField::GetAsString() const {
  uint16_t value;
  // Booleans are stored in 16 bits; any nonzero value reads as true.
  return ReadNative(&value) ? std::string(BooleanText(value != 0)) : std::string();
}

void TBooleanField::SetAsStringValue(std::string_view value) {
  if (TrimText(value).empty()) return Clear();
  bool flag = false;
  if (!TryTextToBoolean(value, flag)) ConvertError(value, "boolean value");
  SetAsBooleanValue(flag);
}

bool TBooleanField::GetAsBoolean() const {
  uint16_t value;
  return ReadNative(&value) && value != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  // Writes exactly 1 or 0, whatever was stored before.
  const uint16_t native = value ? 1 : 0;
  SetData(&native);
}

rtl::Variant TBooleanField::GetAsVariant() const {
  uint16_t value;
  if (!ReadNative(&value)) return rtl::Variant::Null();
  return rtl::Variant(value != 0);
}

}  // namespace data

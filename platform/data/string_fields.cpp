// Text fields: 8-bit (UTF-8) and wide (UTF-16) strings of a declared size.

#include <array>
#include <cstring>
#include <vector>

#include "platform/data/field_kinds.h"
#include "platform/data/text_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/text_encoding.h"

namespace data {

// A negative size is taken as 0, which gives a field with no room for text.
TStringField::TStringField(TDataSet& data_set, std::string field_name, int32_t size, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, size < 0 ? 0 : size) {}

// Returns false when `GetData` reports no value, so null reads as empty text for `GetAsString` and
// as zero or Null for the other getters.
bool TStringField::ReadText(std::string& text) const {
  // The texts of most columns fit on the stack: reading one then allocates nothing beyond the
  // text returned (none at all for a short one).
  constexpr size_t kStackBytes = 256;
  const auto size = static_cast<size_t>(DataSize());
  std::array<char, kStackBytes> stack_buffer;
  std::vector<char> heap_buffer;
  char* buffer = stack_buffer.data();
  if (size > kStackBytes) {
    heap_buffer.resize(size);
    buffer = heap_buffer.data();
  }
  // Zeroed first so that bytes `GetData` leaves unwritten read as the end of the text.
  std::memset(buffer, 0, size);
  if (!GetData(buffer)) return false;
  // `strnlen` stops at `Size`, so a value that fills all `Size` bytes without a NUL still ends
  // there.
  text.assign(buffer, strnlen(buffer, static_cast<size_t>(Size())));
  return true;
}

std::string TStringField::GetAsString() const {
  std::string text;
  ReadText(text);
  return text;
}

void TStringField::SetAsStringValue(std::string_view value) {
  // Size counts bytes; a value too long loses whole characters at its end.
  const size_t length = rtl::Utf8TruncatedLength(value, static_cast<size_t>(Size()));
  // The buffer is `DataSize` zero bytes, so a shorter value is NUL-padded and no earlier content
  // survives.
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  std::memcpy(buffer.data(), value.data(), length);
  SetData(buffer.data());
}

std::u16string TStringField::GetAsWideString() const {
  return rtl::Utf8ToUtf16(GetAsString());
}

void TStringField::SetAsWideStringValue(std::u16string_view value) {
  SetAsStringValue(rtl::Utf16ToUtf8(value));
}

// A null field gives 0 without error; non-empty text that does not parse calls `ConvertError`.
int32_t TStringField::GetAsInteger() const {
  std::string text;
  if (!ReadText(text)) return 0;
  int32_t value = 0;
  if (!rtl::TryStrToInt(text, value)) ConvertError(text, "integer value");
  return value;
}

int64_t TStringField::GetAsLargeInt() const {
  std::string text;
  if (!ReadText(text)) return 0;
  int64_t value = 0;
  if (!rtl::TryStrToInt64(text, value)) ConvertError(text, "integer value");
  return value;
}

// Numbers are stored as their text through `SetAsStringValue`, so the size limit applies: with
// `Size` 3, 12345 is stored as "123".
void TStringField::SetAsLargeIntValue(int64_t value) {
  SetAsStringValue(rtl::IntToStr(value));
}

double TStringField::GetAsFloat() const {
  std::string text;
  if (!ReadText(text)) return 0;
  double value = 0;
  if (!rtl::TryStrToFloat(text, value)) ConvertError(text, "floating point value");
  return value;
}

void TStringField::SetAsFloatValue(double value) {
  SetAsStringValue(rtl::FloatToStr(value));
}

// Currency parse failures are reported with the floating-point wording.
rtl::Currency TStringField::GetAsCurrency() const {
  std::string text;
  if (!ReadText(text)) return {};
  rtl::Currency value;
  if (!rtl::TryStrToCurr(text, value)) ConvertError(text, "floating point value");
  return value;
}

void TStringField::SetAsCurrencyValue(rtl::Currency value) {
  SetAsStringValue(rtl::CurrToStr(value));
}

// Text is read as a boolean by `TryTextToBoolean` and written back as `BooleanText`, so a stored
// value reads back unchanged.
bool TStringField::GetAsBoolean() const {
  std::string text;
  if (!ReadText(text)) return false;
  bool value = false;
  if (!TryTextToBoolean(text, value)) ConvertError(text, "boolean value");
  return value;
}

void TStringField::SetAsBooleanValue(bool value) {
  SetAsStringValue(BooleanText(value));
}

rtl::TDateTime TStringField::GetAsDateTime() const {
  std::string text;
  if (!ReadText(text)) return 0;
  rtl::TDateTime value = 0;
  if (!rtl::TryStrToDateTime(text, value)) ConvertError(text, "date and time");
  return value;
}

void TStringField::SetAsDateTimeValue(rtl::TDateTime value) {
  SetAsStringValue(rtl::DateTimeToStr(value));
}

// Only null gives Variant Null; empty text gives an empty string value.
rtl::Variant TStringField::GetAsVariant() const {
  std::string text;
  if (!ReadText(text)) return rtl::Variant::Null();
  return rtl::Variant(text);
}

// Here `Size` counts UTF-16 units, not bytes.
TWideStringField::TWideStringField(TDataSet& data_set, std::string field_name, int32_t size)
    : TField(data_set, std::move(field_name), ftWideString, size < 0 ? 0 : size) {}

bool TWideStringField::ReadText(std::u16string& text) const {
  // `Size` + 1 zeroed units leave room for a terminator, and the length scan below never goes past
  // `Size`.
  std::vector<char16_t> units(static_cast<size_t>(Size()) + 1, u'\0');
  if (!GetData(units.data())) return false;
  size_t length = 0;
  while (length < static_cast<size_t>(Size()) && units[length] != u'\0') ++length;
  text.assign(units.data(), length);
  return true;
}

// 8-bit access goes through UTF-16, so both views share one store and one limit.
std::string TWideStringField::GetAsString() const {
  return rtl::Utf16ToUtf8(GetAsWideString());
}

void TWideStringField::SetAsStringValue(std::string_view value) {
  SetAsWideStringValue(rtl::Utf8ToUtf16(value));
}

std::u16string TWideStringField::GetAsWideString() const {
  std::u16string text;
  ReadText(text);
  return text;
}

void TWideStringField::SetAsWideStringValue(std::u16string_view value) {
  // With `Size` 3 and a value of two BMP units followed by a surrogate pair, the length is 3. The
  // unit at index 2 is a high surrogate, so it is dropped and 2 units are stored.
  size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  // A surrogate pair is kept whole or left out whole.
  if (length > 0 && length < value.size() && value[length - 1] >= 0xD800 && value[length - 1] <= 0xDBFF)
    --length;
  std::vector<char16_t> units(static_cast<size_t>(Size()) + 1, u'\0');
  std::memcpy(units.data(), value.data(), length * sizeof(char16_t));
  SetData(units.data());
}

// Only null gives Variant Null; an empty text gives an empty wide-string value.
rtl::Variant TWideStringField::GetAsVariant() const {
  std::u16string text;
  if (!ReadText(text)) return rtl::Variant::Null();
  return rtl::Variant(text);
}

}  // namespace data

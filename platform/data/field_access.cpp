// What every field does through its data set: native values, conversions by default, errors.
#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/text_encoding.h"

namespace data {

// The field number stays 0 and the index -1 until the field definitions and the field list set
// them.
TField::TField(TDataSet& data_set, std::string field_name, TFieldType data_type, int32_t size)
    : data_set_(data_set), field_name_(std::move(field_name)), data_type_(data_type), size_(size) {}

bool TField::GetData(void* buffer) const {
  // GetFieldData takes a non-const field, hence the cast. A null buffer only asks, and the result
  // is false for a null value.
  return data_set_.GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  // The read-only check comes before the data set sees the buffer, so a refused write changes
  // nothing. The error carries the data set's name.
  if (read_only_) DatabaseErrorFmt("Field '%s' cannot be modified", {DisplayName()}, &data_set_);
  data_set_.SetFieldData(*this, buffer);
}

void TField::SetAsVariant(const rtl::Variant& value) {
  switch (value.VarType()) {
    // Empty and null Variants clear the field.
    case rtl::varEmpty:
    case rtl::varNull:
      Clear();
      return;
    case rtl::varString:
      SetAsStringValue(value.AsString());
      return;
    case rtl::varOleStr:
      SetAsWideStringValue(value.AsWideString());
      return;
    case rtl::varBoolean:
      SetAsBooleanValue(value.AsBoolean());
      return;
    case rtl::varDate:
      SetAsDateTimeValue(value.AsDate());
      return;
    case rtl::varSingle:
    // Single widens to double, so a field converts one floating type.
    case rtl::varDouble:
      SetAsFloatValue(value.AsDouble());
      return;
    case rtl::varCurrency:
      SetAsCurrencyValue(value.AsCurrency());
      return;
    // Every integer kind, signed or unsigned, goes through the 64-bit setter, so a field kind
    // needs only SetAsLargeIntValue for all of them.
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varSmallint:
    case rtl::varWord:
    case rtl::varInteger:
    case rtl::varLongWord:
    case rtl::varInt64:
      SetAsLargeIntValue(value.AsInt64());
      return;
    default:
      // Any other kind, such as an array, goes to SetAsArrayVariant, which refuses by default.
      SetAsArrayVariant(value);
  }
}

rtl::Variant TField::OldValue() const {
  // Reads the value from the data set's dsOldValue state buffer instead of the current record.
  return data_set_.GetStateFieldValue(dsOldValue, const_cast<TField&>(*this));
}

// Each conversion refuses by default, naming the asked type. A field kind overrides only the
// conversions it supports.
std::string TField::GetAsString() const {
  AccessError("String");
}
void TField::SetAsStringValue(std::string_view) {
  AccessError("String");
}
std::u16string TField::GetAsWideString() const {
  // The wide-string conversions go through UTF-8 and the string conversions, so a kind that
  // converts text also converts wide text.
  return rtl::Utf8ToUtf16(GetAsString());
}
void TField::SetAsWideStringValue(std::u16string_view value) {
  SetAsStringValue(rtl::Utf16ToUtf8(value));
}
int32_t TField::GetAsInteger() const {
  AccessError("Integer");
}
int64_t TField::GetAsLargeInt() const {
  AccessError("Largeint");
}
void TField::SetAsLargeIntValue(int64_t) {
  // SetAsInteger and SetAsLargeInt both land here, so either one reports the type "Integer".
  AccessError("Integer");
}
double TField::GetAsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloatValue(double) {
  AccessError("Float");
}
rtl::Currency TField::GetAsCurrency() const {
  AccessError("Currency");
}
void TField::SetAsCurrencyValue(rtl::Currency) {
  AccessError("Currency");
}
bool TField::GetAsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
  AccessError("Boolean");
}
rtl::TDateTime TField::GetAsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTimeValue(rtl::TDateTime) {
  AccessError("DateTime");
}
void TField::SetAsArrayVariant(const rtl::Variant&) {
  AccessError("Variant");
}

void TField::AccessError(std::string_view type_name) const {
  // Passing the data set as the component gives, for example, "ShipEngine: Cannot access field 'X'
  // as type Boolean".
  DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), type_name}, &data_set_);
}

void TField::ConvertError(std::string_view text, std::string_view what) const {
  DatabaseErrorFmt("'%s' is not a valid %s for field '%s'", {text, what, DisplayName()}, &data_set_);
}

void TField::RangeError(std::string_view value, std::string_view low, std::string_view high) const {
  DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                   {value, DisplayName(), low, high}, &data_set_);
}

}  // namespace data

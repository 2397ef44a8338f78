#pragma once
// TField: one column of a data set's current row. A field reads and writes its value through
// its data set in the field's native form (GetData / SetData): the data set picks the buffer of
// its state. The As... accessors convert between the native form and the asked type:
//
// - A null value reads as "", 0, 0.0, false or a null Variant; Clear stores null, and so does
//   assigning "" (to a field that is not text) or a null or empty Variant.
// - Text to a number, a boolean or a date that does not convert, and a number outside the
//   field's range, raise EDatabaseError naming the field; a field that has no conversion for
//   the asked type raises "Cannot access field '%s' as type %s".
//
// The descendants and their native forms are in field_kinds.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/field_types.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/variant.h"

namespace data {

class TDataSet;

class TField {
 public:
  TField(TDataSet& data_set, std::string field_name, TFieldType data_type, int32_t size);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return data_set_; }
  const std::string& FieldName() const { return field_name_; }
  const std::string& DisplayName() const { return field_name_; }
  TFieldType DataType() const { return data_type_; }
  int32_t Size() const { return size_; }
  // 1-based position among the data set's field definitions.
  int32_t FieldNo() const { return field_no_; }
  void SetFieldNo(int32_t value) { field_no_ = value; }
  // 0-based position among the data set's fields.
  int32_t Index() const { return index_; }
  void SetIndex(int32_t value) { index_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }

  // Bytes of the native form in a record buffer; 0 for BLOB fields.
  virtual int32_t DataSize() const = 0;
  virtual bool IsBlob() const { return false; }

  virtual bool IsNull() const { return !GetData(nullptr); }
  virtual void Clear() { SetData(nullptr); }
  // The native value into buffer (DataSize bytes); false for null. A null buffer only asks.
  bool GetData(void* buffer) const;
  // GetData without a call of its own, for a field kind's reads of its value: defined inline in
  // data_set.h, which its users include.
  inline bool ReadNative(void* buffer) const;
  // Stores the native value; a null buffer stores null. A read-only field refuses.
  void SetData(const void* buffer);

  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view value) { SetAsStringValue(value); }
  std::u16string AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(std::u16string_view value) { SetAsWideStringValue(value); }
  int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int32_t value) { SetAsLargeIntValue(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  rtl::Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(rtl::Currency value) { SetAsCurrencyValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  rtl::TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(rtl::TDateTime value) { SetAsDateTimeValue(value); }
  rtl::Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const rtl::Variant& value);
  rtl::Variant Value() const { return GetAsVariant(); }
  void SetValue(const rtl::Variant& value) { SetAsVariant(value); }
  // The value as it was before the current edit began (null for a row being inserted).
  rtl::Variant OldValue() const;

 protected:
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(std::string_view value);
  virtual std::u16string GetAsWideString() const;
  virtual void SetAsWideStringValue(std::u16string_view value);
  virtual int32_t GetAsInteger() const;
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual rtl::Currency GetAsCurrency() const;
  virtual void SetAsCurrencyValue(rtl::Currency value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual rtl::TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(rtl::TDateTime value);
  virtual rtl::Variant GetAsVariant() const = 0;
  // A non-null, non-empty Variant that is none of the scalar kinds (an array).
  virtual void SetAsArrayVariant(const rtl::Variant& value);

  [[noreturn]] void AccessError(std::string_view type_name) const;
  // "'<text>' is not a valid <what> for field '<name>'".
  [[noreturn]] void ConvertError(std::string_view text, std::string_view what) const;
  // "<value> is not a valid value for field '<name>'. The allowed range is <low> to <high>".
  [[noreturn]] void RangeError(std::string_view value, std::string_view low, std::string_view high) const;

 private:
  // The field list renames its fields, so that its name table follows them.
  friend class TFields;

  TDataSet& data_set_;
  std::string field_name_;
  TFieldType data_type_;
  int32_t size_;
  int32_t field_no_ = 0;
  int32_t index_ = -1;
  bool required_ = false;
  bool read_only_ = false;
};

}  // namespace data

#pragma once
// The field classes of the data-set layer, one per kind of column, with their native forms in a
// record buffer (all little-endian as the machine keeps them, read and written with memcpy):
//
//   TStringField      ftString, ftFixedChar  Size bytes of UTF-8 text and a zero byte
//   TGuidField        ftGuid                 as TStringField, Size 38
//   TWideStringField  ftWideString           Size UTF-16 units and a zero unit
//   TSmallintField    ftSmallint             int16
//   TIntegerField     ftInteger              int32
//   TWordField        ftWord                 uint16
//   TAutoIncField     ftAutoInc              int32
//   TLargeintField    ftLargeint             int64
//   TFloatField       ftFloat                double; text with 15 significant digits
//   TCurrencyField    ftCurrency             double (the amount)
//   TBCDField         ftBCD                  double
//   TBooleanField     ftBoolean              uint16, 0 false, else true
//   TDateField        ftDate                 int32 day number, 0001-01-01 = day 1
//   TTimeField        ftTime                 int32 milliseconds since midnight
//   TDateTimeField    ftDateTime             TDateTimeRec: day number, milliseconds
//   TSQLTimeStampField ftTimeStamp           TDateTimeRec
//   TBytesField       ftBytes                Size bytes
//   TVarBytesField    ftVarBytes             uint16 length, then Size bytes
//   TBlobField        ftBlob, ftParadoxOle, ftDBaseOle, ftTypedBinary   through BLOB streams
//   TMemoField        ftMemo, ftFmtMemo      through BLOB streams, UTF-8 text
//   TGraphicField     ftGraphic              through BLOB streams
//
// Text forms follow the process-wide FormatSettings: numbers with its decimal separator, dates
// with its short date format, times with its long time format. The day number kNoDateNumber
// stands for "no date": such a value reads as null.

#include <memory>

#include "platform/data/field.h"
#include "platform/rtl/short_date_writer.h"

namespace data {

class TStringField : public TField {
 public:
  TStringField(TDataSet& data_set, std::string field_name, int32_t size, TFieldType data_type = ftString);
  int32_t DataSize() const override { return Size() + 1; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideStringValue(std::u16string_view value) override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(rtl::Currency value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(rtl::TDateTime value) override;
  rtl::Variant GetAsVariant() const override;

 private:
  bool ReadText(std::string& text) const;
};

class TGuidField : public TStringField {
 public:
  TGuidField(TDataSet& data_set, std::string field_name)
      : TStringField(data_set, std::move(field_name), 38, ftGuid) {}
};

class TWideStringField : public TField {
 public:
  TWideStringField(TDataSet& data_set, std::string field_name, int32_t size);
  int32_t DataSize() const override { return (Size() + 1) * 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideStringValue(std::u16string_view value) override;
  rtl::Variant GetAsVariant() const override;

 private:
  bool ReadText(std::u16string& text) const;
};

// Integers of up to 32 bits; the native width and range come from the kind.
class TIntegerField : public TField {
 public:
  TIntegerField(TDataSet& data_set, std::string field_name, TFieldType data_type = ftInteger);
  int32_t DataSize() const override;
  int64_t MinValue() const { return min_value_; }
  int64_t MaxValue() const { return max_value_; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(rtl::Currency value) override;
  rtl::Variant GetAsVariant() const override;

 private:
  bool ReadValue(int64_t& value) const;

  int64_t min_value_;
  int64_t max_value_;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField(TDataSet& data_set, std::string field_name)
      : TIntegerField(data_set, std::move(field_name), ftSmallint) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField(TDataSet& data_set, std::string field_name)
      : TIntegerField(data_set, std::move(field_name), ftWord) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField(TDataSet& data_set, std::string field_name)
      : TIntegerField(data_set, std::move(field_name), ftAutoInc) {}
};

class TLargeintField : public TField {
 public:
  TLargeintField(TDataSet& data_set, std::string field_name);
  int32_t DataSize() const override { return 8; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(rtl::Currency value) override;
  rtl::Variant GetAsVariant() const override;
};

class TFloatField : public TField {
 public:
  TFloatField(TDataSet& data_set, std::string field_name, TFieldType data_type = ftFloat);
  int32_t DataSize() const override { return 8; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  rtl::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(rtl::Currency value) override;
  rtl::Variant GetAsVariant() const override;
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField(TDataSet& data_set, std::string field_name)
      : TFloatField(data_set, std::move(field_name), ftCurrency) {}
};

class TBCDField : public TFloatField {
 public:
  TBCDField(TDataSet& data_set, std::string field_name)
      : TFloatField(data_set, std::move(field_name), ftBCD) {}
};

class TBooleanField : public TField {
 public:
  TBooleanField(TDataSet& data_set, std::string field_name);
  int32_t DataSize() const override { return 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  rtl::Variant GetAsVariant() const override;
};

// Dates, times and both; TDateField and TTimeField keep one half of the native form.
class TDateTimeField : public TField {
 public:
  TDateTimeField(TDataSet& data_set, std::string field_name, TFieldType data_type = ftDateTime);
  int32_t DataSize() const override;
  bool IsNull() const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  rtl::TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(rtl::TDateTime value) override;
  rtl::Variant GetAsVariant() const override;

 private:
  // False for null and for "no date".
  bool ReadValue(rtl::TDateTime& value) const;

  // A date field's text keeps the short date format read while the settings keep it.
  mutable rtl::ShortDateWriter short_date_writer_;
};

class TDateField : public TDateTimeField {
 public:
  TDateField(TDataSet& data_set, std::string field_name)
      : TDateTimeField(data_set, std::move(field_name), ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField(TDataSet& data_set, std::string field_name)
      : TDateTimeField(data_set, std::move(field_name), ftTime) {}
};

class TSQLTimeStampField : public TDateTimeField {
 public:
  TSQLTimeStampField(TDataSet& data_set, std::string field_name)
      : TDateTimeField(data_set, std::move(field_name), ftTimeStamp) {}
};

// Fixed (ftBytes) or counted (ftVarBytes) bytes; as text the bytes themselves, as a Variant an
// array of bytes.
class TBytesField : public TField {
 public:
  TBytesField(TDataSet& data_set, std::string field_name, int32_t size, TFieldType data_type = ftBytes);
  int32_t DataSize() const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  rtl::Variant GetAsVariant() const override;
  void SetAsArrayVariant(const rtl::Variant& value) override;

 private:
  bool ReadBytes(std::string& bytes) const;
};

class TVarBytesField : public TBytesField {
 public:
  TVarBytesField(TDataSet& data_set, std::string field_name, int32_t size)
      : TBytesField(data_set, std::move(field_name), size, ftVarBytes) {}
};

// BLOB values travel through the data set's BLOB streams: reading opens a read stream, writing
// a write stream that replaces the whole value when it is freed.
class TBlobField : public TField {
 public:
  TBlobField(TDataSet& data_set, std::string field_name, TFieldType data_type = ftBlob);
  int32_t DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  void Clear() override;
  // Set by the data set's BLOB stream when it wrote into the value.
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  int64_t BlobSize() const;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  rtl::Variant GetAsVariant() const override;
  void SetAsArrayVariant(const rtl::Variant& value) override;

 private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
 public:
  TMemoField(TDataSet& data_set, std::string field_name, TFieldType data_type = ftMemo)
      : TBlobField(data_set, std::move(field_name), data_type) {}
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField(TDataSet& data_set, std::string field_name)
      : TBlobField(data_set, std::move(field_name), ftGraphic) {}
};

// The field object for a column of the given type; EDatabaseError "Field '%s' is of an unknown
// type" for a type without a field class.
std::unique_ptr<TField> CreateFieldOfType(TDataSet& data_set, const std::string& field_name, TFieldType type,
                                          int32_t size);

}  // namespace data

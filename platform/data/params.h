#pragma once
// TParams: the named parameters of a query's SQL text, each a TParam with a field type and a
// value. ParseSQL finds the parameters of a text: every ":name" outside quoted text ('...',
// "...", [...] and `...`), in order of first appearance, letter case aside; ":" followed by a
// quote or "[" names a parameter in quotes (doubled closing quotes stand for one). A colon inside
// quoted text makes no parameter. The markers stay in the text as they are, since the engine's
// SQL lexer reads them there.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_types.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/variant.h"

namespace data {

class TField;

class TParam {
 public:
  TParam(std::string name, TFieldType data_type) : name_(std::move(name)), data_type_(data_type) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value) { data_type_ = value; }
  // Set by every assignment of a value; cleared by Clear.
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  const rtl::Variant& Value() const { return value_; }
  // Keeps the type; an untyped parameter takes the Variant's kind.
  void SetValue(const rtl::Variant& value);
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear();

  std::string AsString() const { return rtl::VarToStr(value_); }
  void SetAsString(std::string_view value) { Assign(ftString, rtl::Variant(value)); }
  int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  void SetAsInteger(int32_t value) { Assign(ftInteger, rtl::Variant(value)); }
  int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
  void SetAsLargeInt(int64_t value) { Assign(ftLargeint, rtl::Variant(static_cast<long long>(value))); }
  double AsFloat() const { return IsNull() ? 0.0 : value_.AsDouble(); }
  void SetAsFloat(double value) { Assign(ftFloat, rtl::Variant(value)); }
  rtl::Currency AsCurrency() const { return IsNull() ? rtl::Currency{} : value_.AsCurrency(); }
  void SetAsCurrency(rtl::Currency value) { Assign(ftCurrency, rtl::Variant(value)); }
  bool AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
  void SetAsBoolean(bool value) { Assign(ftBoolean, rtl::Variant(value)); }
  rtl::TDateTime AsDateTime() const { return IsNull() ? 0.0 : value_.AsDate(); }
  void SetAsDateTime(rtl::TDateTime value) { Assign(ftDateTime, rtl::Variant::FromDate(value)); }
  void SetAsDate(rtl::TDateTime value) { Assign(ftDate, rtl::Variant::FromDate(value)); }
  void SetAsTime(rtl::TDateTime value) { Assign(ftTime, rtl::Variant::FromDate(value)); }
  void SetAsMemo(std::string_view value) { Assign(ftMemo, rtl::Variant(value)); }
  void SetAsBlob(std::string_view bytes) { Assign(ftBlob, rtl::Variant(bytes)); }

  // The type and value of a field (a BLOB's bytes as text).
  void AssignField(const TField& field);
  void Assign(const TParam& source);

 private:
  void Assign(TFieldType data_type, rtl::Variant value);

  std::string name_;
  TFieldType data_type_;
  rtl::Variant value_;
  bool bound_ = false;
};

class TParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TParam& operator[](int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  TParam& CreateParam(TFieldType data_type, std::string name);
  // The first parameter of the name, letter case aside; nullptr when none.
  TParam* FindParam(std::string_view name) const;
  // EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // A copy of every parameter of the source.
  void Assign(const TParams& source);
  // Copies the type and value of each source parameter to the parameter of the same name here.
  void AssignValues(const TParams& source);

  // Scans the SQL text (see the top of this file); with do_create a parameter of unknown type is
  // added per name that is not here yet. Returns the text for the SQL lexer.
  std::string ParseSQL(std::string_view sql, bool do_create);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

// The parameter names of an SQL text in order of first appearance (letter case aside).
std::vector<std::string> ScanParamNames(std::string_view sql);

}  // namespace data

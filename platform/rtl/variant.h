#pragma once
// Variant: the run-time layer's tagged value, with the OLE automation type codes, used to pass
// single values and value arrays between the data-set layer and the engine.
//
// A Variant is empty, null, a number, a date, a boolean, an 8-bit (UTF-8) or wide (UTF-16)
// string, or an array of elements of one type (an array of varVariant holds Variants of any
// type). Copies are deep: two Variants never share an array.
//
// Conversions (As...) follow the platform's rules: empty reads as 0, "" or false; null never
// converts (EVariantError "Could not convert variant of type (Null) into type (Integer)");
// text is parsed with the settings' conversions; a float to an integer rounds, halves to even;
// a boolean true is -1 as a number; a value outside the target's range raises EVariantError
// "Overflow while converting variant of type (Double) into type (Integer)". Arrays convert to
// nothing else.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"

namespace rtl {

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;  // element type of an array of Variants only
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// One dimension of an array: the indexes LowBound..HighBound.
struct TVarArrayBound {
  int32_t LowBound = 0;
  int32_t HighBound = -1;
};

class Variant {
 public:
  Variant();  // empty
  Variant(bool v);
  Variant(int8_t v);
  Variant(uint8_t v);
  Variant(int16_t v);
  Variant(uint16_t v);
  Variant(int32_t v);
  Variant(uint32_t v);
  Variant(long v);       // int64_t
  Variant(long long v);  // also int64_t, for literals such as 5LL
  Variant(float v);
  Variant(double v);
  Variant(Currency v);
  Variant(const char* v);
  Variant(std::string_view v);
  Variant(const std::string& v);
  Variant(std::u16string_view v);
  Variant(const std::u16string& v);
  Variant(const char16_t* v);

  static Variant Null();
  static Variant FromDate(TDateTime v);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }

  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  std::string AsString() const;         // UTF-8
  std::u16string AsWideString() const;  // UTF-16

  // A new Variant of the given type holding this value converted (varEmpty and varNull give
  // an empty or null Variant).
  Variant ChangeType(TVarType type) const;

  // Arrays. Indexes are checked: a wrong count or an index out of its bounds raises EVariantError
  // "Variant or safe array index out of bounds"; these on a non-array raise "Variant is not an array".
  int32_t ArrayDimCount() const;
  int32_t ArrayLowBound(int32_t dim) const;  // dim counts from 1
  int32_t ArrayHighBound(int32_t dim) const;
  Variant GetElement(std::span<const int32_t> indices) const;
  void PutElement(std::span<const int32_t> indices, const Variant& value);  // converted to the element type
  Variant GetElement(std::initializer_list<int32_t> indices) const {
    return GetElement(std::span<const int32_t>(indices.begin(), indices.size()));
  }
  void PutElement(std::initializer_list<int32_t> indices, const Variant& value) {
    PutElement(std::span<const int32_t>(indices.begin(), indices.size()), value);
  }

 private:
  friend Variant VarArrayCreate(std::span<const TVarArrayBound> bounds, TVarType element_type);
  struct ArrayData;

  int64_t IntegerIn(int64_t low, int64_t high, TVarType target) const;
  [[noreturn]] void CastError(TVarType target) const;
  [[noreturn]] void OverflowError(TVarType target) const;
  size_t ElementOffset(std::span<const int32_t> indices) const;

  TVarType type_ = varEmpty;
  int64_t int_ = 0;      // integer types, boolean (0 / -1), Currency (scaled)
  double float_ = 0;     // varSingle, varDouble, varDate
  std::string string_;   // varString
  std::u16string wide_;  // varOleStr
  std::unique_ptr<ArrayData> array_;
};

// "Empty", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date", "OleStr",
// "Boolean", "Variant", "ShortInt", "Byte", "Word", "LongWord", "Int64", "String"; arrays as
// "Array " followed by the element type's name; others "Unknown".
std::string VarTypeAsText(TVarType type);

// An array with the given bounds per dimension, every element empty (varVariant) or zero.
// EVariantError "Error creating variant or safe array" for a type that cannot be an element
// or bounds with HighBound < LowBound - 1.
Variant VarArrayCreate(std::span<const TVarArrayBound> bounds, TVarType element_type);
inline Variant VarArrayCreate(std::initializer_list<TVarArrayBound> bounds, TVarType element_type) {
  return VarArrayCreate(std::span<const TVarArrayBound>(bounds.begin(), bounds.size()), element_type);
}
// A one-dimensional array of varVariant indexed from 0.
Variant VarArrayOf(std::span<const Variant> values);
inline Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

inline TVarType VarType(const Variant& v) {
  return v.VarType();
}
inline bool VarIsNull(const Variant& v) {
  return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
  return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
  return v.IsArray();
}
// Null and empty give "", anything else AsString.
std::string VarToStr(const Variant& v);

}  // namespace rtl

#pragma once
// TQVXVariant: the engine's nullable typed value. It holds a value of one of the 24 base data
// types as a small byte buffer laid out exactly as the value lies in a record buffer. Search
// keys, default values, SQL parameters and every intermediate value of expressions travel in it.
//
// The buffer either belongs to the variant or is borrowed (a record buffer, another variant's
// buffer) and never freed or written here. An owned value of a fixed-size type (numbers, dates
// and times, Logical, Currency) lies in a small buffer inside the variant, so that setting and
// computing such values per row takes nothing from the memory manager; owned texts, BLOBs and
// byte arrays take a block of the engine memory manager, freed here.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/value_buffer.h"
#include "engine/values/base_data_type.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace qvx {

enum class TQVXArithmeticOperation : uint8_t;
class TQVXVariant;
void ApplyArithmetic(TQVXVariant& self, const TQVXVariant& other, TQVXArithmeticOperation operation,
                     TQVXBaseDataType common_type);

class TQVXVariant {
 public:
  explicit TQVXVariant(TQVXBaseDataType data_type = bdtNone) : base_type_(data_type) {}
  TQVXVariant(const TQVXVariant&) = delete;
  TQVXVariant& operator=(const TQVXVariant&) = delete;
  // Descendants (SQL parameters) add fields of their own.
  virtual ~TQVXVariant();

  // ---- state ----
  TQVXBaseDataType BaseType() const { return base_type_; }
  int32_t DataSize() const { return data_size_; }
  uint8_t* Data() const { return data_; }
  // 0: the variant owns Data; 255: Data is borrowed.
  uint8_t NotOwned() const { return not_owned_; }
  // 255: null; 0: Data holds a value.
  uint8_t NullFlag() const { return null_; }

  // Frees an owned buffer; the variant becomes a null of new_type with no buffer.
  void Clear(TQVXBaseDataType new_type = bdtNone);
  // Only sets the null flag; a held buffer stays until Clear or destruction.
  void SetNull() { null_ = 255; }
  bool IsNull() const { return null_ != 0 || data_ == nullptr; }
  // Raises "Value is Null" (30016) when null.
  void CheckNotNull() const;

  // A null takes the new type; a value is converted, and a value that cannot be converted
  // leaves a null of the new type.
  void SetDataType(TQVXBaseDataType new_type);
  // Converts the held value in place; a failing conversion raises and leaves the value as it was.
  void ConvertTo(TQVXBaseDataType new_type);
  // A copy of other; without copy_data the buffer is shared (borrowed from other), so other
  // must outlive this value or this value must be given another buffer first.
  void Assign(const TQVXVariant& other, bool copy_data);
  // Raw bytes of the given type; without copy_data the buffer is borrowed. With copy_data an
  // owned block of exactly `size` bytes is reused.
  void SetData(const void* buffer, int32_t size, TQVXBaseDataType data_type, bool copy_data);
  // SetData without copy_data, inline where no owned block must go first: a column read per row
  // borrows the record's bytes without a call.
  void BorrowData(const void* buffer, int32_t size, TQVXBaseDataType data_type) {
    if (HoldsBlock()) {
      SetData(buffer, size, data_type, false);
      return;
    }
    // A borrowed buffer is never written through this variant.
    data_ = static_cast<uint8_t*>(const_cast<void*>(buffer));
    base_type_ = data_type;
    data_size_ = size;
    null_ = 0;
    not_owned_ = 255;
  }
  // Copies the raw bytes out. False for a null and for a string with nothing but its terminator;
  // a buffer_size other than -1 that is smaller than DataSize raises "Buffer size exceeded" (20056).
  bool GetData(void* buffer, int32_t buffer_size) const;

  // Generic setter: `value` points to the value's bytes, or for text types to a zero-terminated
  // text (char for 1 and 3, char16_t for 2 and 4). A variant that has a type keeps it and the
  // value is converted to it; a variant of type 0 takes the value's type. An empty text stores
  // null. A failing conversion raises and leaves a null of the variant's type.
  void SetValue(const void* value, TQVXBaseDataType type);
  // Generic getter: `result` points to the target, a std::string for 1 and 3, a std::u16string
  // for 2 and 4. Text targets read a null as the empty text; others raise "Value is Null".
  void GetValue(void* result, TQVXBaseDataType type) const;
  // Replaces the value by `value` (of `type`) converted to the variant's type.
  void SetConvertedValue(const void* value, TQVXBaseDataType type);
  // Converts a copy of the value into `result` (as GetValue).
  void GetConvertedValue(TQVXBaseDataType type, void* result) const;

  // Characters of a text value (bytes for 8-bit text, code units for wide text); -1 for a null
  // or a value of another type.
  int32_t GetStringLength() const;

  bool IsNumeric() const { return IsNumericBaseType(base_type_); }
  bool IsString() const { return IsStringBaseType(base_type_); }
  bool IsWideString() const { return IsWideStringBaseType(base_type_); }
  bool IsBlob() const { return IsBlobBaseType(base_type_); }
  bool IsDateTime() const { return IsDateTimeBaseType(base_type_); }

  // ---- typed accessors ----
  void SetAsShortInt(int8_t v) { SetValue(&v, bdtInt8); }
  void SetAsSmallInt(int16_t v) { SetValue(&v, bdtInt16); }
  void SetAsInteger(int32_t v) { SetValue(&v, bdtInt32); }
  void SetAsLargeInt(int64_t v) { SetValue(&v, bdtInt64); }
  void SetAsByte(uint8_t v) { SetValue(&v, bdtUInt8); }
  void SetAsWord(uint16_t v) { SetValue(&v, bdtUInt16); }
  void SetAsCardinal(uint32_t v) { SetValue(&v, bdtUInt32); }
  // The text ends at its end or at its first zero character.
  void SetAsString(std::string_view v);
  void SetAsWideString(std::u16string_view v);
  void SetAsSingle(float v) { SetValue(&v, bdtSingle); }
  void SetAsDouble(double v) { SetValue(&v, bdtDouble); }
  void SetAsExtended(long double v);
  void SetAsDateNumber(int32_t v) { SetValue(&v, bdtDate); }
  void SetAsDate(TDateTime v);
  void SetAsTimeMs(int32_t v) { SetValue(&v, bdtTime); }
  void SetAsTime(TDateTime v);
  void SetAsDateTimeRec(const TQVXDateTimeRec& v) { SetValue(&v, bdtDateTime); }
  void SetAsDateTime(TDateTime v);
  // True is stored as -1.
  void SetAsBoolean(bool v);
  void SetAsCurrency(double v) { SetValue(&v, bdtCurrency); }

  int8_t GetAsShortInt() const { return Get<int8_t>(bdtInt8); }
  int16_t GetAsSmallInt() const { return Get<int16_t>(bdtInt16); }
  int32_t GetAsInteger() const { return Get<int32_t>(bdtInt32); }
  int64_t GetAsLargeInt() const { return Get<int64_t>(bdtInt64); }
  uint8_t GetAsByte() const { return Get<uint8_t>(bdtUInt8); }
  uint16_t GetAsWord() const { return Get<uint16_t>(bdtUInt16); }
  uint32_t GetAsCardinal() const { return Get<uint32_t>(bdtUInt32); }
  std::string GetAsString() const;
  std::u16string GetAsWideString() const;
  float GetAsSingle() const { return Get<float>(bdtSingle); }
  double GetAsDouble() const { return Get<double>(bdtDouble); }
  long double GetAsExtended() const;
  int32_t GetAsDateNumber() const { return Get<int32_t>(bdtDate); }
  // The empty date number reads as 0.
  TDateTime GetAsDate() const;
  int32_t GetAsTimeMs() const { return Get<int32_t>(bdtTime); }
  TDateTime GetAsTime() const;
  TQVXDateTimeRec GetAsDateTimeRec() const { return Get<TQVXDateTimeRec>(bdtDateTime); }
  TDateTime GetAsDateTime() const;
  bool GetAsBoolean() const { return Get<int16_t>(bdtLogical) != 0; }
  double GetAsCurrency() const { return Get<double>(bdtCurrency); }

  // ---- exchange with the platform Variant ----
  // By the Variant's type code; an unsupported code raises "Unsupported Variant Type %s" (30113).
  void SetAsVariant(const rtl::Variant& v);
  // Null gives the null Variant; Clob, WideClob, Bytes and VarBytes raise "Unsupported Variant
  // Type %s" (30114).
  rtl::Variant GetAsVariant() const;

  // ---- stream form: type byte, null byte, then int32 size and the bytes when not null ----
  void SaveToStream(rtl::TStream& stream) const;
  // Checks what it reads: a type code outside 1..24 (0 only for a null), a null byte other than
  // 0 or 255, a size that does not fit the type or the stream, or a text without its terminator
  // raise an engine error, and the variant is left null.
  void LoadFromStream(rtl::TStream& stream);

  // ---- arithmetic and comparison ----
  // Arithmetic negation (Int32, Int64 and Date raise the platform's integer-overflow error for
  // their smallest value), two's complement for unsigned types, sign change for floats and
  // logical NOT. Other types raise "Cannot invert value with not numeric type '%s'" (30123).
  void Negate();
  // Self := Self op Other in the common type of the two (ResultBaseType, not for comparison).
  // A failure leaves Self unchanged.
  void Add(const TQVXVariant& other);
  void Multiply(const TQVXVariant& other);
  // Errors other than engine errors (division by zero, integer overflow of the smallest value
  // divided by -1, floating overflow) are raised as "Division error: %s" (30128).
  void Divide(const TQVXVariant& other);
  // Without keep_null_results the null codes become less, greater and equal. partial_key
  // compares this value's text only as far as other's text is long.
  TQVXCompareResult Compare(const TQVXVariant& other, bool keep_null_results, bool ignore_case,
                            bool partial_key) const;

 private:
  friend void ApplyArithmetic(TQVXVariant& self, const TQVXVariant& other, TQVXArithmeticOperation operation,
                              TQVXBaseDataType common_type);

  template <class T>
  T Get(TQVXBaseDataType type) const {
    T value{};
    GetValue(&value, type);
    return value;
  }
  void SetText(const void* text, size_t length, TQVXBaseDataType type);
  void ReplaceData(TQVXValueBuffer buffer, TQVXBaseDataType type);
  // An owned copy of a fixed-size value of `type` in the inline buffer; bytes may lie in the
  // variant's own buffer.
  void StoreFixed(const void* bytes, TQVXBaseDataType type);
  // Takes an owned value into a variant without data: in place when it is of a fixed-size type.
  void AdoptBuffer(TQVXValueBuffer buffer, TQVXBaseDataType type);
  // An owned block of the memory manager (not the inline buffer, not a borrowed one).
  bool HoldsBlock() const { return data_ != nullptr && not_owned_ == 0 && data_ != inline_; }
  void FreeOwnedData();

  TQVXBaseDataType base_type_;
  int32_t data_size_ = 0;
  uint8_t* data_ = nullptr;
  uint8_t not_owned_ = 0;
  uint8_t null_ = 255;
  alignas(8) uint8_t inline_[kMaxFixedValueSize] = {};
};

}  // namespace qvx

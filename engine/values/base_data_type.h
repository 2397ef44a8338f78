#pragma once
// The 24 base data types of the engine: how a value is laid out in a record buffer and in a
// typed value, and how many bytes its buffer takes.

#include <cstdint>
#include <string_view>

namespace qvx {

enum TQVXBaseDataType : uint8_t {
  bdtNone = 0,
  bdtFixedChar = 1,      // 8-bit text + zero byte
  bdtFixedWideChar = 2,  // UTF-16 text + zero code unit
  bdtString = 3,         // as FixedChar
  bdtWideString = 4,     // as FixedWideChar
  bdtInt8 = 5,
  bdtInt16 = 6,
  bdtInt32 = 7,
  bdtInt64 = 8,
  bdtUInt8 = 9,
  bdtUInt16 = 10,
  bdtUInt32 = 11,
  bdtSingle = 12,
  bdtDouble = 13,
  bdtExtended = 14,  // x87 80-bit real, 10 bytes
  bdtDate = 15,      // int32 day number
  bdtTime = 16,      // int32 milliseconds since midnight
  bdtDateTime = 17,  // TQVXDateTimeRec
  bdtBlob = 18,
  bdtClob = 19,
  bdtWideClob = 20,
  bdtLogical = 21,   // int16, 0 false, -1 written for true
  bdtCurrency = 22,  // double holding the amount itself
  bdtBytes = 23,
  bdtVarBytes = 24,
};

constexpr TQVXBaseDataType kLastBaseDataType = bdtVarBytes;
constexpr int32_t kExtendedSize = 10;

// Buffer size of a value of the type; DeclaredSize counts characters for texts and bytes for
// byte arrays and is ignored for the other types. A code outside 1..24 raises
// "Unknown DataType: '%s'" (30050); a declared size that is negative or whose buffer would not
// fit in an int32 raises the platform's range error.
int32_t BaseTypeSize(TQVXBaseDataType base_type, int32_t declared_size);

// The type's name as error messages give it ("INTEGER"); "Unknown" for a code outside 1..24.
std::string_view GetBaseTypeName(TQVXBaseDataType base_type);

// Type-class predicates.
constexpr bool IsStringBaseType(TQVXBaseDataType t) {
  return t >= bdtFixedChar && t <= bdtWideString;
}
constexpr bool IsWideStringBaseType(TQVXBaseDataType t) {
  return t == bdtFixedWideChar || t == bdtWideString;
}
constexpr bool IsAnsiStringBaseType(TQVXBaseDataType t) {
  return t == bdtFixedChar || t == bdtString;
}
constexpr bool IsNumericBaseType(TQVXBaseDataType t) {
  return (t >= bdtInt8 && t <= bdtExtended) || t == bdtCurrency;
}
constexpr bool IsDateTimeBaseType(TQVXBaseDataType t) {
  return t >= bdtDate && t <= bdtDateTime;
}
constexpr bool IsBlobBaseType(TQVXBaseDataType t) {
  return t >= bdtBlob && t <= bdtWideClob;
}
constexpr bool IsIntegerBaseType(TQVXBaseDataType t) {
  return t >= bdtInt8 && t <= bdtUInt32;
}
constexpr bool IsFloatBaseType(TQVXBaseDataType t) {
  return t >= bdtSingle && t <= bdtExtended;
}
constexpr bool IsValidBaseType(TQVXBaseDataType t) {
  return t >= bdtFixedChar && t <= kLastBaseDataType;
}
// Types whose values always take BaseTypeSize(t, 0) bytes: numbers, dates and times, Logical.
// Texts, BLOBs and byte arrays vary in size.
constexpr bool IsFixedSizeBaseType(TQVXBaseDataType t) {
  return (t >= bdtInt8 && t <= bdtDateTime) || t == bdtLogical || t == bdtCurrency;
}
// BaseTypeSize of a fixed-size type, worked out where it is used: typed values ask it for every
// value they take.
constexpr int32_t FixedBaseTypeSize(TQVXBaseDataType t) {
  switch (t) {
    case bdtInt8:
    case bdtUInt8:
      return 1;
    case bdtInt16:
    case bdtUInt16:
    case bdtLogical:
      return 2;
    case bdtInt32:
    case bdtUInt32:
    case bdtSingle:
    case bdtDate:
    case bdtTime:
      return 4;
    case bdtExtended:
      return kExtendedSize;
    default:
      return 8;  // Int64, Double, DateTime, Currency
  }
}
// Room enough for a value of any fixed-size type (the 10-byte Extended is the largest).
constexpr int32_t kMaxFixedValueSize = 16;

}  // namespace qvx

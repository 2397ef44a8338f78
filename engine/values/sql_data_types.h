#pragma once
// The SQL data type table: 60 rows tying an SQL type name to the engine's declared field type,
// its base data type and the data-set layer's field type. Every mapping is a first-match search
// in row order, which is why some names repeat (the repeats serve the reverse mapping).

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/values/base_data_type.h"

namespace qvx {

// Declared field type, named after its first row in the table.
enum TQVXFieldType : uint8_t {
  qftNone = 0,
  qftChar = 1,
  qftString = 2,
  qftWideChar = 3,
  qftWideString = 4,
  qftShortInt = 5,
  qftSmallInt = 6,
  qftInteger = 7,
  qftLargeInt = 8,
  qftByte = 9,
  qftWord = 10,
  qftCardinal = 11,
  qftAutoInc = 12,
  qftAutoIncShortInt = 13,
  qftAutoIncSmallInt = 14,
  qftAutoIncInteger = 15,
  qftAutoIncLargeInt = 16,
  qftAutoIncByte = 17,
  qftAutoIncWord = 18,
  qftAutoIncCardinal = 19,
  qftSingle = 20,
  qftFloat = 21,
  qftExtended = 22,
  qftLogical = 23,
  qftCurrency = 24,
  qftDate = 25,
  qftTime = 26,
  qftDateTime = 27,
  qftTimeStamp = 28,
  qftBytes = 29,
  qftVarBytes = 30,
  qftBlob = 31,
  qftGraphic = 32,
  qftMemo = 33,
  qftFormattedMemo = 34,
  qftWideMemo = 35,
  qftGuid = 36,
};

// Field type codes of the data-set layer (numeric values as the data-set framework numbers them).
enum TDataSetFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftOraTimeStamp = 40,
  ftOraInterval = 41,
};

struct TSQLFieldType {
  std::string_view Name;
  TQVXFieldType FieldType;
  TQVXBaseDataType BaseType;
  TDataSetFieldType DataSetType;
};

// The 60 rows in table order.
std::span<const TSQLFieldType> SQLFieldTypes();

// 0 when no row has the field type.
TQVXBaseDataType FieldTypeToBaseType(TQVXFieldType field_type);
// 0 when no row has the base type.
TQVXFieldType BaseTypeToFieldType(TQVXBaseDataType base_type);
// A data-set type without a row raises "Unknown DataType: '%s'" (30289) with the code in decimal.
TQVXFieldType DataSetFieldTypeToFieldType(TDataSetFieldType data_set_type);
// ftUnknown when no row has the field type.
TDataSetFieldType FieldTypeToDataSetFieldType(TQVXFieldType field_type);
// "Unknown" when no row has the code.
std::string_view GetFieldTypeName(TQVXFieldType field_type);

constexpr bool IsStringFieldType(TQVXFieldType t) {
  return (t >= qftChar && t <= qftWideString) || t == qftGuid;
}
constexpr bool IsWideStringFieldType(TQVXFieldType t) {
  return t == qftWideChar || t == qftWideString;
}
constexpr bool IsSizedFieldType(TQVXFieldType t) {
  return (t >= qftChar && t <= qftWideString) || t == qftBytes || t == qftVarBytes;
}
constexpr bool IsBytesFieldType(TQVXFieldType t) {
  return t == qftBytes || t == qftVarBytes;
}
constexpr bool IsAutoincFieldType(TQVXFieldType t) {
  return t >= qftAutoInc && t <= qftAutoIncCardinal;
}
constexpr bool IsBlobFieldType(TQVXFieldType t) {
  return t >= qftBlob && t <= qftWideMemo;
}
constexpr bool IsComparableFieldType(TQVXFieldType t) {
  return (t >= qftChar && t <= qftTimeStamp) || (t >= qftMemo && t <= qftWideMemo);
}

}  // namespace qvx

/*
 * Maps between SQL type names, engine field types, base data types and data set field types
 * through one ordered table. Several names share a field type and some rows share a base type or
 * data set type, so every lookup answers with the first matching row and the table's order decides
 * each result. Lookups by field type go through an index built at compile time; lookups by base
 * type and data set type scan the rows in order.
 */
#include "engine/values/sql_data_types.h"

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

// The name GetFieldTypeName returns for a field type with no row.
constexpr std::string_view kUnknownTypeName = "Unknown";

// Row order is the mapping: GetFieldTypeName gives qftFloat the name "FLOAT", not "DOUBLE";
// BaseTypeToFieldType maps bdtInt32 to qftInteger, not qftAutoInc, and bdtFixedChar to qftChar,
// not qftGuid; DataSetFieldTypeToFieldType maps ftBlob to qftBlob, not qftWideMemo, and ftMemo to
// qftMemo. Rows added above existing ones can change all of these.
constexpr std::array<TSQLFieldType, 60> kSQLFieldTypes = {{
    {"CHAR", qftChar, bdtFixedChar, ftFixedChar},
    {"FIXEDCHAR", qftChar, bdtFixedChar, ftFixedChar},
    {"STRING", qftString, bdtString, ftString},
    {"VARCHAR", qftString, bdtString, ftString},
    {"VARCHAR2", qftString, bdtString, ftString},
    {"WIDECHAR", qftWideChar, bdtFixedWideChar, ftWideString},
    {"FIXEDWIDECHAR", qftWideChar, bdtFixedWideChar, ftWideString},
    {"WIDESTRING", qftWideString, bdtWideString, ftWideString},
    {"WIDEVARCHAR", qftWideString, bdtWideString, ftWideString},
    {"SMALLINT", qftSmallInt, bdtInt16, ftSmallint},
    {"SIGNEDINT16", qftSmallInt, bdtInt16, ftSmallint},
    {"SHORTINT", qftShortInt, bdtInt8, ftSmallint},
    {"SIGNEDINT8", qftShortInt, bdtInt8, ftSmallint},
    {"INTEGER", qftInteger, bdtInt32, ftInteger},
    {"SIGNEDINT32", qftInteger, bdtInt32, ftInteger},
    {"LARGEINT", qftLargeInt, bdtInt64, ftLargeint},
    {"INT64", qftLargeInt, bdtInt64, ftLargeint},
    {"SIGNEDINT64", qftLargeInt, bdtInt64, ftLargeint},
    {"WORD", qftWord, bdtUInt16, ftWord},
    {"UNSIGNEDINT16", qftWord, bdtUInt16, ftWord},
    {"BYTE", qftByte, bdtUInt8, ftWord},
    {"UNSIGNEDINT8", qftByte, bdtUInt8, ftWord},
    {"CARDINAL", qftCardinal, bdtUInt32, ftLargeint},
    {"UNSIGNEDINT32", qftCardinal, bdtUInt32, ftLargeint},
    {"AUTOINC", qftAutoInc, bdtInt32, ftAutoInc},
    {"AUTOINCSHORTINT", qftAutoIncShortInt, bdtInt8, ftAutoInc},
    {"AUTOINCSMALLINT", qftAutoIncSmallInt, bdtInt16, ftAutoInc},
    {"AUTOINCINTEGER", qftAutoIncInteger, bdtInt32, ftAutoInc},
    {"AUTOINCLARGEINT", qftAutoIncLargeInt, bdtInt64, ftLargeint},
    {"AUTOINCBYTE", qftAutoIncByte, bdtUInt8, ftAutoInc},
    {"AUTOINCWORD", qftAutoIncWord, bdtUInt16, ftAutoInc},
    {"AUTOINCCARDINAL", qftAutoIncCardinal, bdtUInt32, ftAutoInc},
    {"FLOAT", qftFloat, bdtDouble, ftFloat},
    {"FLOAT", qftFloat, bdtDouble, ftBCD},
    {"SINGLE", qftSingle, bdtSingle, ftFloat},
    {"DOUBLE", qftFloat, bdtDouble, ftFloat},
    {"EXTENDED", qftExtended, bdtExtended, ftFloat},
    {"LOGICAL", qftLogical, bdtLogical, ftBoolean},
    {"BOOLEAN", qftLogical, bdtLogical, ftBoolean},
    {"BOOL", qftLogical, bdtLogical, ftBoolean},
    {"BIT", qftLogical, bdtLogical, ftBoolean},
    {"CURRENCY", qftCurrency, bdtCurrency, ftCurrency},
    {"MONEY", qftCurrency, bdtCurrency, ftCurrency},
    {"DATE", qftDate, bdtDate, ftDate},
    {"TIME", qftTime, bdtTime, ftTime},
    {"DATETIME", qftDateTime, bdtDateTime, ftDateTime},
    {"TIMESTAMP", qftTimeStamp, bdtDateTime, ftTimeStamp},
    {"BYTES", qftBytes, bdtBytes, ftBytes},
    {"VARBYTES", qftVarBytes, bdtVarBytes, ftVarBytes},
    {"BLOB", qftBlob, bdtBlob, ftBlob},
    {"BLOB", qftBlob, bdtBlob, ftParadoxOle},
    {"BLOB", qftBlob, bdtBlob, ftTypedBinary},
    {"BLOB", qftBlob, bdtBlob, ftDBaseOle},
    {"GRAPHIC", qftGraphic, bdtBlob, ftGraphic},
    {"MEMO", qftMemo, bdtClob, ftMemo},
    {"CLOB", qftMemo, bdtClob, ftMemo},
    {"FORMATTEDMEMO", qftFormattedMemo, bdtClob, ftFmtMemo},
    {"WIDEMEMO", qftWideMemo, bdtWideClob, ftBlob},
    {"WIDECLOB", qftWideMemo, bdtWideClob, ftMemo},
    {"GUID", qftGuid, bdtFixedChar, ftGuid},
}};

// Scans the rows in table order and returns the first one the predicate accepts, or nullptr when
// none does.
template <typename Predicate>
const TSQLFieldType* FindFirst(Predicate matches) {
  for (const TSQLFieldType& row : kSQLFieldTypes) {
    if (matches(row)) return &row;
  }
  return nullptr;
}

// The first row of each field type, by the type's code (-1: none): a field type is mapped for
// every field of every data set that opens, and the rows are many.
constexpr std::array<int16_t, 256> kFirstRowOfFieldType = [] {
  std::array<int16_t, 256> first{};
  first.fill(-1);
  // Walking from the last row to the first lets each earlier row overwrite a later one, so every
  // field type keeps its first row; each FieldType code must be below 256 to fit the index.
  for (size_t i = kSQLFieldTypes.size(); i-- > 0;)
    first[kSQLFieldTypes[i].FieldType] = static_cast<int16_t>(i);
  return first;
}();

// Looks up the field type's first row in the index in constant time, or returns nullptr when the
// index holds -1; field_type must be below 256.
const TSQLFieldType* RowOfFieldType(TQVXFieldType field_type) {
  const int16_t row = kFirstRowOfFieldType[field_type];
  return row >= 0 ? &kSQLFieldTypes[static_cast<size_t>(row)] : nullptr;
}

}  // namespace

// The whole table in its order, including names that repeat with other data set types.
std::span<const TSQLFieldType> SQLFieldTypes() {
  return kSQLFieldTypes;
}

// bdtNone for a field type with no row; qftAutoInc gives bdtInt32.
TQVXBaseDataType FieldTypeToBaseType(TQVXFieldType field_type) {
  const TSQLFieldType* row = RowOfFieldType(field_type);
  return row ? row->BaseType : bdtNone;
}

TQVXFieldType BaseTypeToFieldType(TQVXBaseDataType base_type) {
  // The first row with the base type wins: bdtInt32 finds INTEGER before AUTOINC and so gives
  // qftInteger.
  const TSQLFieldType* row = FindFirst([&](const TSQLFieldType& r) { return r.BaseType == base_type; });
  return row ? row->FieldType : qftNone;
}

TQVXFieldType DataSetFieldTypeToFieldType(TDataSetFieldType data_set_type) {
  const TSQLFieldType* row =
      FindFirst([&](const TSQLFieldType& r) { return r.DataSetType == data_set_type; });
  // No row has this data set type, so it raises 30289 with the type's numeric code in the message.
  if (!row) {
    throw EQVXException(30289, "Unknown DataType: '%s'", {std::to_string(static_cast<int>(data_set_type))});
  }
  return row->FieldType;
}

TDataSetFieldType FieldTypeToDataSetFieldType(TQVXFieldType field_type) {
  const TSQLFieldType* row = RowOfFieldType(field_type);
  // The first row's data set type: qftWideMemo gives ftBlob, and ftBlob maps back to qftBlob, so
  // that pair does not round-trip.
  return row ? row->DataSetType : ftUnknown;
}

std::string_view GetFieldTypeName(TQVXFieldType field_type) {
  const TSQLFieldType* row = RowOfFieldType(field_type);
  // The first row's name: qftLargeInt gives "LARGEINT", not "INT64".
  return row ? row->Name : kUnknownTypeName;
}

}  // namespace qvx

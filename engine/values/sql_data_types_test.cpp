/*
 * Checks the SQL type table and its lookups: the row count and repeated names, the first-match
 * result of each mapping, the type names, the field-type predicates, and base-type buffer sizes
 * and predicates. Expected values are kept as plain integer arrays indexed by the source code. A
 * reordered table row or a renumbered enum therefore shows up as a mismatch at the index that the
 * streamed `<< base` or `<< field` prints.
 */
#include "engine/values/sql_data_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/values/base_data_type.h"

namespace qvx {
namespace {

TEST(SqlDataTypes, TableHasSixtyRowsWithRepeatsOnlyForReverseMapping) {
  const auto rows = SQLFieldTypes();
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows.front().Name, "CHAR");
  EXPECT_EQ(rows.back().Name, "GUID");
  std::multiset<std::string_view> names;
  for (const auto& row : rows) names.insert(row.Name);
  EXPECT_EQ(names.count("FLOAT"), 2u);
  EXPECT_EQ(names.count("BLOB"), 4u);
  // Total names minus distinct names counts the duplicates: FLOAT once extra and BLOB three times
  // extra give 1 + 3 = 4, so no other name may repeat.
  EXPECT_EQ(names.size() - std::set<std::string_view>(names.begin(), names.end()).size(), 4u);
}

TEST(SqlDataTypes, BaseTypeToFieldTypeTakesTheFirstRow) {
  // base type -> field type, as the table's first matching rows give it
  const int expected[25] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 20,
                            21, 22, 25, 26, 27, 31, 33, 35, 23, 24, 29, 30};
  // Each index is a base type code, e.g. base 2 gives field type 3 (qftWideChar) because the first
  // row holding base 2 is a wide-char row.
  for (int base = 0; base <= 24; ++base) {
    EXPECT_EQ(BaseTypeToFieldType(static_cast<TQVXBaseDataType>(base)), expected[base]) << base;
  }
  // Code 25 is past the last base type that has a row, so the search finds nothing and yields
  // qftNone.
  EXPECT_EQ(BaseTypeToFieldType(static_cast<TQVXBaseDataType>(25)), qftNone);
}

TEST(SqlDataTypes, FieldTypeToBaseTypeAndBack) {
  // Indexed by field type; the auto-increment types 12 to 19 share the base types of the plain
  // integers, e.g. qftAutoInc (12) stores base 7 like qftInteger.
  const int expected[37] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 7,  5,  6,  7,  8,  9, 10,
                            11, 12, 13, 14, 21, 22, 15, 16, 17, 17, 23, 24, 18, 18, 19, 19, 20, 1};
  for (int field = 0; field <= 36; ++field) {
    EXPECT_EQ(FieldTypeToBaseType(static_cast<TQVXFieldType>(field)), expected[field]) << field;
  }
  EXPECT_EQ(FieldTypeToBaseType(qftGuid), bdtFixedChar);  // a GUID is stored as fixed text
  // Code 37 lies beyond the enum, so no row matches and the result is bdtNone.
  EXPECT_EQ(FieldTypeToBaseType(static_cast<TQVXFieldType>(37)), bdtNone);
}

TEST(SqlDataTypes, DataSetTypeMappingsBothWays) {
  struct Case {
    TDataSetFieldType data_set;
    TQVXFieldType field;
  };
  // Several data-set codes collapse onto one field type (ftBCD onto qftFloat, four blob-like codes
  // onto qftBlob), so only the forward direction can be checked for each pair.
  const Case known[] = {{ftFixedChar, qftChar},
                        {ftString, qftString},
                        {ftWideString, qftWideChar},
                        {ftSmallint, qftSmallInt},
                        {ftInteger, qftInteger},
                        {ftLargeint, qftLargeInt},
                        {ftWord, qftWord},
                        {ftAutoInc, qftAutoInc},
                        {ftFloat, qftFloat},
                        {ftBCD, qftFloat},
                        {ftBoolean, qftLogical},
                        {ftCurrency, qftCurrency},
                        {ftDate, qftDate},
                        {ftTime, qftTime},
                        {ftDateTime, qftDateTime},
                        {ftTimeStamp, qftTimeStamp},
                        {ftBytes, qftBytes},
                        {ftVarBytes, qftVarBytes},
                        {ftBlob, qftBlob},
                        {ftParadoxOle, qftBlob},
                        {ftTypedBinary, qftBlob},
                        {ftDBaseOle, qftBlob},
                        {ftGraphic, qftGraphic},
                        {ftMemo, qftMemo},
                        {ftFmtMemo, qftFormattedMemo},
                        {ftGuid, qftGuid}};
  std::set<int> mapped;
  for (const Case& c : known) {
    EXPECT_EQ(DataSetFieldTypeToFieldType(c.data_set), c.field) << int(c.data_set);
    mapped.insert(c.data_set);
  }
  // Every code from 0 to 41 that is absent from the known list must raise 30289 with the decimal
  // code quoted, and the message carries the native error appended after the text.
  for (int code = 0; code <= 41; ++code) {
    if (mapped.count(code)) continue;
    try {
      DataSetFieldTypeToFieldType(static_cast<TDataSetFieldType>(code));
      ADD_FAILURE() << "no error for platform type " << code;
    } catch (const EQVXException& e) {
      EXPECT_EQ(e.NativeError(), 30289);
      EXPECT_EQ(e.Message(), "Unknown DataType: '" + std::to_string(code) + "' - Native error: 30289");
    }
  }
  EXPECT_EQ(FieldTypeToDataSetFieldType(qftWideMemo), ftBlob);  // the first WIDEMEMO row
  EXPECT_EQ(FieldTypeToDataSetFieldType(qftFloat), ftFloat);
  // By its row, qftAutoIncLargeInt maps to ftLargeint rather than ftAutoInc.
  EXPECT_EQ(FieldTypeToDataSetFieldType(qftAutoIncLargeInt), ftLargeint);
  EXPECT_EQ(FieldTypeToDataSetFieldType(qftNone), ftUnknown);
}

TEST(SqlDataTypes, TypeNames) {
  const char* base_names[] = {
      "Unknown", "CHAR", "WIDECHAR", "STRING",  "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER", "LARGEINT",
      "BYTE",    "WORD", "CARDINAL", "SINGLE",  "FLOAT",      "EXTENDED", "DATE",     "TIME",    "DATETIME",
      "BLOB",    "MEMO", "WIDEMEMO", "LOGICAL", "CURRENCY",   "BYTES",    "VARBYTES", "Unknown"};
  // Code 25 has no name and falls back to "Unknown", like code 0.
  for (int base = 0; base <= 25; ++base) {
    EXPECT_EQ(GetBaseTypeName(static_cast<TQVXBaseDataType>(base)), base_names[base]) << base;
  }
  // Each base type is named after the first row of the SQL type table that stores it.
  for (int base = 1; base <= 24; ++base) {
    const auto type = static_cast<TQVXBaseDataType>(base);
    for (const TSQLFieldType& row : SQLFieldTypes()) {
      if (row.BaseType == type) {
        EXPECT_EQ(GetBaseTypeName(type), row.Name) << base;
        break;
      }
    }
  }
  // Field type names come from the first row with that field type.
  EXPECT_EQ(GetFieldTypeName(qftAutoIncCardinal), "AUTOINCCARDINAL");
  EXPECT_EQ(GetFieldTypeName(qftFloat), "FLOAT");
  EXPECT_EQ(GetFieldTypeName(qftWideMemo), "WIDEMEMO");
  EXPECT_EQ(GetFieldTypeName(qftNone), "Unknown");
}

TEST(SqlDataTypes, FieldTypePredicates) {
  std::string strings, wide, sized, bytes, autoinc, blob, comparable;
  // Runs to 37, one past qftGuid, so an out-of-range code is checked too; each predicate's hits
  // are gathered as a space-separated list for a single string comparison.
  for (int t = 0; t <= 37; ++t) {
    const auto f = static_cast<TQVXFieldType>(t);
    const std::string n = std::to_string(t) + " ";
    if (IsStringFieldType(f)) strings += n;
    if (IsWideStringFieldType(f)) wide += n;
    if (IsSizedFieldType(f)) sized += n;
    if (IsBytesFieldType(f)) bytes += n;
    if (IsAutoincFieldType(f)) autoinc += n;
    if (IsBlobFieldType(f)) blob += n;
    if (!IsComparableFieldType(f)) comparable += n;
  }
  EXPECT_EQ(strings, "1 2 3 4 36 ");
  EXPECT_EQ(wide, "3 4 ");
  EXPECT_EQ(sized, "1 2 3 4 29 30 ");
  EXPECT_EQ(bytes, "29 30 ");
  EXPECT_EQ(autoinc, "12 13 14 15 16 17 18 19 ");
  EXPECT_EQ(blob, "31 32 33 34 35 ");
  EXPECT_EQ(comparable, "0 29 30 31 32 36 37 ");  // the ones that are NOT comparable
}

TEST(BaseDataType, BufferSizesAndPredicates) {
  // Sizes for a declared length of 10: 8-bit texts and byte types add a terminator (11), wide
  // texts add two bytes per unit (22), and the three blob types (18 to 20) take exactly 10.
  const int sizes[25] = {0, 11, 22, 11, 22, 1, 2, 4, 8, 1, 2, 4, 4, 8, 10, 4, 4, 8, 10, 10, 10, 2, 8, 11, 11};
  for (int t = 1; t <= 24; ++t) EXPECT_EQ(BaseTypeSize(static_cast<TQVXBaseDataType>(t), 10), sizes[t]) << t;
  for (int t = 1; t <= 24; ++t) {
    const auto type = static_cast<TQVXBaseDataType>(t);
    // For fixed-size types the length argument must not matter, so both size functions must agree.
    if (IsFixedSizeBaseType(type)) {
      EXPECT_EQ(FixedBaseTypeSize(type), sizes[t]) << t;
    }
  }
  // Codes 0, 25 and 255 have no layout and must raise 30050 naming the type "Unknown".
  for (int t : {0, 25, 255}) {
    try {
      BaseTypeSize(static_cast<TQVXBaseDataType>(t), 0);
      ADD_FAILURE() << t;
    } catch (const EQVXException& e) {
      EXPECT_EQ(e.NativeError(), 30050);
      EXPECT_EQ(e.Message(), "Unknown DataType: 'Unknown' - Native error: 30050");
    }
  }
  // A wide length of INT32_MAX / 2 gives (n + 1) x 2 = 2147483648, one past int32, and a length of
  // -2 is rejected, yet INT32_MAX - 1 still fits as exactly INT32_MAX.
  EXPECT_THROW(BaseTypeSize(bdtWideString, INT32_MAX / 2), rtl::ERangeError);
  EXPECT_THROW(BaseTypeSize(bdtString, -2), rtl::ERangeError);
  EXPECT_EQ(BaseTypeSize(bdtString, INT32_MAX - 1), INT32_MAX);

  std::string numeric, datetime, blob;
  for (int t = 0; t <= 25; ++t) {
    const auto b = static_cast<TQVXBaseDataType>(t);
    if (IsNumericBaseType(b)) numeric += std::to_string(t) + " ";
    if (IsDateTimeBaseType(b)) datetime += std::to_string(t) + " ";
    if (IsBlobBaseType(b)) blob += std::to_string(t) + " ";
  }
  EXPECT_EQ(numeric, "5 6 7 8 9 10 11 12 13 14 22 ");
  EXPECT_EQ(datetime, "15 16 17 ");
  EXPECT_EQ(blob, "18 19 20 ");
}

}  // namespace
}  // namespace qvx

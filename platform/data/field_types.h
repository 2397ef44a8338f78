#pragma once
// The data-set layer's field types, with the numeric codes of the framework's enumeration (the
// engine's SQL type table refers to them by number), and the small enumerations around fields.

#include <cstdint>
#include <string_view>

namespace data {

enum TFieldType : uint8_t {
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

// "String", "Integer", ... as the framework names its types in messages; "Unknown" for a code
// outside the enumeration.
std::string_view FieldTypeName(TFieldType type);

// The types whose values travel through BLOB streams instead of the record buffer.
constexpr bool IsBlobFieldType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftParadoxOle ||
         type == ftDBaseOle || type == ftTypedBinary;
}

// Whether the layer has a field class for the type: those of the engine's SQL type table.
bool IsSupportedFieldType(TFieldType type);

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// The day number of a date field that holds no date (the engine's empty date number).
constexpr int32_t kNoDateNumber = INT32_MIN;

// Native form of date-time and time-stamp fields: the day number (0001-01-01 is day 1, as for
// date fields) and the milliseconds of the day (as for time fields).
struct TDateTimeRec {
  int32_t DayNumber = 0;
  int32_t Milliseconds = 0;
};

}  // namespace data

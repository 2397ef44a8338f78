/*
 * Names field type codes for messages and tells which types the layer has a field class for. Both
 * functions rely on TFieldType's numeric codes.
 */
#include "platform/data/field_types.h"

#include <array>

namespace data {

std::string_view FieldTypeName(TFieldType type) {
  // The table is indexed by the type's code, so its order must follow the enumeration's numbers 0
  // to 41. A new type needs its name at the same position and a larger array size.
  static constexpr std::array<std::string_view, 42> kNames{
      "Unknown",     "String",    "SmallInt",  "Integer",       "Word",     "Boolean",      "Float",
      "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
      "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "dBaseOle",
      "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
      "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
      "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
  // A uint8_t can hold codes from 42 to 255. Those have no entry and fall back to "Unknown".
  return type < kNames.size() ? kNames[type] : "Unknown";
}

bool IsSupportedFieldType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftMemo:
    case ftFmtMemo:
    case ftGraphic:
      // Every type not listed falls to the default, for example ftCursor, ftADT, ftVariant and
      // ftWideMemo.
      return true;
    default:
      return false;
  }
}

}  // namespace data

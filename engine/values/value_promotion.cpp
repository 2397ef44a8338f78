// Promotion: the common type of two operands. The rule keeps its asymmetries on purpose: results
// already stored (index key types, result column types) depend on them.
#include "engine/values/value_conversion.h"

namespace qvx {
namespace {

// Inclusive range test on type codes. Every range check below relies on the order of the codes in
// the enum, e.g. In(t2, bdtInt8, bdtUInt32) covers exactly the seven integer cases of the switch.
constexpr bool In(int t, int low, int high) {
  return t >= low && t <= high;
}

// Not symmetric: UInt16 with Int8 gives Int32, but Int8 with UInt16 falls through to t2 and gives
// UInt16. A logical right operand always keeps the left type.
int IntegerRow(int t1, int t2) {
  // Row t1 in 5..11 against an integer or logical right operand.
  if (t2 == bdtLogical) return t1;
  switch (t1) {
    case bdtInt8:
      return t2 == bdtInt8 ? bdtInt8 : t2 == bdtUInt8 ? bdtInt16 : t2;
    case bdtInt16:
      return (t2 == bdtInt8 || t2 == bdtUInt8) ? bdtInt16 : t2;
    case bdtInt32:
      // Only Int64 or UInt32 on the right widen Int32 to Int64. Any narrower integer, signed or
      // not, gives Int32.
      return (t2 == bdtInt64 || t2 == bdtUInt32) ? bdtInt64 : bdtInt32;
    case bdtInt64:
      return bdtInt64;
    case bdtUInt8:
      return t2 == bdtInt8 ? bdtInt16 : t2;
    case bdtUInt16:
      // Against Int8, Int16 or Int32 this gives Int32, and against UInt8 it stays UInt16.
      // Otherwise the right type wins (UInt16, UInt32 or Int64).
      return In(t2, bdtInt8, bdtInt32) ? bdtInt32 : t2 == bdtUInt8 ? bdtUInt16 : t2;
    default:  // UInt32
      // UInt32 against any signed type, Int8 through Int64, gives Int64. Against any unsigned type
      // it stays UInt32.
      return In(t2, bdtInt8, bdtInt64) ? bdtInt64 : bdtUInt32;
  }
}

// Returns a type code, or 0 (bdtNone) when the pair has no common type. An invalid code on either
// side yields 0 before the switch is reached.
int ArithmeticResult(int t1, int t2) {
  if (!IsValidBaseType(static_cast<TQVXBaseDataType>(t1)) ||
      !IsValidBaseType(static_cast<TQVXBaseDataType>(t2))) {
    return 0;
  }
  // Blob, Bytes and VarBytes on the right never combine with any text type.
  const bool blob2 = t2 == bdtBlob || t2 == bdtBytes || t2 == bdtVarBytes;
  switch (t1) {
    case bdtFixedChar:
      if (blob2) return 0;
      // A wide right operand makes fixed text wide. A variable-length text type on the right wins
      // outright.
      if (t2 == bdtFixedWideChar || t2 == bdtWideClob) return bdtFixedWideChar;
      if (t2 == bdtString || t2 == bdtWideString) return t2;
      return bdtFixedChar;
    case bdtFixedWideChar:
      if (blob2) return 0;
      return t2 == bdtWideString ? bdtWideString : bdtFixedWideChar;
    case bdtString:
      if (blob2) return 0;
      if (t2 == bdtFixedWideChar) return bdtFixedWideChar;
      if (t2 == bdtWideString || t2 == bdtWideClob) return bdtWideString;
      return bdtString;
    case bdtWideString:
      return blob2 ? 0 : bdtWideString;
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtInt64:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
      if (In(t2, bdtFixedChar, bdtWideString) || In(t2, bdtSingle, bdtDateTime) || t2 == bdtCurrency)
        return t2;
      if (In(t2, bdtInt8, bdtUInt32) || t2 == bdtLogical) return IntegerRow(t1, t2);
      return 0;
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
      if (In(t2, bdtFixedChar, bdtWideString) || t2 == bdtCurrency) return t2;
      // An integer, or a float up to the left one's own code, keeps the left float. Currency on
      // the right wins (line above), while Currency on the left loses to floats, one of the stored
      // asymmetries.
      if (In(t2, bdtInt8, t1) || t2 == bdtLogical) return t1;
      // A higher code up to bdtDateTime (a wider float or a date type) wins, e.g. Double with
      // Extended gives Extended.
      if (In(t2, t1 + 1, bdtDateTime)) return t2;
      return 0;
    case bdtDate:
      if (In(t2, bdtFixedChar, bdtWideString)) return t2;
      // Date with any integer, float or Date stays Date. Only adding a time part widens it.
      if (In(t2, bdtInt8, bdtDate)) return bdtDate;
      if (t2 == bdtTime || t2 == bdtDateTime) return bdtDateTime;
      return 0;
    case bdtTime:
      if (In(t2, bdtFixedChar, bdtWideString)) return t2;
      // Time absorbs every number. Pairing it with Date or DateTime gives DateTime.
      if (In(t2, bdtInt8, bdtExtended) || t2 == bdtTime) return bdtTime;
      if (t2 == bdtDate || t2 == bdtDateTime) return bdtDateTime;
      return 0;
    case bdtDateTime:
      if (In(t2, bdtFixedChar, bdtWideString)) return t2;
      if (In(t2, bdtInt8, bdtDateTime)) return bdtDateTime;
      return 0;
    case bdtClob:
      // Two Clobs promote to fixed text, and a Clob pairs only with text types.
      if (t2 == bdtFixedChar || t2 == bdtClob) return bdtFixedChar;
      if (t2 == bdtFixedWideChar || t2 == bdtWideClob) return bdtFixedWideChar;
      if (t2 == bdtString || t2 == bdtWideString) return t2;
      return 0;
    case bdtWideClob:
      if (t2 == bdtFixedChar || t2 == bdtFixedWideChar || t2 == bdtClob || t2 == bdtWideClob)
        return bdtFixedWideChar;
      if (t2 == bdtString || t2 == bdtWideString) return bdtWideString;
      return 0;
    case bdtLogical:
      // Logical yields to any text, integer or float on the right, but combines with no other type
      // except Logical.
      if (In(t2, bdtFixedChar, bdtExtended)) return t2;
      return t2 == bdtLogical ? bdtLogical : 0;
    case bdtCurrency:
      if (In(t2, bdtFixedChar, bdtWideString) || In(t2, bdtSingle, bdtExtended)) return t2;
      if (In(t2, bdtInt8, bdtUInt32) || t2 == bdtCurrency) return bdtCurrency;
      return 0;
    default:  // Blob, Bytes, VarBytes and unknown codes
      return 0;
  }
}

}  // namespace

// Only for comparisons, text against Date, Time or DateTime yields the date type on whichever side
// it sits. In arithmetic that pair resolves by the table, where text wins.
TQVXBaseDataType ResultBaseType(TQVXBaseDataType type1, TQVXBaseDataType type2, bool for_comparison) {
  if (for_comparison) {
    // Dates compare as dates against text, whichever side the text is on.
    if (IsStringBaseType(type1) && IsDateTimeBaseType(type2)) return type2;
    if (IsDateTimeBaseType(type1) && IsStringBaseType(type2)) return type1;
  }
  return static_cast<TQVXBaseDataType>(ArithmeticResult(type1, type2));
}

// The left field type is tested first, so two field types sharing the result's base resolve to the
// left one. When neither base matches, BaseTypeToFieldType supplies the field type, and it gives
// qftNone for bdtNone.
TQVXFieldType ResultFieldType(TQVXFieldType field_type1, TQVXFieldType field_type2, bool for_comparison) {
  const TQVXBaseDataType base1 = FieldTypeToBaseType(field_type1);
  const TQVXBaseDataType base2 = FieldTypeToBaseType(field_type2);
  const TQVXBaseDataType result = ResultBaseType(base1, base2, for_comparison);
  if (result == base1) return field_type1;
  if (result == base2) return field_type2;
  return BaseTypeToFieldType(result);
}

}  // namespace qvx

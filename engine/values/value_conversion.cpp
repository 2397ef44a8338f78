/*
 * Converts a value held in one base data type's binary layout into the layout of another type.
 * Convert first checks the pair against ConversionExists, then sends the value by source family to
 * FromText, FromNumber, FromDateOrTime or FromLogical. Each of these switches on the target and
 * builds a TQVXComputedValue through the shared result helpers. A parse, range or overflow failure
 * inside a conversion becomes cast error 30051, while a pair with no conversion stays 30052.
 * ConvertValue hands back the result's block or copies its bytes into a new buffer, and
 * ConvertValueInto copies a fixed-size result into caller memory.
 */
#include "engine/values/value_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// Native error code for a listed conversion whose value fails; Convert maps every failure other
// than 30052 to it.
constexpr int32_t kCannotConvert = 30051;
// Native error code for a pair with no conversion; Convert rethrows it unchanged, so it never
// turns into 30051.
constexpr int32_t kNoConversion = 30052;

// Marked noreturn so the default branches of the target switches need no return value after
// calling it.
[[noreturn]] void CastError(int32_t code, TQVXBaseDataType from, TQVXBaseDataType to) {
  throw EQVXException(code, "Cannot cast from '%s' to '%s'", {GetBaseTypeName(from), GetBaseTypeName(to)});
}

// Clob and WideClob count as text here, so FromText handles them, although they are not string
// base types.
bool IsTextSource(TQVXBaseDataType t) {
  return IsStringBaseType(t) || t == bdtClob || t == bdtWideClob;
}
bool IsWideTextSource(TQVXBaseDataType t) {
  return IsWideStringBaseType(t) || t == bdtWideClob;
}

// The conversions that exist; every other pair raises 30052.
bool ConversionExists(TQVXBaseDataType from, TQVXBaseDataType to) {
  if (!IsValidBaseType(from) || !IsValidBaseType(to)) return false;
  // Clob, WideClob, Bytes and VarBytes are never produced, whatever the source.
  if (to == bdtClob || to == bdtWideClob || to == bdtBytes || to == bdtVarBytes) return false;
  if (from == bdtBlob || from == bdtBytes || from == bdtVarBytes) return false;
  // This test must come before the Blob test below: text is the only source that may become a
  // Blob.
  if (IsTextSource(from)) return true;
  if (to == bdtBlob) return false;
  // Currency reaches every remaining target except dates and times.
  if (from == bdtCurrency) return !IsDateTimeBaseType(to);
  // Logical reaches neither dates and times nor Currency, so Logical to Currency raises 30052 here
  // rather than in FromLogical.
  if (from == bdtLogical) return !IsDateTimeBaseType(to) && to != bdtCurrency;
  return true;  // integers, floats, dates and times reach every remaining target
}

// ---- building results -------------------------------------------------------------------

TQVXComputedValue TextResult(const std::string& text, TQVXBaseDataType to) {
  // The engine's text is UTF-8; wide targets get it re-encoded as UTF-16, ANSI targets get the
  // bytes as they are.
  return IsWideStringBaseType(to) ? MakeWideTextBuffer(rtl::Utf8ToUtf16(text)) : MakeAnsiTextBuffer(text);
}

// Integers narrowed by keeping the low bits (the rule between integer types).
TQVXComputedValue IntegerLowBits(uint64_t bits, TQVXBaseDataType to) {
  switch (to) {
    // Example: bits 0x12C give 0x2C = 44 for an Int8 or UInt8 target; bits 0xFF give -1 for Int8
    // and 255 for UInt8.
    case bdtInt8:
      return Computed(static_cast<int8_t>(static_cast<uint8_t>(bits)));
    case bdtUInt8:
      return Computed(static_cast<uint8_t>(bits));
    case bdtInt16:
      return Computed(static_cast<int16_t>(static_cast<uint16_t>(bits)));
    case bdtUInt16:
      return Computed(static_cast<uint16_t>(bits));
    case bdtInt32:
      return Computed(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    case bdtUInt32:
      return Computed(static_cast<uint32_t>(bits));
    default:
      return Computed(static_cast<int64_t>(bits));
  }
}

// Integers from text or floats must fit the target: keeping the low bits would store a
// different number ("300" into a byte column is not 44).
TQVXComputedValue IntegerInRange(int64_t value, TQVXBaseDataType to) {
  // The default range is the whole of int64, so an Int64 target is never rejected here.
  int64_t low = INT64_MIN, high = INT64_MAX;
  switch (to) {
    case bdtInt8:
      low = INT8_MIN;
      high = INT8_MAX;
      break;
    case bdtInt16:
      low = INT16_MIN;
      high = INT16_MAX;
      break;
    case bdtInt32:
      low = INT32_MIN;
      high = INT32_MAX;
      break;
    case bdtUInt8:
      low = 0;
      high = UINT8_MAX;
      break;
    case bdtUInt16:
      low = 0;
      high = UINT16_MAX;
      break;
    case bdtUInt32:
      low = 0;
      high = UINT32_MAX;
      break;
    default:
      break;
  }
  // Example: "300" into UInt8 exceeds 255, and -1 into UInt32 is below 0; either raises
  // ERangeError, which Convert reports as 30051.
  if (value < low || value > high) throw rtl::ERangeError("Integer value out of range");
  // The value already fits, so keeping the low bits stores it exactly.
  return IntegerLowBits(static_cast<uint64_t>(value), to);
}

int64_t TruncToInt64(long double value) {
  // NaN and the infinities raise EInvalidOp, which Convert reports as 30051.
  if (!std::isfinite(value)) throw rtl::EInvalidOp("Invalid floating point operation");
  const long double t = std::trunc(value);
  // -2^63 is exact in every floating type; 2^63 is the first value past the range.
  constexpr long double kLimit = 9223372036854775808.0L;
  if (t < -kLimit || t >= kLimit) throw rtl::ERangeError("Floating point value out of integer range");
  // Here t lies in [-2^63, 2^63), so the cast is defined and drops nothing.
  return static_cast<int64_t>(t);
}

int32_t TruncToInt32(long double value) {
  // Example: 3e9 passes the int64 check but fails the int32 one.
  const int64_t t = TruncToInt64(value);
  if (t < INT32_MIN || t > INT32_MAX) throw rtl::ERangeError("Floating point value out of integer range");
  return static_cast<int32_t>(t);
}

// A float rounded to a narrower float; a finite value beyond the target's range fails.
template <class T>
T NarrowFloat(long double value) {
  const T result = static_cast<T>(value);
  // Only a finite source that rounds to infinity fails, e.g. 1e300 into float; an infinite or NaN
  // source passes through unchanged.
  if (std::isinf(result) && std::isfinite(value)) throw rtl::EOverflow("Floating point overflow");
  return result;
}

TQVXComputedValue FloatResult(long double value, TQVXBaseDataType to) {
  switch (to) {
    case bdtSingle:
      return Computed(NarrowFloat<float>(value));
    case bdtDouble:
    // A Currency target from a float is stored as a double, without rounding it to currency
    // places.
    case bdtCurrency:
      return Computed(NarrowFloat<double>(value));
    default:
      return ComputedExtended(value);
  }
}

TQVXComputedValue LogicalResult(bool value) {
  // A Logical is stored as int16 with true as -1 (all bits set) and false as 0.
  return Computed(static_cast<int16_t>(value ? -1 : 0));
}

TQVXComputedValue DateTimeResult(int32_t day_number, int32_t milliseconds) {
  return Computed(TQVXDateTimeRec{day_number, milliseconds});
}

double RoundToCurrency(double value) {
  // Passing the double through rtl::Currency gives it the currency's precision; a value outside
  // the currency range raises EOverflow.
  rtl::Currency c;
  if (!rtl::TryDoubleToCurrency(value, c)) throw rtl::EOverflow("Floating point value out of currency range");
  return c.ToDouble();
}

// ---- text sources -----------------------------------------------------------------------

TQVXComputedValue FromText(const void* source, int32_t source_size, TQVXBaseDataType from,
                           TQVXBaseDataType to) {
  // Clob and WideClob values carry no terminator: their size bounds them. The other texts end at
  // their zero, and a known size only guards against a missing one.
  const bool wide = IsWideTextSource(from);
  // A wide source is decoded once; the parsers work on its UTF-8 copy, and wide targets reuse the
  // UTF-16 text without a round trip.
  std::u16string wide_text;
  std::string text;
  if (wide) {
    wide_text = WideTextOf(source, source_size);
    text = rtl::Utf16ToUtf8(wide_text);
  } else {
    text = std::string(AnsiTextOf(source, source_size));
  }
  // Only sources that IsAnsiStringBaseType accepts try the engine's literal parsers first; all
  // others go straight to the locale-dependent rtl parsers.
  const bool literal_parsers = IsAnsiStringBaseType(from);
  const bool is_clob = from == bdtClob || from == bdtWideClob;

  switch (to) {
    case bdtFixedChar:
    case bdtString:
      // A sized Clob is taken whole, zero bytes included: its size, not a terminator, ends it.
      if (from == bdtClob && source_size > 0) {
        return MakeAnsiTextBuffer(
            std::string_view(static_cast<const char*>(source), static_cast<size_t>(source_size)));
      }
      return MakeAnsiTextBuffer(text);
    case bdtFixedWideChar:
    case bdtWideString:
      return wide ? MakeWideTextBuffer(wide_text) : MakeWideTextBuffer(rtl::Utf8ToUtf16(text));
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
      // The parsed integer must fit the target, so "300" into UInt8 fails rather than wrapping.
      return IntegerInRange(rtl::StrToInt(text), to);
    case bdtInt64:
      return Computed(is_clob ? static_cast<int64_t>(rtl::StrToInt(text)) : rtl::StrToInt64(text));
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
      // StrToFloat reads '.' as well as the locale's separator, so the engine's own float text
      // reads back in every locale.
      return FloatResult(rtl::StrToFloat(text), to);
    case bdtDate: {
      TDateTime value;
      // A timestamp literal is tried before a date literal; when both fail, StrToDate decides, and
      // its failure on bad text becomes 30051.
      if (!literal_parsers || (!ParseTimestampLiteral(text, value) && !ParseDateLiteral(text, value))) {
        value = rtl::StrToDate(text);
      }
      return Computed(DateTimeToDateNumber(value));
    }
    case bdtTime: {
      TDateTime value;
      // Without a matching time literal, StrToTime decides.
      if (!literal_parsers || !ParseTimeLiteral(text, value)) value = rtl::StrToTime(text);
      return Computed(DateTimeToTimeMs(value));
    }
    case bdtDateTime: {
      TDateTime value;
      if (!literal_parsers || (!ParseTimestampLiteral(text, value) && !ParseDateLiteral(text, value))) {
        value = rtl::StrToDateTime(text);
      }
      return Computed(DateTimeToDateTimeRec(value));
    }
    case bdtBlob:
      // A Blob from text keeps the source's width: wide text is stored as UTF-16, other text as
      // single bytes.
      return wide ? MakeWideTextBuffer(wide_text) : MakeAnsiTextBuffer(text);
    case bdtLogical: {
      // The comparison ignores case, so "true", "TRUE" and "1" give true; any other text, empty
      // text included, gives false and never an error.
      const std::string upper = rtl::AnsiUpperCase(text);
      return LogicalResult(upper == "1" || upper == "TRUE");
    }
    case bdtCurrency:
      // The text is parsed as currency, then stored as its double.
      return Computed(rtl::StrToCurr(text).ToDouble());
    default:
      CastError(kNoConversion, from, to);
  }
}

// ---- number sources ---------------------------------------------------------------------

struct Number {
  // kind says which field holds the value: signed_value for kSigned, unsigned_value for kUnsigned,
  // float_value for both kFloat and kCurrency.
  enum Kind { kSigned, kUnsigned, kFloat, kCurrency } kind;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  long double float_value = 0;

  long double AsFloat() const {
    switch (kind) {
      case kSigned:
        return static_cast<long double>(signed_value);
      case kUnsigned:
        return static_cast<long double>(unsigned_value);
      default:
        return float_value;
    }
  }
  bool IsInteger() const { return kind == kSigned || kind == kUnsigned; }
  // A signed value gives its two's-complement bits, so Int32 -1 into UInt8 becomes 255 through
  // IntegerLowBits.
  uint64_t Bits() const { return kind == kSigned ? static_cast<uint64_t>(signed_value) : unsigned_value; }
};

Number ReadNumber(const void* p, TQVXBaseDataType type) {
  // The number starts as signed; every type not listed, which is how Currency arrives, is read as
  // a double.
  Number n{Number::kSigned};
  switch (type) {
    case bdtInt8:
      n.signed_value = LoadValue<int8_t>(p);
      break;
    case bdtInt16:
      n.signed_value = LoadValue<int16_t>(p);
      break;
    case bdtInt32:
      n.signed_value = LoadValue<int32_t>(p);
      break;
    case bdtInt64:
      n.signed_value = LoadValue<int64_t>(p);
      break;
    case bdtUInt8:
      n.kind = Number::kUnsigned;
      n.unsigned_value = LoadValue<uint8_t>(p);
      break;
    case bdtUInt16:
      n.kind = Number::kUnsigned;
      n.unsigned_value = LoadValue<uint16_t>(p);
      break;
    case bdtUInt32:
      n.kind = Number::kUnsigned;
      n.unsigned_value = LoadValue<uint32_t>(p);
      break;
    case bdtSingle:
      n.kind = Number::kFloat;
      n.float_value = LoadValue<float>(p);
      break;
    case bdtDouble:
      n.kind = Number::kFloat;
      n.float_value = LoadValue<double>(p);
      break;
    case bdtExtended:
      n.kind = Number::kFloat;
      n.float_value = LoadExtended(p);
      break;
    default:
      n.kind = Number::kCurrency;
      n.float_value = LoadValue<double>(p);
      break;
  }
  return n;
}

std::string NumberText(const Number& n) {
  switch (n.kind) {
    case Number::kSigned:
      return rtl::IntToStr(n.signed_value);
    case Number::kUnsigned:
      return rtl::UIntToStr(n.unsigned_value);
    case Number::kFloat:
      return rtl::ExtendedToStr(n.float_value);
    default: {
      rtl::Currency c;
      // Currency text goes through rtl::Currency so it is formatted with currency places; an
      // out-of-range double raises EOverflow.
      if (!rtl::TryDoubleToCurrency(static_cast<double>(n.float_value), c)) {
        throw rtl::EOverflow("Floating point value out of currency range");
      }
      return rtl::CurrToStr(c);
    }
  }
}

TQVXComputedValue FromNumber(const void* source, TQVXBaseDataType from, TQVXBaseDataType to) {
  const Number n = ReadNumber(source, from);
  // A same-type conversion copies the source bytes unchanged, so a Double NaN stays NaN.
  if (from == to) return ComputedBytes(source, BaseTypeSize(from, 0));
  switch (to) {
    case bdtFixedChar:
    case bdtString:
    case bdtFixedWideChar:
    case bdtWideString:
      return TextResult(NumberText(n), to);
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtInt64:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
      // Integers wrap to the low bits without a range check, but floats are truncated toward zero
      // and must fit. Int 300 into UInt8 gives 44, float 300.0 fails, and -2.9 gives -2.
      if (n.IsInteger()) return IntegerLowBits(n.Bits(), to);
      return IntegerInRange(TruncToInt64(n.float_value), to);
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
    case bdtCurrency:
      return FloatResult(n.AsFloat(), to);
    case bdtDate:
      // An integer's low 32 bits become the day number; a float is truncated to whole days, e.g.
      // 45000.75 gives day 45000.
      if (n.IsInteger()) return Computed(static_cast<int32_t>(static_cast<uint32_t>(n.Bits())));
      return Computed(TruncToInt32(n.float_value));
    case bdtTime:
      if (n.IsInteger()) return Computed(static_cast<int32_t>(static_cast<uint32_t>(n.Bits())));
      // The remainder keeps the sign of the value, as the integer mod does.
      return Computed(static_cast<int32_t>(std::fmod(static_cast<long double>(TruncToInt64(n.float_value)),
                                                     static_cast<long double>(kMillisecondsPerDay))));
    case bdtDateTime: {
      // An integer is a day at midnight. A float splits into whole days and the truncated
      // milliseconds of its fraction: 2.5 gives day 2 and half a day, while -2.5 gives day -2 and
      // minus half a day.
      if (n.IsInteger()) return DateTimeResult(static_cast<int32_t>(static_cast<uint32_t>(n.Bits())), 0);
      const int32_t day = TruncToInt32(n.float_value);
      const long double fraction = n.float_value - std::trunc(n.float_value);
      return DateTimeResult(day, static_cast<int32_t>(std::trunc(fraction * kMillisecondsPerDay)));
    }
    case bdtLogical:
      // Any nonzero value is true; a NaN also compares unequal to 0 and gives true.
      return LogicalResult(n.IsInteger() ? n.Bits() != 0 : n.float_value != 0);
    default:
      CastError(kNoConversion, from, to);
  }
}

// ---- date, time and logical sources -------------------------------------------------------

TQVXComputedValue FromDateOrTime(const void* source, TQVXBaseDataType from, TQVXBaseDataType to) {
  // Only the fields of the source type are loaded, so a Time source keeps EmptyDateNumber as its
  // day and a Date source keeps 0 ms.
  TQVXDateTimeRec rec{EmptyDateNumber, 0};
  if (from == bdtDate) rec.DayNumber = LoadValue<int32_t>(source);
  if (from == bdtTime) rec.Milliseconds = LoadValue<int32_t>(source);
  if (from == bdtDateTime) rec = LoadValue<TQVXDateTimeRec>(source);
  if (from == to) return ComputedBytes(source, BaseTypeSize(from, 0));

  // The single number that stands for the value in integer and float targets.
  const int32_t number = from == bdtTime ? rec.Milliseconds : rec.DayNumber;
  // An empty date counts as day 0 in the real value, so a DateTime with no date and a quarter day
  // of milliseconds gives 0.25.
  const int32_t day_part = rec.DayNumber == EmptyDateNumber ? 0 : rec.DayNumber;
  const long double real = from == bdtDateTime
                               ? day_part + static_cast<long double>(rec.Milliseconds) / kMillisecondsPerDay
                               : static_cast<long double>(number);

  switch (to) {
    case bdtFixedChar:
    case bdtString:
    case bdtFixedWideChar:
    case bdtWideString: {
      std::string text;
      if (from == bdtDate) {
        // An empty date gives empty text.
        if (rec.DayNumber != EmptyDateNumber) text = rtl::DateToStr(DateNumberToDateTime(rec.DayNumber));
      } else if (from == bdtTime) {
        // Midnight has its text too, so that it survives a round trip through text.
        text = rtl::TimeToStr(TimeMsToDateTime(rec.Milliseconds));
      } else if (rec.DayNumber != EmptyDateNumber || rec.Milliseconds != 0) {
        // A DateTime with an empty date and zero milliseconds gives empty text; any other DateTime
        // is formatted.
        text = rtl::DateTimeToStr(DateTimeRecToDateTime(rec));
      }
      return TextResult(text, to);
    }
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtInt64:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
      // The single number is sign-extended and then narrowed to the target, so a DateTime's time
      // part is dropped.
      return IntegerLowBits(static_cast<uint64_t>(static_cast<int64_t>(number)), to);
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
      return FloatResult(real, to);
    case bdtCurrency:
      // A DateTime's day fraction is rounded to currency places; a Date or Time number is stored
      // exactly.
      return Computed(from == bdtDateTime ? RoundToCurrency(static_cast<double>(real))
                                          : static_cast<double>(number));
    case bdtDate:
      return Computed(number);
    case bdtTime:
      return Computed(from == bdtDate ? rec.DayNumber % kMillisecondsPerDay : rec.Milliseconds);
    case bdtDateTime:
      // A Date source gives its day at 0 ms; a Time source gives EmptyDateNumber with its
      // milliseconds.
      return DateTimeResult(rec.DayNumber, rec.Milliseconds);
    case bdtLogical:
      // A Time source at midnight has EmptyDateNumber and 0 ms, so it gives false.
      return LogicalResult(rec.DayNumber != EmptyDateNumber || rec.Milliseconds != 0);
    default:
      CastError(kNoConversion, from, to);
  }
}

TQVXComputedValue FromLogical(const void* source, TQVXBaseDataType to) {
  // Any nonzero raw value is true, so other targets see 1 or 0 even though stored true is -1;
  // Logical to Logical copies raw unchanged.
  const int16_t raw = LoadValue<int16_t>(source);
  const bool value = raw != 0;
  switch (to) {
    case bdtFixedChar:
    case bdtString:
    case bdtFixedWideChar:
    case bdtWideString:
      return TextResult(value ? "True" : "False", to);
    case bdtInt8:
    case bdtInt16:
    case bdtInt32:
    case bdtInt64:
    case bdtUInt8:
    case bdtUInt16:
    case bdtUInt32:
      // True becomes 1 here, not the stored -1.
      return IntegerLowBits(value ? 1 : 0, to);
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
      return FloatResult(value ? 1.0L : 0.0L, to);
    case bdtLogical:
      return Computed(raw);
    default:
      CastError(kNoConversion, bdtLogical, to);
  }
}

// Runs a conversion, turning every failure into the engine's cast errors.
TQVXComputedValue Convert(const void* source, int32_t source_size, TQVXBaseDataType source_type,
                          TQVXBaseDataType dest_type) {
  // This check sits outside the try, so a missing conversion escapes as 30052 before any value is
  // read.
  if (!ConversionExists(source_type, dest_type)) CastError(kNoConversion, source_type, dest_type);
  try {
    if (IsTextSource(source_type)) return FromText(source, source_size, source_type, dest_type);
    if (IsNumericBaseType(source_type)) return FromNumber(source, source_type, dest_type);
    if (IsDateTimeBaseType(source_type)) return FromDateOrTime(source, source_type, dest_type);
    return FromLogical(source, dest_type);
  } catch (const EQVXException& error) {
    // A 30052 raised by a switch default is rethrown as is; every other engine error becomes
    // 30051.
    if (error.NativeError() == kNoConversion) throw;
    CastError(kCannotConvert, source_type, dest_type);
  } catch (...) {  // any other failure of a conversion is the cast error
    CastError(kCannotConvert, source_type, dest_type);
  }
}

}  // namespace

TQVXValueBuffer ConvertValue(const void* source, int32_t source_size, TQVXBaseDataType source_type,
                             TQVXBaseDataType dest_type) {
  TQVXComputedValue result = Convert(source, source_size, source_type, dest_type);
  // Text and other block-backed results hand over their block; fixed-size results are copied into
  // a new buffer.
  if (result.block) return std::move(result.block);
  return MakeBytesBuffer(result.bytes, result.size);
}

int32_t ConvertValueInto(const void* source, int32_t source_size, TQVXBaseDataType source_type,
                         TQVXBaseDataType dest_type, uint8_t* dest) {
  // The target is checked before converting, so a text target raises 30052 even when the source
  // would fail to convert.
  if (!IsFixedSizeBaseType(dest_type)) CastError(kNoConversion, source_type, dest_type);
  const TQVXComputedValue result = Convert(source, source_size, source_type, dest_type);
  // dest must have room for result.size bytes; the copy takes them from result.Data().
  std::memcpy(dest, result.Data(), static_cast<size_t>(result.size));
  return result.size;
}

}  // namespace qvx

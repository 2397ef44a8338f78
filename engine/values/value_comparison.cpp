/*
 * Orders two raw values given as buffers, type codes and null flags, returning one of six results
 * that include the null cases. Nulls are settled first, then a missing buffer is refused. Values
 * of one type are compared in place by CompareSameType. Any pair of numeric or logical values is
 * compared by exact value with no conversion. Other mixed pairs are converted to the comparison
 * type from ResultBaseType into local buffers. CompareValues passes size -1 so texts run to their
 * terminator, and CompareValuesSign reduces the result with SignOf.
 */
#include "engine/values/value_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/qvx_exception.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_conversion.h"
#include "engine/values/wide_string.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// Maps any sign-style int to a result, e.g. -7 from a collator gives crLess.
TQVXCompareResult FromSign(int sign) {
  return sign < 0 ? crLess : sign > 0 ? crGreater : crEqual;
}

// Only operator< is used, in both directions: equal means neither value is less than the other.
template <class T>
TQVXCompareResult CompareScalars(const void* a, const void* b) {
  const T x = LoadValue<T>(a);
  const T y = LoadValue<T>(b);
  return x < y ? crLess : y < x ? crGreater : crEqual;
}

// NaN sorts after every number and equals itself: one place in the order for all NaNs.
template <class T>
TQVXCompareResult CompareFloats(T x, T y) {
  const bool x_nan = std::isnan(x);
  const bool y_nan = std::isnan(y);
  // With both NaN the result is crEqual; NaN against 1e308 gives crGreater. Non-NaN values reach
  // the plain comparison below, so -0.0 and 0.0 are equal.
  if (x_nan || y_nan) return x_nan == y_nan ? crEqual : x_nan ? crGreater : crLess;
  return x < y ? crLess : y < x ? crGreater : crEqual;
}

// length counts bytes; Utf8TruncatedLength pulls the cut back to a character boundary, e.g. "aéx"
// with length 2 keeps only "a", since 'é' is two bytes.
std::string_view LimitedAnsi(const void* p, int32_t size, int32_t length) {
  std::string_view text = AnsiTextOf(p, size);
  if (length >= 0 && static_cast<size_t>(length) < text.size()) {
    text = text.substr(0, rtl::Utf8TruncatedLength(text, static_cast<size_t>(length)));
  }
  return text;
}

// length counts UTF-16 code units, e.g. u"a\U0001F600" with length 2 would end on a high
// surrogate, so n drops to 1.
size_t LimitedWideLength(const void* p, int32_t size, int32_t length) {
  size_t n = WideTextLength(p, size);
  if (length >= 0 && static_cast<size_t>(length) < n) {
    n = static_cast<size_t>(length);
    if (n > 0) {
      // A cut between the halves of a surrogate pair drops the high half too.
      char16_t last;
      // memcpy rather than a char16_t read, since the text may sit unaligned in a record buffer.
      std::memcpy(&last, static_cast<const uint8_t*>(p) + 2 * (n - 1), 2);
      if (last >= 0xD800 && last <= 0xDBFF) --n;
    }
  }
  return n;
}

int CompareWide(const void* a, int32_t a_size, const void* b, int32_t b_size, int32_t length,
                bool ignore_case) {
  const size_t na = LimitedWideLength(a, a_size, length);
  const size_t nb = LimitedWideLength(b, b_size, length);
  // string views over char16_t need properly aligned pointers, so the in-place path is taken only
  // when both texts are aligned.
  const auto aligned = [](const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(char16_t) == 0; };
  if (aligned(a) && aligned(b)) {
    return WideCompareString(std::u16string_view(static_cast<const char16_t*>(a), na),
                             std::u16string_view(static_cast<const char16_t*>(b), nb), ignore_case);
  }
  // Texts inside record buffers may be unaligned: compare copies.
  std::u16string x(na, u'\0'), y(nb, u'\0');
  // na and nb are counts of code units, hence two bytes each.
  std::memcpy(x.data(), a, na * 2);
  std::memcpy(y.data(), b, nb * 2);
  return WideCompareString(x, y, ignore_case);
}

// A byte string extends over its size when that is known, else up to its first zero byte (the
// terminated form of callers that pass no size); length >= 0 limits it further.
std::string_view ByteStringOf(const void* p, int32_t size, int32_t length) {
  const char* bytes = static_cast<const char*>(p);
  // The size-less form uses the terminated constructor, which stops at the first zero byte.
  std::string_view view =
      size >= 0 ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view(bytes);
  if (length >= 0 && static_cast<size_t>(length) < view.size())
    view = view.substr(0, static_cast<size_t>(length));
  return view;
}

// Byte strings order by their bytes as unsigned values, a prefix before the longer string: the
// collator would call different bytes equal and stop at a zero byte.
int CompareByteStrings(std::string_view a, std::string_view b) {
  // memcmp compares bytes as unsigned char, so 0x80 orders after 0x7f. With a common prefix the
  // shorter string comes first, e.g. "a" before "ab".
  const int sign = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (sign != 0) return sign;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A number of any numeric type or a logical value (1 or 0), held without loss: integer types
// all fit an int64, and long double (x87 extended, 64-bit mantissa) holds every int64, float,
// double and extended value exactly. So two numbers of different types compare by their exact
// values whatever the promotion rule of arithmetic would make of them.
struct TExactNumber {
  // Only the field chosen by IsInteger holds the value; the other is 0.
  bool IsInteger;
  int64_t Integer;
  long double Real;
};

constexpr bool IsExactlyComparable(TQVXBaseDataType type) {
  return IsNumericBaseType(type) || type == bdtLogical;
}

// Callers pass only types for which IsExactlyComparable holds; any type not listed reaches the
// default and is read as extended. A logical is 1 for any nonzero int16, e.g. Bool(5) gives 1;
// Currency is read from the same double storage as Double.
TExactNumber LoadExactNumber(const void* p, TQVXBaseDataType type) {
  switch (type) {
    case bdtInt8:
      return {true, LoadValue<int8_t>(p), 0};
    case bdtInt16:
      return {true, LoadValue<int16_t>(p), 0};
    case bdtInt32:
      return {true, LoadValue<int32_t>(p), 0};
    case bdtInt64:
      return {true, LoadValue<int64_t>(p), 0};
    case bdtUInt8:
      return {true, LoadValue<uint8_t>(p), 0};
    case bdtUInt16:
      return {true, LoadValue<uint16_t>(p), 0};
    case bdtUInt32:
      return {true, LoadValue<uint32_t>(p), 0};
    case bdtLogical:
      return {true, LoadValue<int16_t>(p) != 0 ? 1 : 0, 0};
    case bdtSingle:
      return {false, 0, LoadValue<float>(p)};
    case bdtDouble:
    case bdtCurrency:
      return {false, 0, LoadValue<double>(p)};
    default:  // bdtExtended
      return {false, 0, LoadExtended(p)};
  }
}

TQVXCompareResult CompareExactNumbers(const void* a, TQVXBaseDataType type1, const void* b,
                                      TQVXBaseDataType type2) {
  const TExactNumber x = LoadExactNumber(a, type1);
  const TExactNumber y = LoadExactNumber(b, type2);
  // Two integer types compare in int64, e.g. UInt32 4294967295 against Int8 -1 gives crGreater,
  // and Int16 -1 against UInt16 65535 gives crLess.
  if (x.IsInteger && y.IsInteger) {
    return x.Integer < y.Integer ? crLess : x.Integer > y.Integer ? crGreater : crEqual;
  }
  // A mixed integer and float pair meets in long double, e.g. Int64 2^53 + 1 against Double 2^53
  // gives crGreater instead of rounding to equal.
  const long double rx = x.IsInteger ? static_cast<long double>(x.Integer) : x.Real;
  const long double ry = y.IsInteger ? static_cast<long double>(y.Integer) : y.Real;
  return CompareFloats(rx, ry);
}

// Sizes of -1 leave texts to run to their zero; known sizes bound them.
TQVXCompareResult CompareSameType(const void* a, int32_t a_size, const void* b, int32_t b_size,
                                  TQVXBaseDataType type, int32_t length, bool ignore_case) {
  // Clob, WideClob, Blob and VarBytes have no case here: Blob and VarBytes pairs reach the
  // default, and Clob pairs are kept away by the caller.
  switch (type) {
    case bdtBytes:
      return FromSign(CompareByteStrings(ByteStringOf(a, a_size, length), ByteStringOf(b, b_size, length)));
    case bdtFixedChar:
    case bdtString:
      return FromSign(
          rtl::AnsiCompare(LimitedAnsi(a, a_size, length), LimitedAnsi(b, b_size, length), ignore_case));
    case bdtFixedWideChar:
    case bdtWideString:
      return FromSign(CompareWide(a, a_size, b, b_size, length, ignore_case));
    case bdtInt8:
      return CompareScalars<int8_t>(a, b);
    case bdtInt16:
      return CompareScalars<int16_t>(a, b);
    case bdtInt32:
    // Date, Time and Int32 share a 32-bit signed layout, so they order as plain integers.
    case bdtDate:
    case bdtTime:
      return CompareScalars<int32_t>(a, b);
    case bdtInt64:
      return CompareScalars<int64_t>(a, b);
    case bdtUInt8:
      return CompareScalars<uint8_t>(a, b);
    case bdtUInt16:
      return CompareScalars<uint16_t>(a, b);
    case bdtUInt32:
      return CompareScalars<uint32_t>(a, b);
    case bdtDateTime: {
      const auto x = LoadValue<TQVXDateTimeRec>(a);
      const auto y = LoadValue<TQVXDateTimeRec>(b);
      // The day number decides first, so DT(11, 0) is after DT(10, 86399999).
      if (x.DayNumber != y.DayNumber) return x.DayNumber < y.DayNumber ? crLess : crGreater;
      return x.Milliseconds < y.Milliseconds ? crLess : x.Milliseconds > y.Milliseconds ? crGreater : crEqual;
    }
    case bdtSingle:
      return CompareFloats(LoadValue<float>(a), LoadValue<float>(b));
    case bdtDouble:
    case bdtCurrency:
      return CompareFloats(LoadValue<double>(a), LoadValue<double>(b));
    case bdtExtended:
      return CompareFloats(LoadExtended(a), LoadExtended(b));
    case bdtLogical: {
      const bool x = LoadValue<int16_t>(a) != 0;
      const bool y = LoadValue<int16_t>(b) != 0;
      // Any nonzero value is true, and true orders after false.
      return x == y ? crEqual : x ? crGreater : crLess;
    }
    default:
      throw EQVXException(30047, "Unknown DataType: '%s'", {GetBaseTypeName(type)});
  }
}

}  // namespace

TQVXCompareResult CompareSizedValues(const void* buffer1, int32_t size1, const void* buffer2, int32_t size2,
                                     TQVXBaseDataType type1, TQVXBaseDataType type2, bool is_null1,
                                     bool is_null2, int32_t length, bool ignore_case) {
  // Null flags win before buffers or types are looked at, so a null Blob against an Int32 still
  // gives crFirstNull.
  if (is_null1 && is_null2) return crBothNull;
  if (is_null1) return crFirstNull;
  if (is_null2) return crSecondNull;
  if (!buffer1 || !buffer2) throw EQVXException(30140, "Value is Null");

  // Clob and WideClob pairs skip this path and go through ResultBaseType and ConvertValue below,
  // since CompareSameType has no case for them.
  if (type1 == type2 && type1 != bdtClob && type1 != bdtWideClob) {
    return CompareSameType(buffer1, size1, buffer2, size2, type1, length, ignore_case);
  }
  // The true asks for the comparison rule. The bdtNone check comes before the exact-number path,
  // so Logical against Currency is refused with 30044 although both are exactly comparable.
  const TQVXBaseDataType common = ResultBaseType(type1, type2, true);
  if (common == bdtNone) {
    throw EQVXException(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                        {GetBaseTypeName(type1), GetBaseTypeName(type2)});
  }
  // This path loads both values straight from the buffers, so mixed numeric comparisons allocate
  // nothing.
  if (IsExactlyComparable(type1) && IsExactlyComparable(type2)) {
    return CompareExactNumbers(buffer1, type1, buffer2, type2);
  }
  // The converted buffers must outlive the final comparison, since buffer1 and buffer2 may be
  // repointed into them.
  TQVXValueBuffer converted1, converted2;
  if (type1 != common) {
    converted1 = ConvertValue(buffer1, size1, type1, common);
    buffer1 = converted1.Data();
    size1 = converted1.Size();
  }
  if (type2 != common) {
    converted2 = ConvertValue(buffer2, size2, type2, common);
    buffer2 = converted2.Data();
    size2 = converted2.Size();
  }
  return CompareSameType(buffer1, size1, buffer2, size2, common, length, ignore_case);
}

TQVXCompareResult CompareValues(const void* buffer1, const void* buffer2, TQVXBaseDataType type1,
                                TQVXBaseDataType type2, bool is_null1, bool is_null2, int32_t length,
                                bool ignore_case) {
  // Sizes of -1 leave texts and bytes to run to their terminator.
  return CompareSizedValues(buffer1, -1, buffer2, -1, type1, type2, is_null1, is_null2, length, ignore_case);
}

int32_t CompareValuesSign(const void* buffer1, const void* buffer2, TQVXBaseDataType type1,
                          TQVXBaseDataType type2, bool is_null1, bool is_null2, int32_t length,
                          bool ignore_case) {
  return SignOf(CompareValues(buffer1, buffer2, type1, type2, is_null1, is_null2, length, ignore_case));
}

}  // namespace qvx

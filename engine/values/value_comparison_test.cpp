#include "engine/values/value_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/value_test_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx {
namespace {

using namespace qvx::test;

int Compare(const Raw& a, const Raw& b, int32_t length = -1, bool ignore_case = false) {
  try {
    return CompareValues(a.bytes.data(), b.bytes.data(), a.type, b.type, false, false, length, ignore_case);
  } catch (const EQVXException& e) {
    return -e.NativeError();
  }
}

class ValueComparison : public ::testing::Test {
 protected:
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

TEST_F(ValueComparison, NullCodesAndSigns) {
  const Raw one = I32(1);
  const Raw two = I32(2);
  const void* a = one.bytes.data();
  const void* b = two.bytes.data();
  EXPECT_EQ(CompareValues(a, b, bdtInt32, bdtInt32, true, true, -1, false), crBothNull);
  EXPECT_EQ(CompareValues(a, b, bdtInt32, bdtInt32, true, false, -1, false), crFirstNull);
  EXPECT_EQ(CompareValues(a, b, bdtInt32, bdtInt32, false, true, -1, false), crSecondNull);
  // Nulls are settled before anything else: even incompatible types or missing buffers.
  EXPECT_EQ(CompareValues(nullptr, nullptr, bdtBlob, bdtInt32, true, false, -1, false), crFirstNull);
  EXPECT_EQ(CompareValues(a, b, bdtInt32, bdtInt32, false, false, -1, false), crLess);
  EXPECT_EQ(CompareValues(b, a, bdtInt32, bdtInt32, false, false, -1, false), crGreater);

  struct Case {
    bool null1, null2;
    const void* first;
    int32_t sign;
  };
  for (const Case& c : {Case{true, true, a, 0}, Case{true, false, a, -1}, Case{false, true, a, 1},
                        Case{false, false, a, -1}, Case{false, false, b, 0}}) {
    EXPECT_EQ(CompareValuesSign(c.first, b, bdtInt32, bdtInt32, c.null1, c.null2, -1, false), c.sign);
  }
  try {
    CompareValues(nullptr, b, bdtInt32, bdtInt32, false, false, -1, false);
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.NativeError(), 30140);
    EXPECT_EQ(e.Message(), "Value is Null - Native error: 30140");
  }
}

TEST_F(ValueComparison, SameTypeOrders) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Raw a, b;
    int expected;
  };
  const Case cases[] = {
      {I8(-1), I8(1), crLess},
      {U8(255), U8(1), crGreater},
      {I16(-300), I16(-300), crEqual},
      {U16(65535), U16(0), crGreater},
      {U32(4294967295u), U32(1), crGreater},  // unsigned
      {I64(INT64_MIN), I64(INT64_MAX), crLess},
      {Date(EmptyDateNumber), Date(1), crLess},
      {Time(5), Time(4), crGreater},
      {DT(10, 5), DT(10, 6), crLess},
      {DT(11, 0), DT(10, 86399999), crGreater},
      {F32(1.5f), F32(-1.5f), crGreater},
      {F64(0.0), F64(-0.0), crEqual},
      {Ext(1.0L + 1e-18L), Ext(1.0L), crGreater},  // compared in extended precision
      {Curr(2.5), Curr(2.5), crEqual},
      {Bool(0), Bool(-1), crLess},
      {Bool(5), Bool(-1), crEqual},  // any nonzero is true
      // NaN: after every number, equal to itself
      {F64(nan), F64(nan), crEqual},
      {F64(nan), F64(1e308), crGreater},
      {F64(-1e308), F64(nan), crLess},
      {F32(std::nanf("")), F32(INFINITY), crGreater},
      {Ext(NAN), Ext(-INFINITY), crGreater},
      // texts through the collator
      {Ansi("abc"), Ansi("abd"), crLess},
      {Ansi("a"), Ansi("B"), crLess},  // alphabetical, not byte order
      {Ansi("a"), Ansi("A"), crLess},  // case matters (lower first)
      {Ansi("\u00e9"), Ansi("f"), crLess},
      {Ansi("", bdtFixedChar), Ansi("a", bdtFixedChar), crLess},
      {Wide(u"abc"), Wide(u"ABC"), crLess},
      {Wide(u"b", bdtFixedWideChar), Wide(u"a", bdtFixedWideChar), crGreater},
      {Bytes(bdtBytes, "ab"), Bytes(bdtBytes, "ab"), crEqual},
      // errors
      {Bytes(bdtVarBytes, "a"), Bytes(bdtVarBytes, "a"), -30047},
      {Bytes(bdtBlob, "a"), Bytes(bdtBlob, "a"), -30047},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << GetBaseTypeName(c.a.type) << " case " << (&c - cases);
  }
}

TEST_F(ValueComparison, FloatOrderIsAStrictWeakOrderWithNaN) {
  std::vector<double> values = {3, NAN, -1, INFINITY, NAN, 0, -INFINITY, 2};
  std::sort(values.begin(), values.end(), [](double x, double y) {
    return CompareValues(&x, &y, bdtDouble, bdtDouble, false, false, -1, false) == crLess;
  });
  EXPECT_EQ(values[0], -INFINITY);
  EXPECT_EQ(values[5], INFINITY);
  EXPECT_TRUE(std::isnan(values[6]) && std::isnan(values[7]));
}

TEST_F(ValueComparison, MixedTypesArePromoted) {
  struct Case {
    Raw a, b;
    int expected;
  };
  const Case cases[] = {
      {I32(10), Ansi("9"), crLess},  // promoted to text: "10" before "9"
      {I32(10), I64(9), crGreater},
      {U32(4294967295u), I8(-1), crGreater},  // both as Int64
      {I16(-1), U16(65535), crEqual},         // as UInt16: -1 keeps its low bits
      {F64(1.5), I32(1), crGreater},
      {Curr(1.5), F64(1.5), crEqual},
      // a date against text parses the text, literal forms first, whatever the locale
      {Ansi("2005-03-01"), Date(732006), crEqual},
      {Date(732007), Ansi("2005-03-01"), crGreater},
      {Ansi("3/2/2005"), Date(732006), crGreater},
      {Ansi("2005-03-01 00:00:01"), DT(732006, 0), crGreater},
      {Ansi("not a date"), Date(732006), -30051},
      {Date(732006), Time(0), crGreater},  // both as DateTime
      // Clob pairs compare as fixed texts, up to their first zero
      {Ansi("abc", bdtClob), Ansi("abd", bdtClob), crLess},
      {Ansi("abc", bdtClob), Ansi("abc"), crEqual},
      {Wide(u"x", bdtWideClob), Wide(u"x", bdtWideClob), crEqual},
      // incompatible
      {I32(1), Bytes(bdtBlob, "a"), -30044},
      {Bool(-1), Date(1), -30044},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << "case " << (&c - cases);
  }
  try {
    const Raw a = I32(1), b = Bytes(bdtVarBytes, "a");
    CompareValues(a.bytes.data(), b.bytes.data(), a.type, b.type, false, false, -1, false);
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(),
              "Cannot compare Incompatible DataTypes: 'INTEGER' and 'VARBYTES' - Native error: 30044");
  }
}

TEST_F(ValueComparison, LengthAndCase) {
  EXPECT_EQ(Compare(Ansi("abcdef"), Ansi("abcxyz"), 3), crEqual);
  EXPECT_EQ(Compare(Ansi("abcdef"), Ansi("abcxyz"), 4), crLess);
  EXPECT_EQ(Compare(Ansi("ab"), Ansi("abc"), 5), crLess);  // a shorter text takes part whole
  EXPECT_EQ(Compare(Ansi("ABC"), Ansi("abc"), -1, true), crEqual);
  EXPECT_EQ(Compare(Ansi("ABD"), Ansi("abc"), -1, true), crGreater);
  EXPECT_EQ(Compare(Wide(u"ABCd"), Wide(u"abcD"), 3, true), crEqual);
  EXPECT_EQ(Compare(Wide(u"ABCd"), Wide(u"abcD"), 3, false), crGreater);
  // 8-bit lengths count bytes and never split a character: 'é' is two bytes.
  EXPECT_EQ(Compare(Ansi("a\u00e9x"), Ansi("a\u00e9y"), 3), crEqual);
  EXPECT_EQ(Compare(Ansi("a\u00e9x"), Ansi("a\u00e8y"), 2), crEqual);  // the cut drops the whole 'é' and 'è'
  // Wide lengths never split a surrogate pair.
  EXPECT_EQ(Compare(Wide(u"a\U0001F600"), Wide(u"a\U0001F601"), 2), crEqual);
}

TEST_F(ValueComparison, UnalignedWideTextInARecordBuffer) {
  // A record buffer puts fields without alignment.
  uint8_t record[16] = {};
  const char16_t text[] = u"abc";
  std::memcpy(record + 1, text, sizeof text);
  const Raw other = Wide(u"abd");
  EXPECT_EQ(
      CompareValues(record + 1, other.bytes.data(), bdtWideString, bdtWideString, false, false, -1, false),
      crLess);
}

TEST_F(ValueComparison, VariantCompareWithPartialKeysAndNulls) {
  TQVXVariant key(bdtString), probe(bdtString), null_value(bdtString);
  key.SetAsString("Hamburg");
  probe.SetAsString("ham");
  EXPECT_EQ(key.Compare(probe, false, true, true), crEqual);     // prefix, case ignored
  EXPECT_EQ(key.Compare(probe, false, false, true), crGreater);  // 'H' after 'h' when case counts
  EXPECT_EQ(key.Compare(probe, false, true, false), crGreater);
  EXPECT_EQ(key.Compare(null_value, true, false, false), crSecondNull);
  EXPECT_EQ(key.Compare(null_value, false, false, false), crGreater);
  EXPECT_EQ(null_value.Compare(key, false, false, false), crLess);
  EXPECT_EQ(null_value.Compare(null_value, false, false, false), crEqual);
  EXPECT_EQ(null_value.Compare(null_value, true, false, false), crBothNull);
}

TEST_F(ValueComparison, VariantCompareOfClobsStaysWithinTheirBuffers) {
  // Clob values hold their text without terminator; the variant's size bounds them.
  TQVXVariant a, b, text;
  a.SetData("memo-a", 6, bdtClob, true);
  b.SetData("memo-b", 6, bdtClob, true);
  text.SetAsString("memo-a");
  EXPECT_EQ(a.Compare(b, false, false, false), crLess);
  EXPECT_EQ(a.Compare(text, false, false, false), crEqual);
  EXPECT_EQ(text.Compare(b, false, false, false), crLess);
  TQVXVariant wide_a, wide_b;
  wide_a.SetData(u"xy", 4, bdtWideClob, true);
  wide_b.SetData(u"xz", 4, bdtWideClob, true);
  EXPECT_EQ(wide_a.Compare(wide_b, false, false, false), crLess);
}

}  // namespace
}  // namespace qvx

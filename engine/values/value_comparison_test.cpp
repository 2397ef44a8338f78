#include "engine/values/value_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/testing/allocation_count_test_support.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/testing/value_test_support.h"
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
      {Bytes(bdtBytes, "a"), Bytes(bdtBytes, "B"), crGreater},  // byte order, not alphabetical
      {Bytes(bdtBytes, "ab"), Bytes(bdtBytes, "a"), crGreater},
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
      {I16(-1), U16(65535), crLess},          // by value, not by the low bits of a common type
      {U16(65535), I16(-1), crGreater},
      {I64((int64_t{1} << 53) + 1), F64(9007199254740992.0), crGreater},  // no rounding to double
      {F64(9007199254740992.0), I64((int64_t{1} << 53) + 1), crLess},
      {I32(16777217), F32(16777216.0f), crGreater},  // no rounding to single
      {Curr(0.1), F32(0.1f), crLess},                // no rounding of the amount to single
      {F32(0.1f), Curr(0.1), crGreater},
      {Bool(-1), I8(1), crEqual},  // true counts as 1
      {Bool(7), F64(0.5), crGreater},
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

// Every numeric type against every other, over values at the edges of each type: the result
// is the order of the exact values (NaN after every number), so it is antisymmetric and
// transitive across types.
TEST_F(ValueComparison, MixedNumbersOrderByTheirExactValues) {
  struct Sample {
    Raw raw;
    long double exact;  // every sample value is held exactly
  };
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double two53 = 9007199254740992.0L;
  const long double two63 = 9223372036854775808.0L;
  const long double candidates[] = {0,
                                    0.5L,
                                    1,
                                    1.5L,
                                    0.1L,
                                    127,
                                    128,
                                    255,
                                    256,
                                    32767,
                                    32768,
                                    65535,
                                    65536,
                                    16777216,
                                    16777217,
                                    2147483647,
                                    2147483648.0L,
                                    4294967295.0L,
                                    4294967296.0L,
                                    two53,
                                    two53 + 1,
                                    two63 - 1,
                                    two63,
                                    1e300L,
                                    INFINITY};
  std::vector<Sample> samples;
  const auto add_integer = [&](auto value, TQVXBaseDataType type, long double candidate) {
    using T = decltype(value);
    if (candidate != std::trunc(candidate) || candidate < std::numeric_limits<T>::min() ||
        candidate > std::numeric_limits<T>::max()) {
      return;
    }
    samples.push_back({Fixed(type, static_cast<T>(candidate)), candidate});
  };
  for (const long double magnitude : candidates) {
    for (const long double c : {magnitude, -magnitude - (magnitude == two63 - 1 ? 1 : 0)}) {
      add_integer(int8_t{}, bdtInt8, c);
      add_integer(int16_t{}, bdtInt16, c);
      add_integer(int32_t{}, bdtInt32, c);
      add_integer(int64_t{}, bdtInt64, c);
      add_integer(uint8_t{}, bdtUInt8, c);
      add_integer(uint16_t{}, bdtUInt16, c);
      add_integer(uint32_t{}, bdtUInt32, c);
      // Floats take the candidate rounded to their precision; the sample is that value.
      samples.push_back({F32(static_cast<float>(c)), static_cast<float>(c)});
      samples.push_back({F64(static_cast<double>(c)), static_cast<double>(c)});
      samples.push_back({Curr(static_cast<double>(c)), static_cast<double>(c)});
      samples.push_back({Ext(c), c});
    }
  }
  samples.push_back({Ext(nan), nan});
  samples.push_back({F32(std::nanf("")), nan});
  samples.push_back({F64(-std::nan("")), nan});
  samples.push_back({Curr(std::nan("")), nan});
  samples.push_back({Ext(-0.0L), 0});
  samples.push_back({Bool(0), 0});
  samples.push_back({Bool(-1), 1});
  samples.push_back({Bool(5), 1});

  const auto exact_sign = [](long double x, long double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
    return x < y ? -1 : x > y ? 1 : 0;
  };
  const size_t n = samples.size();
  constexpr int kIncomparable = 9;
  std::vector<int> signs(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const Raw& a = samples[i].raw;
      const Raw& b = samples[j].raw;
      int& sign = signs[i * n + j];
      if ((a.type == bdtLogical && b.type == bdtCurrency) ||
          (a.type == bdtCurrency && b.type == bdtLogical)) {
        ASSERT_EQ(Compare(a, b), -30044);  // no common type: refused as before
        sign = kIncomparable;
        continue;
      }
      sign = CompareValuesSign(a.bytes.data(), b.bytes.data(), a.type, b.type, false, false, -1, false);
      ASSERT_EQ(sign, exact_sign(samples[i].exact, samples[j].exact))
          << GetBaseTypeName(a.type) << " " << Number(samples[i].exact) << " against "
          << GetBaseTypeName(b.type) << " " << Number(samples[j].exact);
    }
  }
  // The properties an index or a sort relies on, checked on the results themselves. An order is
  // a total preorder (antisymmetric and transitive) exactly when ranking every value by how many
  // values it is greater than reproduces every result: sign(a, b) == sign(rank a - rank b).
  // Logical and Currency have no common type, so each is ranked without the other.
  for (const TQVXBaseDataType left_out : {bdtLogical, bdtCurrency}) {
    std::vector<size_t> members;
    for (size_t i = 0; i < n; ++i) {
      if (samples[i].raw.type != left_out) members.push_back(i);
    }
    std::vector<int> rank(n, 0);
    for (const size_t i : members) {
      for (const size_t j : members) rank[i] += signs[i * n + j] == 1 ? 1 : 0;
    }
    for (const size_t i : members) {
      for (const size_t j : members) {
        const int sign = signs[i * n + j];
        ASSERT_EQ(sign, -signs[j * n + i]) << i << " " << j;
        ASSERT_EQ(sign, (rank[i] > rank[j]) - (rank[i] < rank[j])) << i << " " << j;
      }
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Key comparison runs once per key column and visited key: numbers of different types must
// not pay for converted copies. The sanitizer's allocator reports every allocation, those of
// the engine memory manager included.
TEST_F(ValueComparison, MixedNumbersAllocateNothing) {
  ASSERT_TRUE(testing::CountAllocations());
  const Raw values[] = {I8(-3),     I16(300),   I32(-70000),      I64(int64_t{1} << 40),
                        U8(200),    U16(60000), U32(4000000000u), F32(2.5f),
                        F64(-1e10), Ext(1e20L), Curr(12.25),      Bool(-1)};
  const int64_t before = testing::AllocationsCounted();
  int32_t sum = 0;
  for (const Raw& a : values) {
    for (const Raw& b : values) {
      if ((a.type == bdtLogical && b.type == bdtCurrency) ||
          (a.type == bdtCurrency && b.type == bdtLogical)) {
        continue;  // no common type
      }
      sum += CompareValuesSign(a.bytes.data(), b.bytes.data(), a.type, b.type, false, false, -1, false);
    }
  }
  EXPECT_EQ(testing::AllocationsCounted() - before, 0);
  EXPECT_NE(sum, 12345);  // keeps the loop
}
#endif

TEST_F(ValueComparison, BytesCompareByTheirBytes) {
  const auto sized = [](const std::string& a, const std::string& b) {
    return CompareSizedValues(a.data(), static_cast<int32_t>(a.size()), b.data(),
                              static_cast<int32_t>(b.size()), bdtBytes, bdtBytes, false, false, -1, false);
  };
  // The collator called these pairs equal: bytes that are no valid UTF-8, bytes after a zero.
  EXPECT_EQ(sized(std::string("\xff\x01", 2), std::string("\xfe\x01", 2)), crGreater);
  EXPECT_EQ(sized(std::string("a\0x", 3), std::string("a\0y", 3)), crLess);
  EXPECT_EQ(sized(std::string("a\0", 2), std::string("a", 1)), crGreater);
  EXPECT_EQ(sized(std::string("\x80", 1), std::string("\x7f", 1)), crGreater);  // unsigned bytes
  EXPECT_EQ(sized("abc", "abc"), crEqual);
  // Case is never ignored, and a length limits both values.
  EXPECT_EQ(CompareSizedValues("ab", 2, "AB", 2, bdtBytes, bdtBytes, false, false, -1, true), crGreater);
  EXPECT_EQ(CompareSizedValues("abX", 3, "abY", 3, bdtBytes, bdtBytes, false, false, 2, false), crEqual);

  TQVXVariant a, b;
  a.SetData("k\0\x01", 3, bdtBytes, true);
  b.SetData("k\0\x02", 3, bdtBytes, true);
  EXPECT_EQ(a.Compare(b, false, false, false), crLess);
  EXPECT_EQ(b.Compare(a, false, false, false), crGreater);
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

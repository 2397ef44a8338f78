/*
 * Tests TQVXVariant's Add, Multiply, Divide and Negate on raw values from the test support
 * helpers, rendering each result as text and comparing it with an expected string. Apply builds
 * both operands, runs one operation, and turns an engine exception into its message after checking
 * that the left operand kept its value. CheckAll runs a table of such cases and tags each failure
 * with its index. The fixture holds invariant format settings for the length of each test, so
 * rendering does not follow the machine's own settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/testing/value_test_support.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace qvx {
namespace {

using namespace qvx::test;

// A variant holding a raw value; a null of the type when raw is empty.
void Load(TQVXVariant& v, const Raw& raw) {
  // The trailing true differs from the false used in the Negate test, where the variant only
  // borrows the caller's buffer.
  v.SetData(raw.bytes.data(), static_cast<int32_t>(raw.bytes.size()), raw.type, true);
}

// A null renders as "null " plus its type name, e.g. "null INTEGER" for a null Int32, so the type
// of a null result is checked too.
std::string Show(const TQVXVariant& v) {
  if (v.IsNull()) return std::string("null ") + std::string(GetBaseTypeName(v.BaseType()));
  return Render(v.Data(), v.DataSize(), v.BaseType());
}

enum Op { kAdd, kMul, kDiv };

// Applies a op b and shows the result, or the error with its message.
std::string Apply(const Raw* a, Op op, const Raw* b, TQVXBaseDataType a_null_type = bdtNone,
                  TQVXBaseDataType b_null_type = bdtNone) {
  // A side with no raw stays a null of its given type; a side with a raw is replaced by Load, so
  // its null type is irrelevant.
  TQVXVariant x(a_null_type), y(b_null_type);
  if (a) Load(x, *a);
  if (b) Load(y, *b);
  // Taken before the operation so the catch below can check that a failure left x untouched.
  const std::string before = Show(x);
  try {
    if (op == kAdd) x.Add(y);
    if (op == kMul) x.Multiply(y);
    if (op == kDiv) x.Divide(y);
  } catch (const EQVXException& e) {
    // A failed operation leaves the left operand as it was.
    EXPECT_EQ(Show(x), before);
    // The message already carries the " - Native error: N" suffix that the expected strings spell
    // out.
    return e.Message();
  }
  return Show(x);
}

class ValueArithmetic : public ::testing::Test {
 protected:
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

struct Case {
  Raw a;
  Op op;
  Raw b;
  std::string expected;
};

void CheckAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The index comes from pointer arithmetic on the vector, since the range loop gives none.
    EXPECT_EQ(Apply(&c.a, c.op, &c.b), c.expected) << "case " << (&c - cases.data());
  }
}

TEST_F(ValueArithmetic, Nulls) {
  const Raw ab = Ansi("ab"), five = I32(5);
  EXPECT_EQ(Apply(&ab, kAdd, nullptr, bdtNone, bdtInt32), "'ab'");   // text + null keeps the text
  EXPECT_EQ(Apply(nullptr, kAdd, &five, bdtString), "5");            // null text takes the other value
  EXPECT_EQ(Apply(nullptr, kAdd, &five, bdtInt32), "null INTEGER");  // other null stays null
  EXPECT_EQ(Apply(&five, kAdd, nullptr, bdtNone, bdtString), "null INTEGER");
  // Unlike Add, a product with a null operand is a null of the left type, even for text.
  EXPECT_EQ(Apply(&ab, kMul, nullptr, bdtNone, bdtInt32), "null STRING");
  EXPECT_EQ(Apply(nullptr, kMul, &five, bdtInt32), "null INTEGER");
  EXPECT_EQ(Apply(&five, kDiv, nullptr, bdtNone, bdtInt32), "null INTEGER");
  EXPECT_EQ(Apply(nullptr, kDiv, &five, bdtDouble), "null FLOAT");
  // The type of a null text that takes a value is the value's own.
  TQVXVariant text(bdtString), number(bdtNone);
  // Adding a non-null Int32 to a null String must retype the left operand, not only copy the
  // value.
  number.SetAsInteger(5);
  text.Add(number);
  EXPECT_EQ(text.BaseType(), bdtInt32);
}

TEST_F(ValueArithmetic, Add) {
  // DateTime sums add days and milliseconds separately, then carry whole days: 86000000 + 500000 =
  // 86500000 ms, over 86400000 by 100000, so day 10 + 0 + 1 = 11. Int16 -1 with UInt16 1 works in
  // UInt16: 65535 + 1 wraps to 0.
  CheckAll({
      {I32(5), kAdd, I32(7), "12"},
      {I8(127), kAdd, I8(1), "-128"},  // integers wrap in their width
      {U8(255), kAdd, U8(1), "0"},
      {I32(INT32_MAX), kAdd, I32(1), "-2147483648"},
      {I64(INT64_MAX), kAdd, I64(1), "-9223372036854775808"},
      {I16(-1), kAdd, U16(1), "0"},  // Int16 with UInt16 is UInt16: -1 becomes 65535
      {U16(1), kAdd, I16(-1), "0"},  // UInt16 with Int16 is Int32
      {U16(65535), kAdd, I16(1), "65536"},
      {F64(1.5), kAdd, I32(2), "3.5"},
      {F32(0.5f), kAdd, I8(1), "f1.5"},
      {Curr(1.25), kAdd, I32(1), "C:2.25"},
      {Ansi("ab"), kAdd, I32(5), "'ab5'"},
      {I32(5), kAdd, Ansi("ab"), "'5ab'"},
      {Ansi("ab"), kAdd, Wide(u"\u00e9"), "w'ab\u00e9'"},
      {Date(10), kAdd, I32(5), "D:15"},
      {Time(72000000), kAdd, Time(36000000), "T:108000000"},  // 30 hours: no reduction to a day
      {DT(10, 86000000), kAdd, DT(0, 500000), "DT:11,100000"},
      {DT(0, 2000000000), kAdd, DT(0, 2000000000), "DT:0,-294967296"},  // int32 sum wraps: no carry
      {DT(10, 0), kAdd, Time(3600000), "DT:-2147483638,3600000"},  // the time brings the empty day number
      {Bool(0), kAdd, Bool(-1), "L:-1"},
      {Bool(0), kAdd, Bool(0), "L:0"},
      {Bytes(bdtBlob, "a"), kAdd, I32(1), "Cannot cast from 'BLOB' to 'Unknown' - Native error: 30052"},
      {F64(NAN), kAdd, Date(1), "Cannot cast from 'FLOAT' to 'DATE' - Native error: 30051"},
  });
}

TEST_F(ValueArithmetic, Multiply) {
  // Worked carry: 100000 * 100000 = 10000000000 wraps in 32 bits to 1410065408, which is 16 days
  // of 86400000 ms plus 27665408, giving day 1 * 2 + 16 = 18.
  CheckAll({
      {I32(6), kMul, I32(7), "42"},
      {I8(16), kMul, I8(16), "0"},
      {U16(300), kMul, U16(300), "24464"},
      {I64(INT64_MAX), kMul, I64(2), "-2"},
      {I32(-3), kMul, F64(0.5), "-1.5"},
      {Time(1000), kMul, I32(3), "T:3000"},
      {Date(-4), kMul, Date(3), "D:-12"},
      {DT(2, 50000000), kMul, DT(3, 2), "DT:7,13600000"},
      // the milliseconds multiply in 32 bits, as a Time's do, before the carry
      {DT(1, 100000), kMul, DT(2, 100000), "DT:18,27665408"},
      {Bool(-1), kMul, Bool(0), "L:-1"},  // every logical operator is OR
      {Ansi("ab"), kMul, I32(2), "Not numeric argument in numeric operator '*' - Native error: 30126"},
      {Wide(u"ab"), kMul, Wide(u"c"), "Not numeric argument in numeric operator '*' - Native error: 30126"},
  });
}

TEST_F(ValueArithmetic, Divide) {
  // DateTime divides component-wise (10/2 days, 5000/1000 ms), so a zero millisecond divisor
  // raises even when the day divisor is not zero. Currency by an integer zero reports a floating
  // point error.
  CheckAll({
      {I32(7), kDiv, I32(2), "3"},
      {I32(-7), kDiv, I32(2), "-3"},  // toward zero
      {I32(7), kDiv, F64(2), "3.5"},
      {U32(4294967295u), kDiv, U32(2), "2147483647"},
      {I8(-128), kDiv, I8(-1), "-128"},  // narrow types wrap as their sums do
      {F64(1), kDiv, F64(4), "0.25"},
      {Date(10), kDiv, I32(3), "D:3"},
      {DT(10, 5000), kDiv, DT(2, 1000), "DT:5,5"},
      {Bool(0), kDiv, Bool(0), "L:0"},
      {I32(7), kDiv, I32(0), "Division error: Division by zero - Native error: 30128"},
      {U8(7), kDiv, U8(0), "Division error: Division by zero - Native error: 30128"},
      {I32(INT32_MIN), kDiv, I32(-1), "Division error: Integer overflow - Native error: 30128"},
      {I64(INT64_MIN), kDiv, I64(-1), "Division error: Integer overflow - Native error: 30128"},
      {Date(EmptyDateNumber), kDiv, Date(-1), "Division error: Integer overflow - Native error: 30128"},
      {DT(10, 5000), kDiv, DT(2, 0), "Division error: Division by zero - Native error: 30128"},
      {F64(1), kDiv, F64(0), "Division error: Floating point division by zero - Native error: 30128"},
      {F32(0), kDiv, F32(0), "Division error: Invalid floating point operation - Native error: 30128"},
      {F64(1e308), kDiv, F64(1e-308), "Division error: Floating point overflow - Native error: 30128"},
      {Curr(1), kDiv, I32(0), "Division error: Floating point division by zero - Native error: 30128"},
      // engine errors pass unchanged
      {Ansi("ab"), kDiv, I32(2), "Not numeric argument in numeric operator '/' - Native error: 30127"},
      {F64(NAN), kDiv, Date(1), "Cannot cast from 'FLOAT' to 'DATE' - Native error: 30051"},
  });
}

TEST_F(ValueArithmetic, AddOfTextsInAnyTextType) {
  // The left text starts as a FixedChar, so the result type comes from the pair, not from the left
  // operand.
  TQVXVariant a(bdtFixedChar), b(bdtNone);
  a.SetAsString("ab");
  b.SetAsWideString(u"cd");
  a.Add(b);
  EXPECT_EQ(a.BaseType(), bdtWideString);
  EXPECT_EQ(a.GetAsWideString(), u"abcd");
  // 10 bytes: the four 16-bit code units of "abcd" plus 2 bytes more.
  EXPECT_EQ(a.DataSize(), 10);
}

TEST_F(ValueArithmetic, Negate) {
  struct NegateCase {
    Raw value;
    std::string expected;
  };
  // Unsigned values wrap (256 - 200 = 56, 0 - 1 = 65535) and Int8 -128 stays -128, while logical
  // values invert: false gives -1, any nonzero gives 0.
  const NegateCase cases[] = {
      {U8(200), "56"},         {U16(1), "65535"}, {U32(0), "0"},     {I8(-128), "-128"}, {I16(5), "-5"},
      {I32(-7), "7"},          {I64(1), "-1"},    {Date(5), "D:-5"}, {F64(1.5), "-1.5"}, {Ext(-2.0L), "x2"},
      {Curr(0.25), "C:-0.25"}, {Bool(0), "L:-1"}, {Bool(5), "L:0"},
  };
  for (const NegateCase& c : cases) {
    TQVXVariant v;
    Load(v, c.value);
    v.Negate();
    EXPECT_EQ(Show(v), c.expected) << GetBaseTypeName(c.value.type);
  }
  // Unlike Int8 -128 above, these minima raise an integer overflow instead of wrapping.
  for (const Raw& smallest : {I32(INT32_MIN), I64(INT64_MIN), Date(EmptyDateNumber)}) {
    TQVXVariant v;
    Load(v, smallest);
    EXPECT_THROW(v.Negate(), rtl::EIntOverflow);
  }
  // Time, DateTime, text and Blob values are refused with 30123 rather than negated.
  for (const Raw& other : {Time(5), DT(1, 1), Ansi("x"), Bytes(bdtBlob, "x")}) {
    TQVXVariant v;
    Load(v, other);
    try {
      v.Negate();
      // Reached only if Negate did not throw.
      ADD_FAILURE();
    } catch (const EQVXException& e) {
      EXPECT_EQ(e.Message(), "Cannot invert value with not numeric type '" +
                                 std::string(GetBaseTypeName(other.type)) + "' - Native error: 30123");
    }
  }
  TQVXVariant null_value(bdtString);
  // A null is left as it is, even when its type could not be negated.
  EXPECT_NO_THROW(null_value.Negate());
  // A borrowed buffer is not written through.
  int32_t record_field = 9;
  TQVXVariant wrapped;
  // The false makes the variant borrow record_field; the checks below show that Negate writes its
  // result elsewhere and leaves the variant owning it.
  wrapped.SetData(&record_field, 4, bdtInt32, false);
  wrapped.Negate();
  EXPECT_EQ(wrapped.GetAsInteger(), -9);
  EXPECT_EQ(record_field, 9);
  EXPECT_EQ(wrapped.NotOwned(), 0);
}

}  // namespace
}  // namespace qvx

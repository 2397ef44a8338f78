#include "engine/values/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/testing/value_test_support.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace qvx {
namespace {

using namespace qvx::test;

// Every conversion result rendered, or "E<code>" for an engine error.
std::string Convert(const Raw& source, TQVXBaseDataType to) {
  try {
    const TQVXValueBuffer result = ConvertValue(source.bytes.data(), source.size, source.type, to);
    return Render(result.Data(), result.Size(), to);
  } catch (const EQVXException& e) {
    return "E" + std::to_string(e.NativeError());
  }
}

struct Row {
  Raw source;
  TQVXBaseDataType to;
  std::string expected;
};

class ValueConversion : public ::testing::Test {
 protected:
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};

  static void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      EXPECT_EQ(Convert(row.source, row.to), row.expected)
          << "from " << GetBaseTypeName(row.source.type) << " to " << GetBaseTypeName(row.to) << " (row "
          << (&row - rows.data()) << ")";
    }
  }
};

const int32_t k2005_03_01 = 732006;  // proleptic Gregorian ordinal of 2005-03-01

TEST_F(ValueConversion, TextSources) {
  Check({
      // texts between the text types
      {Ansi("h\u00e9llo"), bdtWideString, "w'h\u00e9llo'"},
      {Ansi("abc", bdtFixedChar), bdtString, "'abc'"},
      {Wide(u"h\u00e9llo"), bdtString, "'h\u00e9llo'"},
      {Wide(u"ab", bdtFixedWideChar), bdtFixedWideChar, "w'ab'"},
      {Clob("abc"), bdtString, "'abc'"},  // gains its terminator
      {Clob("abc"), bdtWideString, "w'abc'"},
      {WideClob(u"abc"), bdtFixedChar, "'abc'"},
      {WideClob(u"abc"), bdtWideString, "w'abc'"},
      // integers: 32-bit parsing, and the target's range is checked
      {Ansi("42"), bdtInt8, "42"},
      {Ansi("-42"), bdtInt16, "-42"},
      {Ansi("42"), bdtUInt32, "42"},
      {Wide(u"42"), bdtUInt16, "42"},
      {Clob("42"), bdtInt32, "42"},
      {Ansi("300"), bdtUInt8, "E30051"},
      {Ansi("128"), bdtInt8, "E30051"},
      {Ansi("-129"), bdtInt8, "E30051"},
      {Ansi("65536"), bdtUInt16, "E30051"},
      {Ansi("-1"), bdtUInt32, "E30051"},
      {Ansi("4294967295"), bdtUInt32, "E30051"},  // parsed as a signed 32-bit number
      {Ansi("x"), bdtInt16, "E30051"},
      {Ansi("4294967295"), bdtInt64, "4294967295"},
      {Wide(u"-9223372036854775808"), bdtInt64, "-9223372036854775808"},
      {Clob("2147483648"), bdtInt64, "E30051"},  // Clob texts are read as 32-bit integers
      {WideClob(u"-7"), bdtInt64, "-7"},
      // floats
      {Ansi("1.5"), bdtDouble, "1.5"},
      {Ansi("1.5"), bdtSingle, "f1.5"},
      {Wide(u"-2.5E3"), bdtExtended, "x-2500"},
      {Ansi("1e39"), bdtSingle, "E30051"},
      {Ansi("1e39"), bdtDouble, "1e+39"},
      {Ansi("1,5"), bdtDouble, "E30051"},  // ',' is not the separator of these settings
      {Ansi("abc"), bdtDouble, "E30051"},
      // currency: four decimals
      {Ansi("1.23456"), bdtCurrency, "C:1.2346"},
      {Clob("-7.5"), bdtCurrency, "C:-7.5"},
      // dates: literal forms first for 8-bit text, then the locale's short date format
      {Ansi("2005-03-01"), bdtDate, "D:732006"},
      {Ansi("2005-03-01 10:20:30"), bdtDate, "D:732006"},
      {Ansi("3/1/2005", bdtFixedChar), bdtDate, "D:732006"},
      {Wide(u"3/1/2005"), bdtDate, "D:732006"},
      {Wide(u"2005-03-01"), bdtDate, "E30051"},  // no literal forms for wide text
      {Ansi("2005-02-30"), bdtDate, "E30051"},
      {Ansi("10:20:30"), bdtTime, "T:37230000"},
      {Clob("10:20:30"), bdtTime, "T:37230000"},
      {Ansi("2005-03-01 10:20:30"), bdtDateTime, "DT:732006,37230000"},
      {Ansi("2005-03-01"), bdtDateTime, "DT:732006,0"},
      {Ansi("3/1/2005 10:20:30"), bdtDateTime, "DT:732006,37230000"},
      {Ansi("tomorrow"), bdtDateTime, "E30051"},
      // logical: "1" or "TRUE" in any case
      {Ansi("true"), bdtLogical, "L:-1"},
      {Ansi("1"), bdtLogical, "L:-1"},
      {Wide(u"TrUe"), bdtLogical, "L:-1"},
      {Ansi("yes"), bdtLogical, "L:0"},
      {Ansi(" true"), bdtLogical, "L:0"},
      // Blob takes the text with its terminator
      {Ansi("ab"), bdtBlob, "B:616200"},
      {Wide(u"ab"), bdtBlob, "B:610062000000"},
      {Clob("ab"), bdtBlob, "B:616200"},
      // no conversion into these types, whatever the text
      {Ansi("ab"), bdtClob, "E30052"},
      {Ansi("ab"), bdtWideClob, "E30052"},
      {Ansi("ab"), bdtBytes, "E30052"},
      {Wide(u"ab"), bdtVarBytes, "E30052"},
      {Clob("ab"), bdtClob, "E30052"},
      {Ansi("ab"), bdtNone, "E30052"},
  });
  static_cast<void>(k2005_03_01);
}

TEST_F(ValueConversion, NumberSources) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Check({
      // integers among themselves keep the low bits, and widen by their signedness
      {I32(42), bdtString, "'42'"},
      {I64(-9223372036854775807LL - 1), bdtWideString, "w'-9223372036854775808'"},
      {U32(4294967295u), bdtString, "'4294967295'"},
      {I32(300), bdtUInt8, "44"},
      {I8(-1), bdtUInt16, "65535"},
      {I8(-1), bdtInt64, "-1"},
      {U32(4294967295u), bdtInt64, "4294967295"},
      {U32(4294967295u), bdtInt32, "-1"},
      {U16(65535), bdtInt16, "-1"},
      {I16(-2), bdtUInt32, "4294967294"},
      // integers to floats, unsigned as unsigned
      {U32(4294967295u), bdtDouble, "4294967295"},
      {I64(-3), bdtSingle, "f-3"},
      {I32(7), bdtCurrency, "C:7"},
      // integers to dates take the value as the day number or milliseconds
      {I32(5), bdtDate, "D:5"},
      {I64((int64_t{1} << 32) + 7), bdtDate, "D:7"},
      {I32(5), bdtTime, "T:5"},
      {U8(5), bdtDateTime, "DT:5,0"},
      {I32(0), bdtLogical, "L:0"},
      {I32(-5), bdtLogical, "L:-1"},
      {I32(5), bdtBlob, "E30052"},
      // floats to text: general format, 15 significant digits
      {F64(0.1), bdtString, "'0.1'"},
      {F64(1e20), bdtString, "'1E20'"},
      {F64(-1.5e-7), bdtWideString, "w'-1.5E-7'"},
      {F32(0.1f), bdtString, "'0.100000001490116'"},
      {Ext(2.5L), bdtString, "'2.5'"},
      {Ext(-1e400L), bdtString, "'-1E400'"},
      // floats to integers: truncated toward zero, and they must fit
      {F64(1.75), bdtInt32, "1"},
      {F64(-1.75), bdtInt32, "-1"},
      {F64(255.9), bdtUInt8, "255"},
      {F64(256.0), bdtUInt8, "E30051"},
      {F64(-0.5), bdtUInt8, "0"},
      {F64(-1.0), bdtUInt16, "E30051"},
      {F64(2147483648.0), bdtInt32, "E30051"},
      {F64(9.3e18), bdtInt64, "E30051"},
      {Ext(9223372036854775807.0L), bdtInt64, "9223372036854775807"},
      {F64(nan), bdtInt32, "E30051"},
      {F64(inf), bdtInt64, "E30051"},
      {F32(-inf), bdtInt8, "E30051"},
      // floats among themselves round to the target
      {F64(1.5), bdtExtended, "x1.5"},
      {F64(0.1), bdtSingle, "f0.1"},
      {F64(1e39), bdtSingle, "E30051"},
      {F64(inf), bdtSingle, "finf"},
      {Ext(1e400L), bdtDouble, "E30051"},
      {F64(2.5), bdtCurrency, "C:2.5"},
      // floats to dates and times
      {F64(1.75), bdtDate, "D:1"},
      {F64(1.75), bdtTime, "T:1"},
      {F64(86400001.5), bdtTime, "T:1"},
      {F64(-86400001.5), bdtTime, "T:-1"},
      {F64(1.75), bdtDateTime, "DT:1,64800000"},
      {F64(1e10), bdtDate, "E30051"},
      {F64(nan), bdtTime, "E30051"},
      {F64(0.0), bdtLogical, "L:0"},
      {F64(nan), bdtLogical, "L:-1"},
      // currency: four decimals as text, a float otherwise, never a date
      {Curr(1.23456), bdtString, "'1.2346'"},
      {Curr(1.5), bdtWideString, "w'1.5'"},
      {Curr(1e300), bdtString, "E30051"},
      {Curr(-2.75), bdtInt64, "-2"},
      {Curr(1.5), bdtDouble, "1.5"},
      {Curr(1.5), bdtSingle, "f1.5"},
      {Curr(1.5), bdtCurrency, "C:1.5"},
      {Curr(1.5), bdtLogical, "L:-1"},
      {Curr(1.5), bdtDate, "E30052"},
      {Curr(1.5), bdtTime, "E30052"},
      {Curr(1.5), bdtDateTime, "E30052"},
  });
}

TEST_F(ValueConversion, DateTimeAndLogicalSources) {
  Check({
      // text
      {Date(EmptyDateNumber), bdtString, "''"},
      {Date(k2005_03_01), bdtString, "'3/1/2005'"},
      {Date(k2005_03_01), bdtWideString, "w'3/1/2005'"},
      {Time(0), bdtString, "'00:00:00'"},  // midnight has its text
      {Time(37230000), bdtString, "'10:20:30'"},
      {DT(EmptyDateNumber, 0), bdtString, "''"},
      {DT(k2005_03_01, 37230000), bdtString, "'3/1/2005 10:20:30'"},
      {DT(k2005_03_01, 0), bdtString, "'3/1/2005'"},
      // a damaged day number whose day count leaves the int32 range has no text (no "0/0/0000")
      {Date(-2146790055), bdtString, "E30051"},
      {DT(EmptyDateNumber + 1, 5), bdtWideString, "E30051"},
      // integers: the day number or the milliseconds
      {Date(k2005_03_01), bdtInt64, "732006"},
      {Date(k2005_03_01), bdtInt16, "11110"},  // low bits
      {Date(-5), bdtInt64, "-5"},
      {Time(37230000), bdtInt32, "37230000"},
      {DT(k2005_03_01, 37230000), bdtInt32, "732006"},
      // floats
      {Date(k2005_03_01), bdtDouble, "732006"},
      {Time(1500), bdtSingle, "f1500"},
      {DT(10, 43200000), bdtDouble, "10.5"},
      {DT(EmptyDateNumber, 0), bdtDouble, "0"},
      {DT(EmptyDateNumber, 21600000), bdtExtended, "x0.25"},
      {DT(10, 1), bdtCurrency, "C:10"},  // rounded to four decimals
      {DT(10, 43200000), bdtCurrency, "C:10.5"},
      {Date(7), bdtCurrency, "C:7"},
      {Time(7), bdtCurrency, "C:7"},
      // among dates and times
      {Time(43200000), bdtDate, "D:43200000"},
      {Date(100000000), bdtTime, "T:13600000"},
      {Date(-100000000), bdtTime, "T:-13600000"},
      {DT(10, 43200000), bdtDate, "D:10"},
      {DT(10, 43200000), bdtTime, "T:43200000"},
      {Date(10), bdtDateTime, "DT:10,0"},
      {Time(5), bdtDateTime, "DT:-2147483648,5"},
      {Date(10), bdtDate, "D:10"},
      // logical
      {Date(EmptyDateNumber), bdtLogical, "L:0"},
      {Date(0), bdtLogical, "L:-1"},
      {Time(0), bdtLogical, "L:0"},
      {DT(EmptyDateNumber, 0), bdtLogical, "L:0"},
      {DT(EmptyDateNumber, 1), bdtLogical, "L:-1"},
      {Date(1), bdtBlob, "E30052"},
      // logical sources
      {Bool(-1), bdtString, "'True'"},
      {Bool(0), bdtWideString, "w'False'"},
      {Bool(5), bdtString, "'True'"},
      {Bool(-1), bdtInt32, "1"},
      {Bool(0), bdtUInt8, "0"},
      {Bool(-1), bdtExtended, "x1"},
      {Bool(5), bdtLogical, "L:5"},
      {Bool(-1), bdtDate, "E30052"},
      {Bool(-1), bdtDateTime, "E30052"},
      {Bool(-1), bdtCurrency, "E30052"},
  });
}

TEST_F(ValueConversion, BlobAndByteSourcesHaveNoConversions) {
  for (TQVXBaseDataType from : {bdtBlob, bdtBytes, bdtVarBytes}) {
    for (int to = 0; to <= 24; ++to) {
      EXPECT_EQ(Convert(Bytes(from, "ab"), static_cast<TQVXBaseDataType>(to)), "E30052")
          << int(from) << "->" << to;
    }
  }
  EXPECT_EQ(Convert(I32(1), static_cast<TQVXBaseDataType>(25)), "E30052");
  try {
    const Raw blob = Bytes(bdtBlob, "ab");
    ConvertValue(blob.bytes.data(), -1, bdtBlob, bdtString);
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052");
  }
  try {
    const Raw text = Ansi("x");
    ConvertValue(text.bytes.data(), -1, bdtString, bdtInt16);
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Cannot cast from 'STRING' to 'SMALLINT' - Native error: 30051");
  }
}

TEST_F(ValueConversion, SizedClobToTextKeepsEveryByte) {
  // The size ends a Clob, not a zero byte: all of it becomes the text, plus the terminator.
  const std::string bytes("a\0b", 3);
  const TQVXValueBuffer text = ConvertValue(bytes.data(), 3, bdtClob, bdtString);
  ASSERT_EQ(text.Size(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), 4), std::string("a\0b\0", 4));
  // Without a size the text runs to its first zero.
  EXPECT_EQ(Convert(Raw{bdtClob, {'a', 0, 'b'}, -1}, bdtFixedChar), "'a'");

  TQVXVariant clob;
  clob.SetData(bytes.data(), 3, bdtClob, true);
  EXPECT_EQ(clob.GetAsString(), bytes);
}

TEST_F(ValueConversion, FloatTextRoundTripsInACommaLocale) {
  rtl::ChangeDefaultFormatSettings([](rtl::FormatSettings& fs) { fs.DecimalSeparator = ","; });
  const double values[] = {1.5, -0.001, 123456.789, 1e-7, 3.14159265358979};
  for (double v : values) {
    const TQVXValueBuffer text = ConvertValue(&v, -1, bdtDouble, bdtString);
    const TQVXValueBuffer back = ConvertValue(text.Data(), text.Size(), bdtString, bdtDouble);
    EXPECT_EQ(LoadValue<double>(back.Data()), v) << AnsiTextOf(text.Data(), text.Size());
    const TQVXValueBuffer currency = ConvertValue(text.Data(), text.Size(), bdtString, bdtCurrency);
    EXPECT_NEAR(LoadValue<double>(currency.Data()), v, 0.00005);
  }
  EXPECT_EQ(Convert(F64(1.5), bdtString), "'1,5'");
  // Both separators read.
  EXPECT_EQ(Convert(Ansi("1,5"), bdtDouble), "1.5");
  EXPECT_EQ(Convert(Ansi("1.5"), bdtDouble), "1.5");
  EXPECT_EQ(Convert(Ansi("2,25"), bdtCurrency), "C:2.25");
  EXPECT_EQ(Convert(Ansi("2.25"), bdtCurrency), "C:2.25");
}

TEST_F(ValueConversion, TimeOfMidnightSurvivesATextRoundTrip) {
  for (int32_t ms : {0, 1000, 86399000}) {
    const TQVXValueBuffer text = ConvertValue(&ms, -1, bdtTime, bdtString);
    const TQVXValueBuffer back = ConvertValue(text.Data(), text.Size(), bdtString, bdtTime);
    EXPECT_EQ(LoadValue<int32_t>(back.Data()), ms);
  }
}

}  // namespace
}  // namespace qvx

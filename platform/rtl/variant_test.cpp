/*
 * Tests Variant against tables of cases: the type code each constructor picks, conversions to
 * text, numbers, booleans, Currency and dates, the exact EVariantError text of failed and
 * overflowing conversions, ChangeType, how the format settings change text, and arrays. Each test
 * runs with the fixture's invariant format settings, so the expected text does not depend on the
 * machine. Error cases are compared as message strings through ErrorText rather than by exception
 * type. Table loops stream the row index into each failure so the failing case can be found.
 */
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

// The settings member is built for each test, so every test starts from invariant format settings;
// TextFollowsTheSettings changes the defaults inside that scope.
class VariantTest : public ::testing::Test {
 protected:
  ScopedFormatSettings settings_{FormatSettings::Invariant()};
};

// Returns the message of the EVariantError that action raises, or "no error" when it returns
// normally; other exception types are not caught and fail the test.
std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVariantError& e) {
    return e.Message();
  }
  return "no error";
}

TEST_F(VariantTest, ConstructorsChooseTheTypeCodes) {
  struct Case {
    Variant value;
    TVarType type;
  };
  // Expected codes are plain numbers rather than the named constants, so a wrong constant is
  // caught too; both 64-bit overloads (int64_t and long long) must give 20, and every 8-bit string
  // overload gives 0x100.
  const std::vector<Case> cases = {
      {Variant(), 0},
      {Variant::Null(), 1},
      {Variant(int16_t{1}), 2},
      {Variant(1), 3},
      {Variant(1.0f), 4},
      {Variant(1.0), 5},
      {Variant(Currency::FromScaled(1)), 6},
      {Variant::FromDate(1.0), 7},
      {Variant(u"w"), 8},
      {Variant(true), 11},
      {Variant(int8_t{1}), 16},
      {Variant(uint8_t{1}), 17},
      {Variant(uint16_t{1}), 18},
      {Variant(uint32_t{1}), 19},
      {Variant(int64_t{1}), 20},
      {Variant(1LL), 20},
      {Variant("s"), 0x100},
      {Variant(std::string("s")), 0x100},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(VarType(cases[i].value), cases[i].type) << i;
  EXPECT_TRUE(VarIsNull(Variant::Null()));
  EXPECT_TRUE(VarIsEmpty(Variant()));
}

TEST_F(VariantTest, ConversionsToText) {
  struct Case {
    Variant value;
    const char* text;
  };
  // Edge cases: empty prints as "", the largest uint32 and INT64_MIN print in full, a float 0.1
  // prints as "0.1" rather than its double expansion, Currency 15000 (scaled by 10000) prints
  // "1.5", and a UTF-16 surrogate pair becomes four UTF-8 bytes.
  const std::vector<Case> cases = {
      {Variant(), ""},
      {Variant(-42), "-42"},
      {Variant(uint32_t{4294967295u}), "4294967295"},
      {Variant(int64_t{INT64_MIN}), "-9223372036854775808"},
      {Variant(0.1f), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(Currency::FromScaled(15000)), "1.5"},
      {Variant::FromDate(38412.5), "3/1/2005 12:00:00"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(u"\u00e4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.AsString(), c.text);
  EXPECT_EQ(Variant("\xC3\xA4").AsWideString(), u"\u00e4");
  EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST_F(VariantTest, ConversionsToNumbersAndBooleans) {
  struct Case {
    Variant value;
    int64_t as_int64;
    double as_double;
    bool as_boolean;
  };
  // Integer reads round halves to even: "2.5" gives 2, 3.5 gives 4, -2.5 gives -2, 0.5f gives 0,
  // Currency 2.5 gives 2 and -3.5 gives -4. Text with a leading space parses, true reads as -1,
  // and "0" is the only text here that reads as false.
  const std::vector<Case> cases = {
      {Variant(), 0, 0, false},
      {Variant(" 12"), 12, 12, true},
      {Variant("2.5"), 2, 2.5, true},  // halves to even
      {Variant(u"-7"), -7, -7, true},
      {Variant(3.5), 4, 3.5, true},
      {Variant(-2.5), -2, -2.5, true},
      {Variant(0.5f), 0, 0.5, true},
      {Variant(Currency::FromScaled(25000)), 2, 2.5, true},
      {Variant(Currency::FromScaled(-35000)), -4, -3.5, true},
      {Variant(true), -1, -1, true},
      {Variant(false), 0, 0, false},
      {Variant(uint32_t{4294967295u}), 4294967295LL, 4294967295.0, true},
      {Variant(int64_t{1} << 40), int64_t{1} << 40, 1099511627776.0, true},
      {Variant::FromDate(1.75), 2, 1.75, true},
      {Variant("0"), 0, 0, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].value.AsInt64(), cases[i].as_int64) << i;
    EXPECT_EQ(cases[i].value.AsDouble(), cases[i].as_double) << i;
    EXPECT_EQ(cases[i].value.AsBoolean(), cases[i].as_boolean) << i;
  }
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant(" false ").AsBoolean());
  // Currency keeps four decimals, so the fifth-place half of "1.00005" rounds to even: 1.0000,
  // scaled 10000.
  EXPECT_EQ(Variant("1.00005").AsCurrency().Scaled, 10000);  // halves to even
  EXPECT_EQ(Variant(7).AsCurrency().Scaled, 70000);
  // Date text with a time parses to the day serial plus the fraction of the day, here half.
  EXPECT_EQ(Variant("3/1/2005 12:00").AsDate(), 38412.5);
}

TEST_F(VariantTest, FailedConversionsNameBothTypes) {
  struct Case {
    std::function<void()> action;
    const char* message;
  };
  // Each message names the source type as VarTypeAsText prints it and the target type; NaN counts
  // as an overflow, not a failed cast, and an unknown target code such as 0x000D is named
  // "Unknown".
  const std::vector<Case> cases = {
      {[] { Variant::Null().AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)"},
      {[] { Variant::Null().AsString(); }, "Could not convert variant of type (Null) into type (String)"},
      {[] { Variant("abc").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
      {[] { Variant(u"abc").AsDouble(); }, "Could not convert variant of type (OleStr) into type (Double)"},
      {[] { Variant("yes").AsBoolean(); }, "Could not convert variant of type (String) into type (Boolean)"},
      {[] { Variant("x").AsDate(); }, "Could not convert variant of type (String) into type (Date)"},
      {[] { Variant(int64_t{1} << 40).AsInteger(); },
       "Overflow while converting variant of type (Int64) into type (Integer)"},
      {[] { Variant(1e300).AsInt64(); },
       "Overflow while converting variant of type (Double) into type (Int64)"},
      {[] { Variant(std::nan("")).AsInteger(); },
       "Overflow while converting variant of type (Double) into type (Integer)"},
      {[] { Variant(INT64_MAX).AsCurrency(); },
       "Overflow while converting variant of type (Int64) into type (Currency)"},
      {[] { Variant(300).ChangeType(varByte); },
       "Overflow while converting variant of type (Integer) into type (Byte)"},
      {[] { Variant(-1).ChangeType(varLongWord); },
       "Overflow while converting variant of type (Integer) into type (LongWord)"},
      {[] { Variant(1e39).ChangeType(varSingle); },
       "Overflow while converting variant of type (Double) into type (Single)"},
      {[] { Variant(1).ChangeType(0x000D); },
       "Could not convert variant of type (Integer) into type (Unknown)"},
      {[] {
         // The initializer list turns 1 and 2 into Variants, so the array's element type is
         // varVariant and the source type prints as "Array Variant".
         VarArrayOf({1, 2}).AsString();
       },
       "Could not convert variant of type (Array Variant) into type (String)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.action), c.message);
}

TEST_F(VariantTest, ChangeTypeKeepsTheValue) {
  // Text is parsed and then narrowed to the target; 255 is the top of varByte's range and must not
  // overflow; ChangeType(varNull) drops the value.
  Variant small = Variant("42").ChangeType(varSmallint);
  EXPECT_EQ(small.VarType(), varSmallint);
  EXPECT_EQ(small.AsInteger(), 42);
  Variant date = Variant("3/1/2005").ChangeType(varDate);
  EXPECT_EQ(date.VarType(), varDate);
  EXPECT_EQ(date.AsDouble(), 38412.0);
  Variant wide = Variant(2.5).ChangeType(varOleStr);
  EXPECT_EQ(wide.AsWideString(), u"2.5");
  EXPECT_EQ(Variant(255).ChangeType(varByte).AsInteger(), 255);
  EXPECT_TRUE(Variant(5).ChangeType(varNull).IsNull());
}

TEST_F(VariantTest, TextFollowsTheSettings) {
  // With "," as decimal separator, output uses it, while input still accepts "." as well.
  ChangeDefaultFormatSettings([](FormatSettings& fs) { fs.DecimalSeparator = ","; });
  EXPECT_EQ(Variant(1.5).AsString(), "1,5");
  EXPECT_EQ(Variant("2,25").AsDouble(), 2.25);
  EXPECT_EQ(Variant("2.25").AsDouble(), 2.25);
}

TEST_F(VariantTest, ArraysHoldElementsOfTheirType) {
  // Bounds 1..3 give three elements, each reading 0 of the element type until set; PutElement
  // converts text "7" to a byte and raises on 300.
  Variant bytes = VarArrayCreate({TVarArrayBound{1, 3}}, varByte);
  EXPECT_EQ(VarType(bytes), varArray | varByte);
  EXPECT_TRUE(VarIsArray(bytes));
  EXPECT_EQ(bytes.ArrayDimCount(), 1);
  EXPECT_EQ(bytes.ArrayLowBound(1), 1);
  EXPECT_EQ(bytes.ArrayHighBound(1), 3);
  EXPECT_EQ(bytes.GetElement({2}).VarType(), varByte);
  EXPECT_EQ(bytes.GetElement({2}).AsInteger(), 0);
  bytes.PutElement({3}, Variant("7"));
  EXPECT_EQ(bytes.GetElement({3}).VarType(), varByte);
  EXPECT_EQ(bytes.GetElement({3}).AsInteger(), 7);
  EXPECT_THROW(bytes.PutElement({1}, Variant(300)), EVariantError);

  // Copies are independent.
  Variant copy = bytes;
  copy.PutElement({3}, Variant(9));
  EXPECT_EQ(bytes.GetElement({3}).AsInteger(), 7);

  // 0 and 4 lie outside 1..3, two indexes on one dimension is a wrong count, and dimension 2 does
  // not exist; a non-array raises its own message for element access, yet ArrayDimCount gives 0
  // instead of raising.
  const std::string out_of_bounds = "Variant or safe array index out of bounds";
  EXPECT_EQ(ErrorText([&] { bytes.GetElement({0}); }), out_of_bounds);
  EXPECT_EQ(ErrorText([&] { bytes.GetElement({4}); }), out_of_bounds);
  EXPECT_EQ(ErrorText([&] { bytes.GetElement({1, 1}); }), out_of_bounds);
  EXPECT_EQ(ErrorText([&] { bytes.ArrayLowBound(2); }), out_of_bounds);
  EXPECT_EQ(ErrorText([] { Variant(1).GetElement({0}); }), "Variant is not an array");
  EXPECT_EQ(Variant(1).ArrayDimCount(), 0);

  // Two dimensions, 0..1 by -2..2, ten elements; element (i, j) holds i*10+j, so (1,-2) reads 8
  // and (0,2) reads 2, showing that negative low bounds are offset per dimension.
  Variant grid = VarArrayCreate({TVarArrayBound{0, 1}, TVarArrayBound{-2, 2}}, varInteger);
  for (int32_t i = 0; i <= 1; ++i) {
    for (int32_t j = -2; j <= 2; ++j) grid.PutElement({i, j}, Variant(i * 10 + j));
  }
  EXPECT_EQ(grid.GetElement({1, -2}).AsInteger(), 8);
  EXPECT_EQ(grid.GetElement({0, 2}).AsInteger(), 2);

  // VarArrayOf indexes from 0, so three values give high bound 2; each element keeps its own type.
  Variant keys = VarArrayOf({Variant(5), Variant("abc"), Variant::Null()});
  EXPECT_EQ(VarType(keys), varArray | varVariant);
  EXPECT_EQ(keys.ArrayHighBound(1), 2);
  EXPECT_EQ(keys.GetElement({1}).VarType(), varString);
  EXPECT_TRUE(keys.GetElement({2}).IsNull());

  // HighBound = LowBound - 1 is a valid empty dimension; one lower fails, as do varString elements
  // and bounds spanning the whole int32 range.
  EXPECT_EQ(VarArrayCreate({TVarArrayBound{0, -1}}, varVariant).ArrayHighBound(1), -1);
  const std::string bad = "Error creating variant or safe array";
  EXPECT_EQ(ErrorText([] { VarArrayCreate({TVarArrayBound{0, -2}}, varVariant); }), bad);
  EXPECT_EQ(ErrorText([] { VarArrayCreate({TVarArrayBound{0, 1}}, varString); }), bad);
  EXPECT_EQ(ErrorText([] { VarArrayCreate({TVarArrayBound{INT32_MIN, INT32_MAX}}, varByte); }), bad);
}

}  // namespace
}  // namespace rtl

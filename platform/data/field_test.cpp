// Field kinds: the As... conversions as tables, null handling, BLOB and memo values through
// streams, and the text forms under another locale.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/database_error.h"
#include "platform/data/field_kinds.h"
#include "platform/data/testing/row_vector_data_set.h"
#include "platform/rtl/format_settings.h"

namespace data {
namespace {

using testing::TRowVectorDataSet;

// One column "Value" of the given kind, open on one new row.
class OneValue {
 public:
  // Names the data set "Reading", the prefix every expected error message carries; Append leaves
  // the new row in insert state, so values can be set before any Post.
  OneValue(TFieldType type, int32_t size) {
    rows_.SetName("Reading");
    rows_.AddColumn("Value", type, size);
    rows_.Open();
    rows_.Append();
  }
  TField& Field() { return rows_.FieldByName("Value"); }
  TRowVectorDataSet& Rows() { return rows_; }

 private:
  TRowVectorDataSet rows_;
};

// When fails is set, expected holds the message without the "Reading: " prefix that the test adds.
struct ConversionCase {
  const char* label;
  TFieldType type;
  int32_t size;
  std::function<void(TField&)> act;
  std::string expected;  // the text afterwards, or the error's message
  bool fails = false;
};

// Gives each parameterized case its label in test output.
void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.label;
}

class FieldConversionTest : public ::testing::TestWithParam<ConversionCase> {
 protected:
  // Invariant settings for each case, so the expected texts do not depend on the machine's locale.
  FieldConversionTest() : settings_(rtl::FormatSettings::Invariant()) {}
  rtl::ScopedFormatSettings settings_;
};

// The text is checked in the edited row and again after Post, so a value that changes on its way
// to the record shows up. Only act runs inside the throwing lambda, so an error during setup is
// not taken for the expected one.
TEST_P(FieldConversionTest, GivesTheTextOrTheError) {
  const ConversionCase& c = GetParam();
  OneValue value(c.type, c.size);
  if (c.fails) {
    EXPECT_THAT([&] { c.act(value.Field()); },
                ::testing::ThrowsMessage<EDatabaseError>("Reading: " + c.expected));
    return;
  }
  c.act(value.Field());
  EXPECT_EQ(value.Field().AsString(), c.expected);
  value.Rows().Post();
  EXPECT_EQ(value.Field().AsString(), c.expected) << "after the post";
}

// Each helper captures its argument by value, since the acts run after the helper has returned.
auto Text(std::string text) {
  return [text](TField& f) { f.SetAsString(text); };
}
auto Integer(int64_t n) {
  return [n](TField& f) { f.SetAsLargeInt(n); };
}
auto Float(double x) {
  return [x](TField& f) { f.SetAsFloat(x); };
}
// Writes first and reads second, for errors raised only on reading: "12x" is stored in a string
// field without complaint and fails only on AsInteger.
template <class Read>
auto ReadAfter(std::string text, Read read) {
  return [text, read](TField& f) {
    f.SetAsString(text);
    read(f);
  };
}

// A size-5 string keeps "Pisto"; three two-byte characters are six bytes, so size 5 would split
// the third and four bytes are kept; a wide string's size counts UTF-16 units. Halves round to
// even: 2.5 gives 2, 3.5 gives 4, and currency scaled by 10000 turns 25000 into 2 and -35000 into
// -4. Bytes are padded with zeros to four, var bytes cut to four, and a date drops the fraction
// .75.
const ConversionCase kConversions[] = {
    {"string cut to its size", ftString, 5, Text("Piston ring"), "Pisto"},
    {"string cut before a split character", ftString, 5, Text("\xC3\x84\xC3\x96\xC3\x9C"),
     "\xC3\x84\xC3\x96"},
    {"string from integer", ftString, 10, Integer(-42), "-42"},
    {"string from float", ftString, 10, Float(2.5), "2.5"},
    {"string from boolean", ftString, 5, [](TField& f) { f.SetAsBoolean(true); }, "True"},
    {"string not an integer", ftString, 10, ReadAfter("12x", [](TField& f) { f.AsInteger(); }),
     "'12x' is not a valid integer value for field 'Value'", true},
    {"string empty keeps a value", ftString, 10, Text(""), ""},
    {"wide string cut to its size", ftWideString, 3, Text("\xC3\x96lk\xC3\xBChler"), "\xC3\x96lk"},
    {"smallint lowest", ftSmallint, 0, Text("-32768"), "-32768"},
    {"smallint above its range", ftSmallint, 0, Text("32768"),
     "32768 is not a valid value for field 'Value'. The allowed range is -32768 to 32767", true},
    {"smallint from a half rounds to even", ftSmallint, 0, Float(2.5), "2"},
    {"smallint from another half", ftSmallint, 0, Float(3.5), "4"},
    {"smallint from a decimal text", ftSmallint, 0, Text("12.5"),
     "'12.5' is not a valid integer value for field 'Value'", true},
    {"word highest", ftWord, 0, Text("65535"), "65535"},
    {"word below zero", ftWord, 0, Integer(-1),
     "-1 is not a valid value for field 'Value'. The allowed range is 0 to 65535", true},
    {"integer with blanks", ftInteger, 0, Text(" 2147483647 "), "2147483647"},
    {"integer above its range", ftInteger, 0, Integer(2147483648LL),
     "2147483648 is not a valid value for field 'Value'. The allowed range is -2147483648 to 2147483647",
     true},
    {"integer from NaN", ftInteger, 0, Float(std::nan("")),
     "NAN is not a valid value for field 'Value'. The allowed range is -2147483648 to 2147483647", true},
    {"integer as boolean", ftInteger, 0, [](TField& f) { f.AsBoolean(); },
     "Cannot access field 'Value' as type Boolean", true},
    {"integer from a currency half", ftInteger, 0,
     [](TField& f) { f.SetAsCurrency(rtl::Currency::FromScaled(25000)); }, "2"},
    {"integer from a negative currency half", ftInteger, 0,
     [](TField& f) { f.SetAsCurrency(rtl::Currency::FromScaled(-35000)); }, "-4"},
    {"largeint highest", ftLargeint, 0, Text("9223372036854775807"), "9223372036854775807"},
    {"largeint read as integer", ftLargeint, 0, ReadAfter("3000000000", [](TField& f) { f.AsInteger(); }),
     "3000000000 is not a valid value for field 'Value'. The allowed range is -2147483648 to 2147483647",
     true},
    {"float text", ftFloat, 0, Text("12.5"), "12.5"},
    {"float shortest digits", ftFloat, 0, Float(0.1 + 0.2), "0.3"},
    {"float fifteen digits", ftFloat, 0, Float(2.0 / 3.0), "0.666666666666667"},
    {"float large", ftFloat, 0, Float(1e20), "1E20"},
    {"float not a number", ftFloat, 0, Text("BN 70"),
     "'BN 70' is not a valid floating point value for field 'Value'", true},
    {"float infinite", ftFloat, 0, Float(HUGE_VAL),
     "'INF' is not a valid floating point value for field 'Value'", true},
    {"currency four decimals", ftCurrency, 0,
     [](TField& f) { f.SetAsCurrency(rtl::Currency::FromScaled(12345)); }, "1.2345"},
    {"boolean yes", ftBoolean, 0, Text("yes"), "True"},
    {"boolean F", ftBoolean, 0, Text("F"), "False"},
    {"boolean unknown word", ftBoolean, 0, Text("maybe"),
     "'maybe' is not a valid boolean value for field 'Value'", true},
    {"boolean as integer", ftBoolean, 0, [](TField& f) { f.AsInteger(); },
     "Cannot access field 'Value' as type Integer", true},
    {"date text", ftDate, 0, Text("3/1/2005"), "3/1/2005"},
    {"date drops the time", ftDate, 0, Float(38412.75), "3/1/2005"},
    {"date not a date", ftDate, 0, Text("31/31/2005"), "'31/31/2005' is not a valid date for field 'Value'",
     true},
    {"date beyond 9999", ftDate, 0, Float(2958466.0),
     "'2958466' is not a valid date and time for field 'Value'", true},
    {"time text", ftTime, 0, Text("10:30:15"), "10:30:15"},
    {"date and time text", ftDateTime, 0, Text("3/1/2005 10:30:00"), "3/1/2005 10:30:00"},
    {"bytes padded with zeros", ftBytes, 4, Text("AB"), std::string("AB\0\0", 4)},
    {"var bytes cut to their size", ftVarBytes, 4, Text("ABCDEF"), "ABCD"},
    {"memo keeps its lines", ftMemo, 0, Text("Liner wear\r\nring 2 sticking"),
     "Liner wear\r\nring 2 sticking"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FieldConversionTest, ::testing::ValuesIn(kConversions));

// Size 8 is passed to every kind and used only by the sized ones. The text per kind is one each
// can take: "7" suits strings, numbers, bytes and BLOBs alike. Null is reached twice, once through
// a null Variant and once through Clear.
TEST(FieldTest, NullReadsAsEmptyValuesAndEveryKindCanBeCleared) {
  for (TFieldType type :
       {ftString,  ftWideString, ftSmallint, ftInteger,  ftWord,      ftLargeint, ftFloat,    ftCurrency,
        ftBoolean, ftDate,       ftTime,     ftDateTime, ftTimeStamp, ftBytes,    ftVarBytes, ftBlob,
        ftMemo,    ftGuid,       ftAutoInc,  ftBCD,      ftGraphic,   ftFixedChar}) {
    SCOPED_TRACE(FieldTypeName(type));
    OneValue value(type, 8);
    TField& field = value.Field();
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsString(), "");
    EXPECT_TRUE(field.AsVariant().IsNull());
    const char* text = type == ftBoolean                                               ? "T"
                       : (type == ftDate || type == ftDateTime || type == ftTimeStamp) ? "1/2/2003"
                       : type == ftTime                                                ? "10:00"
                                                                                       : "7";
    field.SetAsString(text);
    EXPECT_FALSE(field.IsNull());
    field.SetAsVariant(rtl::Variant::Null());
    EXPECT_TRUE(field.IsNull());
    field.SetAsString(text);
    field.Clear();
    EXPECT_TRUE(field.IsNull());
  }
}

// A string Variant stored in an integer reads back as an integer Variant, and 2.5 reads as 2. Two
// bytes in a three-byte var-bytes field read back as an array with high bound 1, so the count
// written is kept rather than padded to the size.
TEST(FieldTest, VariantsKeepTheirKinds) {
  OneValue number(ftInteger, 0);
  number.Field().SetAsVariant(rtl::Variant("15"));
  EXPECT_EQ(number.Field().AsVariant().VarType(), rtl::varInteger);
  number.Field().SetAsVariant(rtl::Variant(2.5));
  EXPECT_EQ(number.Field().AsInteger(), 2);

  OneValue bytes(ftVarBytes, 3);
  bytes.Field().SetAsVariant(rtl::VarArrayOf({rtl::Variant(1), rtl::Variant(255)}));
  const rtl::Variant read = bytes.Field().AsVariant();
  ASSERT_TRUE(read.IsArray());
  EXPECT_EQ(read.ArrayHighBound(1), 1);
  EXPECT_EQ(read.GetElement({1}).AsInteger(), 255);

  OneValue date(ftDate, 0);
  date.Field().SetAsVariant(rtl::Variant::FromDate(38412.0));
  EXPECT_EQ(date.Field().AsVariant().VarType(), rtl::varDate);
  EXPECT_EQ(date.Field().AsDateTime(), 38412.0);
}

// Under a ',' decimal separator a float reads "5,12" and writes its text back with ','.
TEST(FieldTest, NumbersFollowTheLocaleDecimalSeparator) {
  rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  rtl::ScopedFormatSettings scoped(comma);
  OneValue value(ftFloat, 0);
  value.Field().SetAsString("5,12");
  EXPECT_EQ(value.Field().AsString(), "5,12");
  value.Field().SetAsString("0.5");  // "." is read in every locale
  EXPECT_EQ(value.Field().AsString(), "0,5");
  EXPECT_EQ(value.Field().AsFloat(), 0.5);
}

// kNoDateNumber is written straight into the buffer with SetData. A date holding it reads as null,
// empty text and 0.0. A date-time with that day and 43200000 ms, half of the 86400000 in a day, is
// not null and reads 0.5; with 0 ms it reads as null.
TEST(FieldTest, NoDateReadsAsNull) {
  OneValue date(ftDate, 0);
  const int32_t no_date = kNoDateNumber;
  date.Field().SetData(&no_date);
  EXPECT_TRUE(date.Field().IsNull());
  EXPECT_EQ(date.Field().AsString(), "");
  EXPECT_EQ(date.Field().AsDateTime(), 0.0);

  OneValue stamp(ftDateTime, 0);
  TDateTimeRec time_only{kNoDateNumber, 43200000};
  stamp.Field().SetData(&time_only);
  EXPECT_FALSE(stamp.Field().IsNull()) << "a time without a date stands on day 0";
  EXPECT_EQ(stamp.Field().AsDateTime(), 0.5);
  time_only.Milliseconds = 0;
  stamp.Field().SetData(&time_only);
  EXPECT_TRUE(stamp.Field().IsNull());
}

// The text of each integer kind at its limits, at zero and below it, byte for byte.
TEST(FieldTest, IntegerKindsWriteTheirLimits) {
  struct Case {
    TFieldType type;
    int64_t value;
    const char* text;
  };
  const Case cases[] = {{ftSmallint, -32768, "-32768"},
                        {ftSmallint, 32767, "32767"},
                        {ftWord, 0, "0"},
                        {ftWord, 65535, "65535"},
                        {ftInteger, INT32_MIN, "-2147483648"},
                        {ftInteger, INT32_MAX, "2147483647"},
                        {ftInteger, 0, "0"},
                        {ftInteger, -7, "-7"},
                        {ftAutoInc, 10, "10"},
                        {ftLargeint, INT64_MIN, "-9223372036854775808"},
                        {ftLargeint, INT64_MAX, "9223372036854775807"}};
  for (const Case& c : cases) {
    OneValue value(c.type, 0);
    // Every kind is set through the 64-bit setter, so each limit reaches the field unchanged and
    // meets the field's own range check.
    value.Field().SetAsLargeInt(c.value);
    EXPECT_EQ(value.Field().AsString(), c.text) << FieldTypeName(c.type);
  }
}

TEST(FieldTest, ReadOnlyFieldsRefuseValues) {
  OneValue value(ftInteger, 0);
  // The row is still in insert state from Append, so the refusal comes from the read-only flag,
  // not from the data set's state.
  value.Field().SetReadOnly(true);
  EXPECT_THAT([&] { value.Field().SetAsInteger(3); },
              ::testing::ThrowsMessage<EDatabaseError>("Reading: Field 'Value' cannot be modified"));
}

// 100 characters are posted, then 10 bytes go through a write stream; once it is freed, the value
// is exactly those 10 bytes, not them laid over the first 10 of the old 100.
TEST(BlobFieldTest, AWriteStreamReplacesTheWholeValue) {
  OneValue remarks(ftMemo, 0);
  auto& field = dynamic_cast<TBlobField&>(remarks.Field());
  field.SetAsString(std::string(100, 'x'));
  remarks.Rows().Post();
  remarks.Rows().Edit();
  {
    // The stream is freed at the end of this block, before Modified is checked.
    auto stream = remarks.Rows().CreateBlobStream(field, bmWrite);
    stream->WriteBuffer("0123456789", 10);
  }
  EXPECT_TRUE(field.Modified());
  remarks.Rows().Post();
  EXPECT_EQ(field.AsString(), "0123456789");
  EXPECT_EQ(field.BlobSize(), 10);
}

TEST(BlobFieldTest, ReadingMarksNothingAndWritingNeedsAnEdit) {
  OneValue remarks(ftBlob, 0);
  auto& field = dynamic_cast<TBlobField&>(remarks.Field());
  field.SetAsString("scavenge port deposits");
  remarks.Rows().Post();
  // Modified is reset after the post so the checks below see only what the read stream does.
  field.SetModified(false);
  int32_t changes = 0;
  remarks.Rows().SetAfterEdit([&changes](TDataSet&) { ++changes; });
  {
    // Reads 8 of the 22 stored bytes; the block frees the stream before the checks.
    auto stream = remarks.Rows().CreateBlobStream(field, bmRead);
    char first[8] = {};
    EXPECT_EQ(stream->Read(first, 8), 8);
  }
  EXPECT_FALSE(field.Modified());
  EXPECT_FALSE(remarks.Rows().Modified());
  // After Post the data set is in browse state, so opening a write stream is refused.
  EXPECT_THAT([&] { remarks.Rows().CreateBlobStream(field, bmWrite); },
              ::testing::ThrowsMessage<EDatabaseError>("Reading: Dataset not in edit or insert mode"));
  remarks.Rows().Edit();
  // Clear in edit state nulls the value while OldValue still gives the posted text, and Cancel
  // brings that text back.
  field.Clear();
  EXPECT_TRUE(field.IsNull());
  EXPECT_EQ(field.OldValue().AsString(), "scavenge port deposits");
  remarks.Rows().Cancel();
  EXPECT_EQ(field.AsString(), "scavenge port deposits");
}

}  // namespace
}  // namespace data

/*
 * Tests for TQVXVariant that pin down its behaviour through the public interface only: typed
 * setters keep a type the variant already has and convert into it, empty text and failed
 * conversions leave nulls, owned and borrowed buffers are told apart by Data and NotOwned, and the
 * stream form is checked byte for byte and against damaged input. The helpers turn an engine error
 * into its native code and a variant into or out of the bytes of a memory stream. The allocation
 * test is built only under AddressSanitizer and checks that fixed-size values never reach the
 * memory manager.
 */
#include "engine/values/qvx_variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/testing/allocation_count_test_support.h"
#include "engine/values/testing/value_test_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx {
namespace {

class QVXVariant : public ::testing::Test {
 protected:
  // Each test runs under the invariant format settings, held for the fixture's lifetime, so texts
  // such as "12.5" do not depend on the machine's locale.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
};

// Runs the action and returns the NativeError of an EQVXException it raises, or 0 when it returns
// normally; exceptions of other types pass through and fail the test.
int32_t ErrorCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQVXException& e) {
    return e.NativeError();
  }
  return 0;
}

// The exact bytes SaveToStream writes: type byte, null byte, then for a value an int32 size and
// the data.
std::vector<uint8_t> Saved(const TQVXVariant& v) {
  TQVXMemoryStream stream;
  v.SaveToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// Builds a stream from the bytes, rewinds it to the start so LoadFromStream reads from the first
// byte, and loads; an empty vector gives an empty stream, as the damaged-stream cases need.
void LoadBytes(TQVXVariant& v, const std::vector<uint8_t>& bytes) {
  TQVXMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  v.LoadFromStream(stream);
}

// A typed setter converts into the variant's own type when it has one; only a variant of type
// bdtNone takes the setter's type.
TEST_F(QVXVariant, SettersKeepTheTypeTheVariantHas) {
  TQVXVariant text(bdtString), untyped;
  text.SetAsInteger(42);
  EXPECT_EQ(text.BaseType(), bdtString);
  // The String value "42" takes three bytes: two characters and the terminator.
  EXPECT_EQ(text.DataSize(), 3);
  EXPECT_EQ(text.GetAsString(), "42");
  untyped.SetAsInteger(42);
  EXPECT_EQ(untyped.BaseType(), bdtInt32);
  EXPECT_EQ(untyped.DataSize(), 4);

  // A failed conversion raises 30051 and leaves a null, but the variant keeps its Int16 type.
  TQVXVariant small(bdtInt16);
  small.SetAsString("12");
  EXPECT_EQ(small.GetAsSmallInt(), 12);
  try {
    small.SetAsString("x");
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Cannot cast from 'STRING' to 'SMALLINT' - Native error: 30051");
  }
  EXPECT_TRUE(small.IsNull());
  EXPECT_EQ(small.BaseType(), bdtInt16);

  TQVXVariant byte(bdtUInt8);
  EXPECT_EQ(ErrorCode([&] { byte.SetAsString("300"); }), 30051);  // never 44
  // 255.5 fits a UInt8 without error and reads back as 255, so the fraction is dropped rather than
  // rounded up to 256.
  EXPECT_EQ(ErrorCode([&] { byte.SetAsDouble(255.5); }), 0);
  EXPECT_EQ(byte.GetAsByte(), 255);
}

// An empty text is stored as a null, and a null reads back as the empty text for text getters but
// raises 30016 for numeric ones.
TEST_F(QVXVariant, EmptyTextStoresNullAndNullReadsAsEmptyText) {
  TQVXVariant v(bdtString);
  v.SetAsString("abc");
  v.SetAsString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.GetAsString(), "");
  EXPECT_EQ(v.GetAsWideString(), u"");
  EXPECT_EQ(v.GetStringLength(), -1);
  EXPECT_EQ(ErrorCode([&] { v.GetAsInteger(); }), 30016);
  try {
    v.CheckNotNull();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Value is Null - Native error: 30016");
  }
  // The empty wide text is a null before any conversion, so even an Int32 variant ends up null
  // rather than raising.
  TQVXVariant wide(bdtInt32);
  wide.SetAsWideString(u"");
  EXPECT_TRUE(wide.IsNull());
  // A text ends at its first zero character.
  v.SetAsString(std::string_view("ab\0cd", 5));
  EXPECT_EQ(v.GetAsString(), "ab");
  EXPECT_EQ(v.GetStringLength(), 2);
}

// Each typed setter on an untyped variant, read back through its own getter and through a wider or
// different type.
TEST_F(QVXVariant, TypedAccessorsRoundTrip) {
  TQVXVariant v;
  v.SetAsShortInt(-5);
  EXPECT_EQ(v.GetAsShortInt(), -5);
  EXPECT_EQ(v.GetAsLargeInt(), -5);
  v.Clear();
  v.SetAsCardinal(4000000000u);
  EXPECT_EQ(v.GetAsCardinal(), 4000000000u);
  EXPECT_EQ(v.GetAsDouble(), 4000000000.0);
  v.Clear();
  v.SetAsExtended(1.0L / 3);
  // An Extended value is stored in 10 bytes, not in sizeof(long double).
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(v.GetAsExtended(), 1.0L / 3);
  v.Clear();
  v.SetAsWideString(u"h\u00e9");
  EXPECT_EQ(v.GetStringLength(), 2);
  EXPECT_EQ(v.GetAsString(), "h\u00e9");
  v.Clear();
  v.SetAsBoolean(true);
  EXPECT_EQ(v.BaseType(), bdtLogical);
  EXPECT_EQ(v.GetAsSmallInt(), 1);  // conversions read true as 1
  EXPECT_TRUE(v.GetAsBoolean());
  v.Clear();
  const TDateTime when = rtl::EncodeDateTime(2005, 3, 1, 10, 20, 30, 0);
  v.SetAsDateTime(when);
  EXPECT_EQ(v.GetAsDateTimeRec().DayNumber, 732006);
  // 10:20:30 is 10*3600000 + 20*60000 + 30*1000 = 37230000 milliseconds after midnight.
  EXPECT_EQ(v.GetAsDateTimeRec().Milliseconds, 37230000);
  EXPECT_EQ(v.GetAsDateTime(), when);
  EXPECT_EQ(v.GetAsDate(), rtl::EncodeDate(2005, 3, 1));
  v.Clear(bdtDate);
  v.SetAsDate(when);
  EXPECT_EQ(v.GetAsDateNumber(), 732006);
  v.Clear(bdtTime);
  v.SetAsTime(when);
  EXPECT_EQ(v.GetAsTimeMs(), 37230000);
  // GetAsTime divides the milliseconds by the 86400000 of a day: 37230000 / 86400000.
  EXPECT_DOUBLE_EQ(v.GetAsTime(), 37230000.0 / 86400000);
  v.Clear();
  v.SetAsCurrency(12.5);
  EXPECT_EQ(v.GetAsString(), "12.5");
}

// The empty date number reads as 0 through the date getters, as the empty text through GetAsString
// and as false through GetAsBoolean.
TEST_F(QVXVariant, EmptyDateNumberReadsAsZero) {
  TQVXVariant date, stamp;
  date.SetAsDateNumber(EmptyDateNumber);
  EXPECT_EQ(date.GetAsDate(), 0.0);
  EXPECT_EQ(date.GetAsString(), "");
  EXPECT_FALSE(date.GetAsBoolean());
  stamp.SetAsDateTimeRec(TQVXDateTimeRec{EmptyDateNumber, 0});
  EXPECT_EQ(stamp.GetAsDateTime(), 0.0);
  EXPECT_EQ(stamp.GetAsDouble(), 0.0);
}

// Setting a value of the variant's own type rewrites the bytes it already holds, so Data keeps its
// address.
TEST_F(QVXVariant, SetterOfTheSameTypeWritesInPlace) {
  TQVXVariant v;
  v.SetAsInteger(1);
  const uint8_t* buffer = v.Data();
  v.SetAsInteger(2);
  EXPECT_EQ(v.Data(), buffer);
  EXPECT_EQ(v.GetAsInteger(), 2);
  v.SetNull();
  v.SetAsInteger(3);  // a null that still holds its buffer takes the value in place
  EXPECT_EQ(v.Data(), buffer);
  EXPECT_FALSE(v.IsNull());
  // SetData with copying reuses an owned block of the same size.
  const int32_t other = 7;
  // The owned buffer is 4 bytes and the new value is 4 bytes, so SetData copies into it instead of
  // taking new storage.
  v.SetData(&other, 4, bdtInt32, true);
  EXPECT_EQ(v.Data(), buffer);
  EXPECT_EQ(v.GetAsInteger(), 7);
}

// Assign with copy_data gives the target bytes of its own; without it the target borrows the
// source's buffer and sees later in-place writes.
TEST_F(QVXVariant, AssignCopiesOrShares) {
  TQVXVariant source;
  source.SetAsInteger(5);
  {
    TQVXVariant copy, shared;
    copy.Assign(source, true);
    shared.Assign(source, false);
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(copy.NotOwned(), 0);
    EXPECT_EQ(shared.Data(), source.Data());
    EXPECT_EQ(shared.NotOwned(), 255);
    source.SetAsInteger(6);  // in place: the shared copy sees it
    EXPECT_EQ(shared.GetAsInteger(), 6);
    EXPECT_EQ(copy.GetAsInteger(), 5);
  }  // freeing both copies leaves the source's buffer alone
  EXPECT_EQ(source.GetAsInteger(), 6);
  // Assigning a null copies both the null and the source's type, replacing the target's Int32
  // value.
  TQVXVariant null_source(bdtString), target;
  target.SetAsInteger(1);
  target.Assign(null_source, true);
  EXPECT_TRUE(target.IsNull());
  EXPECT_EQ(target.BaseType(), bdtString);
}

// GetData copies a value's bytes out, reports false when there is nothing to copy, and raises when
// the target is too small.
TEST_F(QVXVariant, GetData) {
  TQVXVariant v;
  uint8_t out[8] = {};
  // A default-constructed variant is null, so nothing is copied.
  EXPECT_FALSE(v.GetData(out, -1));
  v.SetAsString("a");
  EXPECT_TRUE(v.GetData(out, -1));
  EXPECT_EQ(std::memcmp(out, "a", 2), 0);
  // "a" plus its terminator is 2 bytes, so a 1-byte buffer raises 20056.
  EXPECT_EQ(ErrorCode([&] { v.GetData(out, 1); }), 20056);
  v.SetData("", 1, bdtString, true);  // only the terminator
  EXPECT_FALSE(v.GetData(out, -1));
  const int32_t record_value = 77;
  // Without copy_data the variant points straight at record_value and marks it borrowed.
  v.SetData(&record_value, 4, bdtInt32, false);
  EXPECT_EQ(v.NotOwned(), 255);
  EXPECT_EQ(v.Data(), reinterpret_cast<const uint8_t*>(&record_value));
  EXPECT_EQ(v.GetAsInteger(), 77);
}

// SetDataType turns an unconvertible value into a null of the new type, whereas ConvertTo raises
// and keeps the old value.
TEST_F(QVXVariant, SetDataTypeAndConvertTo) {
  TQVXVariant v;
  v.SetAsString("abc");
  v.SetDataType(bdtInt32);  // cannot convert: a null of the new type
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.BaseType(), bdtInt32);
  v.SetAsString("12");  // converted to the Int32 it now is
  v.SetDataType(bdtDouble);
  EXPECT_EQ(v.BaseType(), bdtDouble);
  EXPECT_EQ(v.GetAsDouble(), 12.0);
  TQVXVariant null_value(bdtString);
  null_value.SetDataType(bdtDate);
  EXPECT_EQ(null_value.BaseType(), bdtDate);

  TQVXVariant failing;
  failing.SetAsString("abc");
  EXPECT_EQ(ErrorCode([&] { failing.ConvertTo(bdtInt32); }), 30051);
  EXPECT_EQ(failing.BaseType(), bdtString);  // unchanged
  EXPECT_EQ(failing.GetAsString(), "abc");

  TQVXVariant memo;
  memo.SetData("memo", 4, bdtClob, true);  // a Clob holds no terminator
  memo.ConvertTo(bdtString);
  // ConvertTo adds the terminator a String needs: 4 characters become 5 bytes.
  EXPECT_EQ(memo.DataSize(), 5);
  EXPECT_EQ(memo.GetAsString(), "memo");
}

// The saved bytes: a null is only the type byte and 255, and a value's int32 size counts every
// byte, terminator included.
TEST_F(QVXVariant, StoredFormMatchesTheByteLayout) {
  TQVXVariant null_value(bdtInt32), text, number, extended;
  EXPECT_EQ(Saved(null_value), (std::vector<uint8_t>{0x07, 0xFF}));
  text.SetAsString("ab");
  // Size 3 is "ab" plus its one-byte terminator.
  EXPECT_EQ(Saved(text), (std::vector<uint8_t>{0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00}));
  number.SetAsInteger(-2);
  EXPECT_EQ(Saved(number),
            (std::vector<uint8_t>{0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
  extended.SetAsExtended(1.0L);
  EXPECT_EQ(Saved(extended), (std::vector<uint8_t>{0x0E, 0x00, 0x0A, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0,
                                                   0x80, 0xFF, 0x3F}));
  TQVXVariant wide;
  wide.SetAsWideString(u"a");
  // Size 4 is one wide code unit plus the two-byte terminator.
  EXPECT_EQ(Saved(wide), (std::vector<uint8_t>{0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00}));
}

// Saving and loading reproduces type, nullness and every data byte, and the loaded variant owns
// its buffer even when the original's type or buffer differed.
TEST_F(QVXVariant, StreamRoundTripOfEveryKind) {
  std::vector<std::unique_ptr<TQVXVariant>> values;
  const auto add = [&](auto set) {
    values.push_back(std::make_unique<TQVXVariant>());
    set(*values.back());
  };
  add([](TQVXVariant& v) { v.SetAsString("h\u00e9llo"); });
  add([](TQVXVariant& v) { v.SetAsWideString(u"w\U0001F600"); });
  add([](TQVXVariant& v) { v.SetAsLargeInt(-1234567890123LL); });
  add([](TQVXVariant& v) { v.SetAsExtended(-3.25L); });
  add([](TQVXVariant& v) { v.SetAsDateTimeRec({732006, 37230000}); });
  add([](TQVXVariant& v) { v.SetAsBoolean(true); });
  add([](TQVXVariant& v) { v.SetData("\x01\x02\x03", 3, bdtBlob, true); });
  add([](TQVXVariant& v) { v.Clear(bdtDouble); });
  add([](TQVXVariant& v) { v.Clear(bdtNone); });  // a variant that never had a type
  for (const auto& original : values) {
    TQVXVariant loaded;
    LoadBytes(loaded, Saved(*original));
    EXPECT_EQ(loaded.BaseType(), original->BaseType());
    EXPECT_EQ(loaded.IsNull(), original->IsNull());
    EXPECT_EQ(loaded.NotOwned(), 0);
    if (!original->IsNull()) {
      ASSERT_EQ(loaded.DataSize(), original->DataSize());
      EXPECT_EQ(std::memcmp(loaded.Data(), original->Data(), static_cast<size_t>(loaded.DataSize())), 0);
    }
  }
}

// Every damaged stream raises its own engine code and leaves the variant null, not holding the 99
// it had before.
TEST_F(QVXVariant, DamagedStreamsRaiseAndLeaveNull) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"empty stream", {}, 10183},
      {"type only", {0x07}, 10184},
      {"type 0 with a value", {0x00, 0x00, 1, 0, 0, 0, 0}, 10183},
      {"type 25", {25, 0x00, 1, 0, 0, 0, 0}, 10183},
      {"null byte 7", {0x07, 0x07}, 10184},
      {"size missing", {0x07, 0x00, 4, 0}, 10185},
      {"Int32 of 5 bytes", {0x07, 0x00, 5, 0, 0, 0, 1, 2, 3, 4, 5}, 10185},
      {"Int32 of 2 bytes", {0x07, 0x00, 2, 0, 0, 0, 1, 2}, 10185},
      {"negative size", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 10185},
      {"size beyond the stream", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, 10185},
      {"empty string without terminator", {0x03, 0x00, 0, 0, 0, 0}, 10185},
      {"text without terminator", {0x03, 0x00, 2, 0, 0, 0, 'a', 'b'}, 10186},
      {"wide text of odd size", {0x04, 0x00, 3, 0, 0, 0, 'a', 0, 0}, 10185},
      {"wide text without terminator", {0x04, 0x00, 4, 0, 0, 0, 'a', 0, 'b', 0}, 10186},
      {"blob of no bytes", {0x12, 0x00, 0, 0, 0, 0}, 10185},
      {"data cut short", {0x0D, 0x00, 8, 0, 0, 0, 1, 2, 3}, 10186},
  };
  for (const Case& c : cases) {
    TQVXVariant v;
    v.SetAsInteger(99);
    // The case's description is printed with any failure, naming which stream failed.
    EXPECT_EQ(ErrorCode([&] { LoadBytes(v, c.bytes); }), c.code) << c.what;
    EXPECT_TRUE(v.IsNull()) << c.what;
  }
}

// SetAsVariant picks the base type from the Variant's type code, and GetAsVariant maps back,
// raising for types it cannot express.
TEST_F(QVXVariant, PlatformVariantExchange) {
  TQVXVariant v;
  v.SetAsVariant(rtl::Variant(int16_t{-3}));
  EXPECT_EQ(v.BaseType(), bdtInt16);
  v.Clear();
  // A platform Currency stores the value times 10000, so 15000 is 1.5.
  v.SetAsVariant(rtl::Variant(rtl::Currency::FromScaled(15000)));
  EXPECT_EQ(v.BaseType(), bdtCurrency);
  EXPECT_EQ(v.GetAsCurrency(), 1.5);
  v.Clear();
  // A date Variant becomes a DateTime, not a Date, value.
  v.SetAsVariant(rtl::Variant::FromDate(rtl::EncodeDate(2005, 3, 1)));
  EXPECT_EQ(v.BaseType(), bdtDateTime);
  v.Clear();
  v.SetAsVariant(rtl::Variant(u"wide"));
  EXPECT_EQ(v.BaseType(), bdtWideString);
  v.Clear();
  v.SetAsVariant(rtl::Variant("ansi"));
  EXPECT_EQ(v.BaseType(), bdtString);
  v.Clear();
  v.SetAsVariant(rtl::Variant(true));
  EXPECT_EQ(v.BaseType(), bdtLogical);
  v.Clear();
  v.SetAsVariant(rtl::Variant(uint32_t{4000000000u}));
  EXPECT_EQ(v.GetAsCardinal(), 4000000000u);
  v.Clear();
  v.SetAsVariant(rtl::Variant(5LL));
  EXPECT_EQ(v.BaseType(), bdtInt64);
  // A null Variant turns the variant that held an Int64 into a null.
  v.SetAsVariant(rtl::Variant::Null());
  EXPECT_TRUE(v.IsNull());
  try {
    v.SetAsVariant(rtl::VarArrayOf({rtl::Variant(1)}));
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Unsupported Variant Type 8204 - Native error: 30113");
  }

  TQVXVariant out;
  EXPECT_TRUE(out.GetAsVariant().IsNull());
  out.SetAsWord(7);
  EXPECT_EQ(out.GetAsVariant().VarType(), rtl::varWord);
  out.Clear();
  out.SetAsExtended(2.5L);
  // Extended has no Variant type of its own and comes back as a Double Variant.
  EXPECT_EQ(out.GetAsVariant().VarType(), rtl::varDouble);
  out.Clear();
  out.SetAsTimeMs(43200000);
  EXPECT_EQ(out.GetAsVariant().VarType(), rtl::varDate);
  // 43200000 milliseconds is half of the 86400000 in a day, so the date Variant holds 0.5.
  EXPECT_EQ(out.GetAsVariant().AsDate(), 0.5);
  out.Clear();
  out.SetAsString("x");
  EXPECT_EQ(out.GetAsVariant().AsString(), "x");
  out.SetData("ab", 2, bdtBlob, true);
  EXPECT_EQ(ErrorCode([&] { out.GetAsVariant(); }), 30052);  // no conversion from BLOB
  out.SetData("ab", 2, bdtClob, true);
  // A Clob reaches the unsupported-type error 30114, whose message names the type as MEMO.
  try {
    out.GetAsVariant();
    FAIL();
  } catch (const EQVXException& e) {
    EXPECT_EQ(e.Message(), "Unsupported Variant Type MEMO - Native error: 30114");
  }
}

// Owned values change between the inline buffer (fixed-size types) and blocks (texts) without
// losing a byte, and keep their stored form.
TEST_F(QVXVariant, ValuesMoveBetweenInlineBufferAndBlocks) {
  TQVXVariant v;
  v.SetAsString("12345");
  v.ConvertTo(bdtInt64);
  EXPECT_EQ(v.GetAsLargeInt(), 12345);
  // Type byte, null byte 0, size 8, then 12345 (0x3039) as a little-endian Int64.
  EXPECT_EQ(Saved(v), (std::vector<uint8_t>{8, 0, 8, 0, 0, 0, 0x39, 0x30, 0, 0, 0, 0, 0, 0}));
  v.ConvertTo(bdtString);
  EXPECT_EQ(v.GetAsString(), "12345");
  // The text "12345" converts into a 10-byte Extended.
  v.ConvertTo(bdtExtended);
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(v.GetAsExtended(), 12345.0L);
  v.SetData("abc", 4, bdtString, true);
  EXPECT_EQ(v.GetAsString(), "abc");
  const double d = 2.5;
  v.SetData(&d, 8, bdtDouble, true);
  EXPECT_EQ(v.GetAsDouble(), 2.5);
  // A copy of its own bytes, and values stored through a borrowed view, stay intact.
  v.SetData(v.Data(), 8, bdtDouble, true);
  EXPECT_EQ(v.GetAsDouble(), 2.5);
  TQVXVariant shared;
  shared.Assign(v, false);
  EXPECT_EQ(shared.Data(), v.Data());
  EXPECT_EQ(shared.NotOwned(), 255);
  shared.ConvertTo(bdtInt32);  // a borrowed value converts into a value of its own
  EXPECT_EQ(shared.NotOwned(), 0);
  EXPECT_NE(shared.Data(), v.Data());
  EXPECT_EQ(v.GetAsDouble(), 2.5);
  shared.Negate();
  // After the Int32 conversion, the negated value reads back as -2.
  EXPECT_EQ(shared.GetAsInteger(), -2);
  // A fixed-size value loaded from a stream, and a damaged one, behave as before.
  TQVXVariant loaded;
  LoadBytes(loaded, Saved(v));
  EXPECT_EQ(loaded.GetAsDouble(), 2.5);
  EXPECT_EQ(Saved(loaded), Saved(v));
  // A size of 4 that does not fit the type raises 10185, and the earlier 2.5 is replaced by a
  // null.
  EXPECT_EQ(ErrorCode([&] { LoadBytes(loaded, {13, 0, 4, 0, 0, 0, 1, 2, 3, 4}); }), 10185);
  EXPECT_TRUE(loaded.IsNull());
  // A record buffer's value stays a view: the variant follows the buffer.
  int32_t record_value = 41;
  // Without copy_data the variant keeps pointing into the caller's storage, so a later change to
  // record_value shows through.
  v.SetData(&record_value, 4, bdtInt32, false);
  record_value = 42;
  EXPECT_EQ(v.GetAsInteger(), 42);
  EXPECT_EQ(v.Data(), reinterpret_cast<uint8_t*>(&record_value));
}

#if defined(__SANITIZE_ADDRESS__)
// Numbers, dates and logicals are set, converted, copied and computed without a block of the
// memory manager; texts still take one.
TEST_F(QVXVariant, FixedSizeValuesTakeNoBlock) {
  // The test means nothing unless allocations are being counted, so it stops here when they are
  // not.
  ASSERT_TRUE(testing::CountAllocations());
  const int64_t before = testing::AllocationsCounted();
  {
    // The scope closes before the count is read, so destruction is counted as well.
    TQVXVariant a, b, c(bdtDouble), d;
    a.SetAsInteger(7);
    b.SetAsDouble(0.5);
    a.Multiply(b);  // Double
    a.Add(b);
    a.Divide(b);
    a.Negate();
    c.SetAsInteger(3);  // converted to the variant's Double
    d.Assign(a, true);
    d.ConvertTo(bdtInt64);
    d.SetAsDateTime(45000.25);
    d.SetAsBoolean(true);
    c.SetData(a.Data(), 8, bdtDouble, true);
    // Traced: 7 * 0.5 = 3.5, + 0.5 = 4.0, / 0.5 = 8.0, negated -8.0.
    EXPECT_EQ(a.GetAsDouble(), -8.0);
    EXPECT_EQ(c.GetAsDouble(), -8.0);
    EXPECT_EQ(a.GetAsInteger(), -8);
    EXPECT_EQ(a.Compare(c, false, false, false), crEqual);
  }
  // Nothing in the block, not even the conversions or copies, took an allocation.
  EXPECT_EQ(testing::AllocationsCounted() - before, 0);
  TQVXVariant text;
  text.SetAsString("x");
  // A String value, unlike the fixed-size ones, does take an allocation.
  EXPECT_GT(testing::AllocationsCounted() - before, 0);
}
#endif

}  // namespace
}  // namespace qvx

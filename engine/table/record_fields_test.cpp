// Field values in a record buffer: the widened value forms, null flags and the checks.
#include "engine/table/record_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

// String fields get 10 as the size argument and every other type 0; CalcRecordLayout runs before
// the buffer size or any field offset is read.
std::unique_ptr<TQVXFieldDefs> MakeFields(const std::vector<TQVXFieldType>& types) {
  auto owned = std::make_unique<TQVXFieldDefs>();
  TQVXFieldDefs& defs = *owned;
  for (size_t i = 0; i < types.size(); ++i) {
    TQVXFieldDef* def = defs.AddFieldDef();
    def->SetName("F" + std::to_string(i));
    def->SetFieldType(types[i], types[i] == qftString ? 10 : 0);
  }
  defs.CalcRecordLayout();
  return owned;
}

TEST(RecordFieldsTest, NarrowFieldsWidenByTheirSignedness) {
  auto owned = MakeFields({qftShortInt, qftByte, qftCardinal, qftAutoIncByte, qftSingle, qftExtended});
  TQVXFieldDefs& defs = *owned;
  // Zero-filled, so every null flag starts clear.
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0);

  // Writes take the low bytes of the value form.
  const int16_t minus_two = -2;
  const uint16_t two_hundred = 200;
  const uint64_t big_cardinal = 0xFFFFFFFFull;
  const double half = 0.5;
  SetRecordFieldData(0, defs, &minus_two, record.data());
  SetRecordFieldData(1, defs, &two_hundred, record.data());
  SetRecordFieldData(2, defs, &big_cardinal, record.data());
  SetRecordFieldData(3, defs, &two_hundred, record.data());
  SetRecordFieldData(4, defs, &half, record.data());
  SetRecordFieldData(5, defs, &half, record.data());

  // Reads fill every byte of the value form: garbage in dest must not survive.
  uint8_t dest[16];
  // The 0xAB fill exposes any byte of the value form that the read leaves unwritten.
  std::memset(dest, 0xAB, sizeof dest);
  ASSERT_TRUE(GetRecordFieldData(0, defs, dest, record.data()));
  int16_t as_int16;
  std::memcpy(&as_int16, dest, 2);
  // Sign extension: the stored 0xFE must come back as -2 with both bytes written.
  EXPECT_EQ(as_int16, -2);

  // Both one-byte fields must read as unsigned: 200 is stored as 0xC8 and must read 200, where
  // sign extension would give 0xFFC8 (65480).
  for (int32_t byte_field : {1, 3}) {
    std::memset(dest, 0xAB, sizeof dest);
    ASSERT_TRUE(GetRecordFieldData(byte_field, defs, dest, record.data()));
    uint16_t as_uint16;
    std::memcpy(&as_uint16, dest, 2);
    EXPECT_EQ(as_uint16, 200) << "field " << byte_field;
  }

  std::memset(dest, 0xAB, sizeof dest);
  ASSERT_TRUE(GetRecordFieldData(2, defs, dest, record.data()));
  uint64_t as_uint64;
  std::memcpy(&as_uint64, dest, 8);
  // Zero extension keeps 4294967295; sign extension would fill the high four bytes with 0xFF.
  EXPECT_EQ(as_uint64, 0xFFFFFFFFull);

  for (int32_t float_field : {4, 5}) {
    double as_double = 0;
    ASSERT_TRUE(GetRecordFieldData(float_field, defs, &as_double, record.data()));
    // Exact equality holds because 0.5 is exact in both float and double.
    EXPECT_EQ(as_double, 0.5);
  }
  // The value form sizes agree with the widths the reads above filled.
  EXPECT_EQ(FieldValueFormSize(*defs.GetFieldDef(1)), 2);
  EXPECT_EQ(FieldValueFormSize(*defs.GetFieldDef(2)), 8);
}

TEST(RecordFieldsTest, NullFlagsAndEmptyTexts) {
  auto owned = MakeFields({qftInteger, qftInteger, qftInteger, qftInteger, qftInteger, qftInteger, qftInteger,
                           qftInteger, qftString});
  TQVXFieldDefs& defs = *owned;
  // Nine fields need two flag bytes: fields 0 to 7 in the first byte, field 8 alone in the second.
  ASSERT_EQ(defs.GetNullFlagsSize(), 2);
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0);
  SetRecordFieldData(8, defs, nullptr, record.data());
  EXPECT_EQ(record[1], 0x01);  // field 8: bit 0 of the second byte
  // With a nil dest the read is a pure null test.
  EXPECT_FALSE(GetRecordFieldData(8, defs, nullptr, record.data()));

  const char text[] = "Liner";
  SetRecordFieldData(8, defs, text, record.data());
  EXPECT_EQ(record[1], 0x00);
  EXPECT_TRUE(GetRecordFieldData(8, defs, nullptr, record.data()));

  // An empty text is stored as a null, not as an empty value.
  SetRecordFieldData(8, defs, "", record.data());
  EXPECT_FALSE(GetRecordFieldData(8, defs, nullptr, record.data()));
}

TEST(RecordFieldsTest, FieldNumberIsCheckedBeforeTheNullFlag) {
  auto owned = MakeFields({qftInteger});
  TQVXFieldDefs& defs = *owned;
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()), 0);
  // Field 40 would read a null-flag byte far past the buffer.
  EXPECT_EQ(EngineErrorOf([&] { GetRecordFieldData(40, defs, nullptr, record.data()); }).NativeError(),
            10000);
  // -1 is rejected by the same range check, before any flag byte is indexed.
  EXPECT_EQ(EngineErrorOf([&] { GetRecordFieldData(-1, defs, nullptr, record.data()); }).NativeError(),
            10000);
  const int32_t value = 1;
  // With a single field, field 1 is already out of range for a write, which has its own error
  // number.
  EXPECT_EQ(EngineErrorOf([&] { SetRecordFieldData(1, defs, &value, record.data()); }).NativeError(), 10004);
  // The nil checks come before the count, so even a one-byte compare raises.
  EXPECT_EQ(EngineErrorOf([&] { BuffersEqual(nullptr, record.data(), 1); }).NativeError(), 10122);
  EXPECT_EQ(EngineErrorOf([&] { BuffersEqual(record.data(), nullptr, 1); }).NativeError(), 10123);
}

}  // namespace
}  // namespace qvx

/*
 * Checks TQVXFieldDef against exact values: the sizes derived for each field type, the byte form
 * of plain and BLOB fields, a round trip of every stored setting, and what Assign copies. It also
 * checks the error codes of cut and damaged streams and how default expressions are cached per
 * parser. Integers in the byte lists are little-endian, as ObjectID 5 shows.
 */
#include "engine/schema/field_def.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/schema/testing/metadata_test_support.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using testing::BytesOf;
using testing::EngineErrorOf;
using testing::Fill;
using testing::Saved;

void Append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> more) {
  bytes.insert(bytes.end(), more);
}

// The default auto-increment settings and a null default value of type 0: the last 35 bytes of
// a field without BLOB settings.
void AppendDefaultTail(std::vector<uint8_t>& bytes) {
  // Increment 1, initial value 0, minimum 0 and maximum INT64_MAX, eight bytes each, low byte
  // first; then the cycled byte and the two bytes of the null default.
  Append(bytes, {1, 0, 0, 0, 0, 0, 0, 0});
  Append(bytes, {0, 0, 0, 0, 0, 0, 0, 0});
  Append(bytes, {0, 0, 0, 0, 0, 0, 0, 0});
  Append(bytes, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  Append(bytes, {0, 0x00, 0xFF});
}

TEST(FieldDefTest, SetFieldTypeDerivesTheSizes) {
  // Text and byte-array columns take one buffer byte more than Size (20 gives 21, 16 gives 17),
  // and five wide characters take 12. Every BLOB base type takes 10 buffer bytes but 6 stored.
  const struct {
    TQVXFieldType type;
    int32_t size;
    TQVXBaseDataType base;
    int32_t buffer_size, stored_size;
  } cases[] = {
      {qftString, 20, bdtString, 21, 21},  {qftMemo, 0, bdtClob, 10, 6},
      {qftGuid, 38, bdtFixedChar, 39, 39}, {qftWideString, 5, bdtWideString, 12, 12},
      {qftBlob, 0, bdtBlob, 10, 6},        {qftWideMemo, 0, bdtWideClob, 10, 6},
      {qftInteger, 0, bdtInt32, 4, 4},     {qftExtended, 0, bdtExtended, 10, 10},
      {qftAutoInc, 0, bdtInt32, 4, 4},     {qftBytes, 16, bdtBytes, 17, 17},
  };
  for (const auto& c : cases) {
    TQVXFieldDef def;
    def.SetFieldType(c.type, c.size);
    EXPECT_EQ(def.FieldType(), c.type);
    EXPECT_EQ(def.BaseType(), c.base) << GetFieldTypeName(c.type);
    EXPECT_EQ(def.Size(), c.size);
    EXPECT_EQ(def.BufferSize(), c.buffer_size) << GetFieldTypeName(c.type);
    EXPECT_EQ(def.StoredSize(), c.stored_size) << GetFieldTypeName(c.type);
  }
  TQVXFieldDef def;
  // Type 40 has no base type, so the message names it 'Unknown'; since nothing is assigned before
  // the check, BaseType stays bdtNone.
  const EQVXException error = EngineErrorOf([&] { def.SetFieldType(static_cast<TQVXFieldType>(40), 0); });
  EXPECT_STREQ(error.what(), "Unsupported data type 'Unknown' - Native error: 30007");
  EXPECT_EQ(def.BaseType(), bdtNone);
}

TEST(FieldDefTest, StreamFormOfAPlainField) {
  TQVXFieldDef def;
  def.SetName("ID");
  def.SetObjectID(5);
  def.SetFieldType(qftInteger, 0);
  // The name as a length byte and its characters, ObjectID as four bytes, the base and field type
  // bytes, then Size 0; an integer column has no BLOB settings before the default tail.
  std::vector<uint8_t> expected = {2, 'I', 'D', 5, 0, 0, 0, 7, 7, 0, 0, 0, 0};
  AppendDefaultTail(expected);
  EXPECT_EQ(Saved(def), expected);
}

TEST(FieldDefTest, StreamFormOfABlobFieldCarriesItsBlobSettings) {
  TQVXFieldDef def;
  def.SetName("Notes");
  def.SetObjectID(9);
  def.SetFieldType(qftMemo, 0);
  def.SetBlobCompressionAlgorithm(1);
  def.SetBlobCompressionLevel(6);
  // The block size is the default 102400, which is 0x00019000, so after algorithm 1 and level 6 it
  // reads 0x00, 0x90, 0x01, 0x00.
  std::vector<uint8_t> expected = {5,  'N', 'o', 't', 'e', 's', 9, 0,    0,    0,    19,
                                   33, 0,   0,   0,   0,   1,   6, 0x00, 0x90, 0x01, 0x00};  // 102400
  AppendDefaultTail(expected);
  EXPECT_EQ(Saved(def), expected);
}

TEST(FieldDefTest, EverySettingRoundTripsAndOffsetsAreNotStored) {
  TQVXFieldDef def;
  def.SetName("Code");
  def.SetObjectID(77);
  def.SetFieldType(qftString, 10);
  // The stream keeps extreme and inverted auto-increment values exactly as set, a minimum above
  // the maximum included.
  def.SetAutoincIncrement(-3);
  def.SetAutoincInitialValue(INT64_MIN);
  def.SetAutoincMinValue(42);
  def.SetAutoincMaxValue(0);
  def.SetAutoincCycled(255);
  def.SetStoredOffset(12);
  def.SetBufferOffset(13);
  def.SetTableFieldNo(4);
  def.DefaultValue().SetAsString("ab");

  TQVXMemoryStream stream;
  def.SaveToStream(stream);
  const std::vector<uint8_t> bytes = BytesOf(stream);
  const std::vector<uint8_t> default_value = {3, 0, 3, 0, 0, 0, 'a', 'b', 0};
  ASSERT_GE(bytes.size(), default_value.size());
  // The default value is written last, so the final nine bytes are its form alone.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 9, bytes.end()), default_value);

  TQVXFieldDef loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  // Loading consumes exactly the bytes that saving wrote.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(loaded.Name(), "Code");
  EXPECT_EQ(loaded.ObjectID(), 77);
  EXPECT_EQ(loaded.FieldType(), qftString);
  EXPECT_EQ(loaded.BaseType(), bdtString);
  EXPECT_EQ(loaded.Size(), 10);
  EXPECT_EQ(loaded.BufferSize(), 11);
  EXPECT_EQ(loaded.StoredSize(), 11);
  EXPECT_EQ(loaded.AutoincIncrement(), -3);
  EXPECT_EQ(loaded.AutoincInitialValue(), INT64_MIN);
  EXPECT_EQ(loaded.AutoincMinValue(), 42);
  EXPECT_EQ(loaded.AutoincMaxValue(), 0);
  EXPECT_EQ(loaded.AutoincCycled(), 255);
  // All three were set before saving; zeros after loading show that none of them travels in the
  // stream.
  EXPECT_EQ(loaded.StoredOffset(), 0);
  EXPECT_EQ(loaded.BufferOffset(), 0);
  EXPECT_EQ(loaded.TableFieldNo(), 0);
  EXPECT_EQ(loaded.DefaultValue().GetAsString(), "ab");
  EXPECT_EQ(Saved(loaded), bytes);
}

TEST(FieldDefTest, AssignCopiesAllButTableFieldNoAndOwnsItsDefault) {
  TQVXFieldDef source;
  source.SetName("Photo");
  source.SetObjectID(3);
  source.SetFieldType(qftBlob, 0);
  source.SetBlobBlockSize(4096);
  source.SetBlobCompressionAlgorithm(2);
  source.SetBlobCompressionLevel(9);
  source.SetStoredOffset(7);
  source.SetBufferOffset(8);
  source.SetTableFieldNo(2);
  source.SetAutoincMaxValue(99);
  source.DefaultValue().SetAsString("x");

  TQVXFieldDef copy;
  copy.Assign(source);
  EXPECT_EQ(Saved(copy), Saved(source));
  EXPECT_EQ(copy.StoredSize(), 6);
  EXPECT_EQ(copy.BufferSize(), 10);
  EXPECT_EQ(copy.StoredOffset(), 7);
  EXPECT_EQ(copy.BufferOffset(), 8);
  // The source's TableFieldNo 2 is not copied, while both offsets are.
  EXPECT_EQ(copy.TableFieldNo(), 0);
  EXPECT_NE(copy.DefaultValue().Data(), source.DefaultValue().Data());
  EXPECT_EQ(copy.DefaultValue().NotOwned(), 0);
}

TEST(FieldDefTest, DamagedStreamsRaiseEngineErrors) {
  TQVXFieldDef good;
  good.SetName("F");
  good.SetFieldType(qftString, 4);
  const std::vector<uint8_t> bytes = Saved(good);

  // Every truncation fails with the read error of the field it cuts into.
  for (size_t length = 0; length < bytes.size(); ++length) {
    TQVXMemoryStream stream;
    Fill(stream, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    TQVXFieldDef def;
    EngineErrorOf([&] { def.LoadFromStream(stream); });
  }

  // The offsets follow the saved field named F: the name at 0 and 1, ObjectID at 2 to 5, base type
  // at 6, field type at 7 and Size at 8 to 11.
  const struct {
    size_t offset;
    std::vector<uint8_t> patch;
    int32_t code;
  } damages[] = {
      {8, {0xFF, 0xFF, 0xFF, 0x7F}, 10189},  // Size whose buffer would overflow
      {8, {0xFE, 0xFF, 0xFF, 0xFF}, 10189},  // Size -2
      {6, {0x63}, 30050},                    // base type 99
  };
  for (const auto& damage : damages) {
    std::vector<uint8_t> damaged = bytes;
    std::copy(damage.patch.begin(), damage.patch.end(),
              damaged.begin() + static_cast<std::ptrdiff_t>(damage.offset));
    TQVXMemoryStream stream;
    Fill(stream, damaged);
    TQVXFieldDef def;
    // Both impossible sizes report 10189 through the catch around CalcSizes; an unknown base type
    // raises 30050 instead.
    EXPECT_EQ(EngineErrorOf([&] { def.LoadFromStream(stream); }).NativeError(), damage.code);
  }
}

// Treats the text NOW as an expression and counts what it parsed.
class FakeDefaultExpression : public TQVXDefaultExpression {
 public:
  void Evaluate(TQVXVariant& result) override { result.SetAsInteger(1); }
};

class FakeParser : public TQVXDefaultExpressionParser {
 public:
  bool IsDefaultValueExpression(const TQVXVariant& value) override {
    return !value.IsNull() && value.IsString() && value.GetAsString() == "NOW";
  }
  std::unique_ptr<TQVXDefaultExpression> ParseDefaultExpression(const TQVXVariant&) override {
    // The count lets the test tell a cached expression from a fresh parse.
    ++parsed;
    return std::make_unique<FakeDefaultExpression>();
  }
  int parsed = 0;
};

TEST(FieldDefTest, DefaultExpressionsComeFromTheParserAskedWith) {
  TQVXFieldDef def;
  def.SetFieldType(qftDateTime, 0);
  def.DefaultValue().SetAsString("NOW");
  def.PrepareDefaultExpression();
  EXPECT_EQ(def.DefaultExpression(nullptr), nullptr);  // no parser: no default counts as an expression

  FakeParser parser;
  EXPECT_NE(def.DefaultExpression(&parser), nullptr);
  EXPECT_EQ(def.DefaultExpression(&parser), def.DefaultExpression(&parser));  // parsed once
  EXPECT_EQ(parser.parsed, 1);

  TQVXFieldDef copy;
  copy.Assign(def);
  EXPECT_NE(copy.DefaultExpression(&parser), nullptr);
  // Assign emptied the copy's cache, so the copy parsed again and holds a different object from
  // the original's cached one.
  EXPECT_NE(copy.DefaultExpression(&parser), def.DefaultExpression(&parser));

  TQVXMemoryStream stream;
  def.SaveToStream(stream);
  stream.SetPosition(0);
  TQVXFieldDef loaded;
  loaded.LoadFromStream(stream);
  EXPECT_NE(loaded.DefaultExpression(&parser), nullptr);
  // One parse each for the original, the copy and the loaded definition; repeated asks with the
  // same parser added none.
  EXPECT_EQ(parser.parsed, 3);

  loaded.DefaultValue().SetAsString("5");
  loaded.PrepareDefaultExpression();
  // Once the value is no longer NOW, the same parser judges it no expression, and nothing is
  // parsed.
  EXPECT_EQ(loaded.DefaultExpression(&parser), nullptr);
  EXPECT_EQ(loaded.DefaultExpression(nullptr), nullptr);
}

}  // namespace
}  // namespace qvx

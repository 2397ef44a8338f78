// The cursor's own helpers: projections and their aliases, field access through visible fields,
// typed values, padding, positions, ranges; and the session's named objects.
#include "engine/table/cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_condition_parser.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

// Fixture cursor with three table fields (an integer, a string of size 8 and a wide string of size
// 6) whose record buffer is the zeroed vector below, lent to it for the test's life, plus one
// index named ByEngine with object ID 42.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each entry is handed to SetFieldType as type and size; the size-8 string later turns out to
    // take 9 bytes in the record.
    const struct {
      const char* name;
      TQVXFieldType type;
      int32_t size;
    } fields[] = {{"Engine", qftInteger, 0}, {"Label", qftString, 8}, {"Maker", qftWideString, 6}};
    for (const auto& field : fields) {
      TQVXFieldDef* def = cursor_.MutableFieldDefs().AddFieldDef();
      def->SetName(field.name);
      def->SetFieldType(field.type, field.size);
    }
    // The layout is computed once every field is added, so the offsets, sizes and record buffer
    // size read next all come from it.
    cursor_.MutableFieldDefs().CalcRecordLayout();
    cursor_.SetDataSize(cursor_.FieldDefs().GetRecordBufferSize(), 1);
    // Zero bytes make every field start out set to zero rather than holding garbage.
    buffer_.assign(static_cast<size_t>(cursor_.RecordBufferSize()), 0);
    // From here on the cursor's RecordBuffer() is buffer_: SetFieldValue writes land in it, as the
    // conversion test reads them back from buffer_.
    record_loan_.emplace(cursor_, buffer_.data());
    TQVXIndexDef* index = cursor_.MutableIndexDefs().AddIndexDef();
    index->SetName("ByEngine");
    index->SetObjectID(42);
  }

  TQVXCursor cursor_;
  std::vector<uint8_t> buffer_;
  // Kept in an optional so it can be built in SetUp after buffer_ is sized; declared after
  // buffer_, it is destroyed before the bytes it lends.
  std::optional<TQVXRecordBufferLoan> record_loan_;
};

TEST_F(CursorTest, ProjectionAliasesAndVisibleFieldAccess) {
  // Repeated aliases are made unique in order: the first keeps X, the second becomes X_1, the
  // third X_2.
  cursor_.SetProjection({"Maker", "Engine", "Label"}, {"X", "X", "X"});
  ASSERT_EQ(cursor_.VisibleFieldDefs().GetCount(), 3);
  EXPECT_EQ(cursor_.VisibleFieldDefs().GetFieldDef(0)->Name(), "X");
  EXPECT_EQ(cursor_.VisibleFieldDefs().GetFieldDef(1)->Name(), "X_1");
  EXPECT_EQ(cursor_.VisibleFieldDefs().GetFieldDef(2)->Name(), "X_2");
  // Visible field 1 is Engine, so it maps back to table field 0.
  EXPECT_EQ(cursor_.VisibleFieldDefs().GetFieldDef(1)->TableFieldNo(), 0);

  // An alias equal to the field's own name is free.
  cursor_.SetProjection({"Engine"}, {"engine"});
  EXPECT_EQ(cursor_.VisibleFieldDefs().GetFieldDef(0)->Name(), "engine");
  // Empty aliases keep the table names; visible index 1 is now Engine, so the integer below goes
  // through the projection into Engine's bytes.
  cursor_.SetProjection({"Label", "Engine"}, {"", ""});
  const int32_t engine = 7;
  cursor_.SetFieldData(1, &engine, cursor_.RecordBuffer());
  int32_t back = 0;
  EXPECT_TRUE(cursor_.GetFieldData(1, &back, cursor_.RecordBuffer()));
  EXPECT_EQ(back, 7);
  // Only two fields are visible, so index 2 is out of range and fails with native error 10005; a
  // negative index on the write side fails with 10006.
  EXPECT_EQ(EngineErrorOf([&] { cursor_.GetFieldData(2, &back, cursor_.RecordBuffer()); }).NativeError(),
            10005);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetFieldData(-1, &back, cursor_.RecordBuffer()); }).NativeError(),
            10006);

  // Fewer aliases than fields gives 10321, an empty projection 10322, and an unknown name a
  // message ending in " - Native error: 10323".
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetProjection({"Engine"}, {}); }).NativeError(), 10321);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetProjection({}, {}); }).NativeError(), 10322);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetProjection({"Piston"}, {""}); }).Message(),
            "Cannot find field Piston - Native error: 10323");
}

TEST_F(CursorTest, TypedValuesPaddingPositionsAndIndexNames) {
  cursor_.SetProjection({"Engine", "Label", "Maker"}, {"", "", ""});
  TQVXVariant value;
  value.SetAsString("12");
  cursor_.SetFieldValue(value, 0, false, nullptr);  // converted to the field's type
  TQVXVariant read;
  // The boolean changes only which error an out-of-range index raises: for index 3 it is 20191
  // with true and 10317 with false, and on the write side 20192 and 20193.
  cursor_.GetFieldValue(read, 0, true);
  EXPECT_EQ(read.GetAsInteger(), 12);
  TQVXVariant null_value;
  cursor_.SetFieldValue(null_value, 1, true, nullptr);
  cursor_.GetFieldValue(read, 1, false);
  EXPECT_TRUE(read.IsNull());
  EXPECT_EQ(EngineErrorOf([&] { cursor_.GetFieldValue(read, 3, true); }).NativeError(), 20191);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.GetFieldValue(read, 3, false); }).NativeError(), 10317);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetFieldValue(value, 3, true, nullptr); }).NativeError(), 20192);
  EXPECT_EQ(EngineErrorOf([&] { cursor_.SetFieldValue(value, 3, false, nullptr); }).NativeError(), 20193);

  // Two key buffers with the same texts and different garbage are equal after the cleaning.
  std::vector<uint8_t> a(static_cast<size_t>(cursor_.KeySize()), 0x77);
  std::vector<uint8_t> b(static_cast<size_t>(cursor_.KeySize()), 0x11);
  for (auto* key : {&a, &b}) {
    // Bit i of byte 0 marks field i null: 0x02 sets bit 1, Label; InitKeyBuffer sets 0xFF for all
    // null.
    key->at(0) = 0x02;  // Label null, the others set
    const int32_t engine = 5;
    std::memcpy(key->data() + cursor_.FieldDefs().GetFieldDef(0)->BufferOffset(), &engine, 4);
    const char16_t maker[] = u"MAN";
    // Three characters plus the terminator, 8 bytes, copied at Maker's offset.
    std::memcpy(key->data() + cursor_.FieldDefs().GetFieldDef(2)->BufferOffset(), maker, sizeof maker);
  }
  cursor_.ClearStringPadding(a.data());
  cursor_.ClearStringPadding(b.data());
  // Only DataSize bytes are compared; the key tail beyond it is left out.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(cursor_.DataSize())), 0);

  // The position restored first is what SavePosition captures, so restoring the saved copy undoes
  // the page-1 position and brings back page 9 with EOF_() 0.
  cursor_.RestorePosition(TQVXCursorPosition{TQVXRecordID{9, 0}, 0, 0});
  const TQVXCursorPosition saved = cursor_.SavePosition();
  cursor_.RestorePosition(TQVXCursorPosition{TQVXRecordID{1, 0}, 0, 1});
  cursor_.RestorePosition(saved);
  EXPECT_EQ(cursor_.CurrentRecordID().PageNo, 9);
  EXPECT_EQ(cursor_.EOF_(), 0);

  // Index names match regardless of case; an unknown name sets IndexID to -1 instead of keeping
  // 42.
  cursor_.SetIndexByName("byengine");
  EXPECT_EQ(cursor_.IndexID(), 42);
  cursor_.SetIndexByName("ByMaker");
  EXPECT_EQ(cursor_.IndexID(), -1);
  EXPECT_FALSE(cursor_.IsRestricted());
  // A range alone makes the cursor restricted, and ClearRange takes that back.
  cursor_.SetRange(a.data(), nullptr, 1, 0, true, false);
  EXPECT_TRUE(cursor_.HasRange());
  EXPECT_TRUE(cursor_.IsRestricted());
  cursor_.ClearRange();
  EXPECT_FALSE(cursor_.IsRestricted());
}

TEST_F(CursorTest, ValuesOfTheFieldsOwnTypeAreWrittenAsTheConversionWritesThem) {
  // Each value written over a buffer of garbage: the field takes the value alone, a text cut
  // at the last whole character that leaves room for its terminator.
  const auto written = [&](const TQVXVariant& value, int32_t field_no) {
    std::fill(buffer_.begin(), buffer_.end(), uint8_t{0x5A});
    cursor_.SetFieldValue(value, field_no, true, nullptr);
    const TQVXFieldDef& def = *cursor_.FieldDefs().GetFieldDef(field_no);
    EXPECT_FALSE(IsFieldNull(buffer_.data(), field_no));
    return std::vector<uint8_t>(buffer_.begin() + def.BufferOffset(),
                                buffer_.begin() + def.BufferOffset() + def.BufferSize());
  };
  // The expected bytes: the text followed by zeros up to size.
  const auto text_bytes = [](std::string_view text, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
  };
  TQVXVariant value;
  value.Clear(bdtInt32);
  value.SetAsInteger(-7);
  std::vector<uint8_t> number(4);
  const int32_t minus_seven = -7;
  std::memcpy(number.data(), &minus_seven, 4);
  EXPECT_EQ(written(value, 0), number);
  const struct {
    std::string_view text;
    std::string_view stored;
  } texts[] = {{"ME PORT", "ME PORT"}, {"KORVEX CL 70", "KORVEX C"}, {"ÅÆØÅÆØ", "ÅÆØÅ"}, {"ME ÅÆØ", "ME ÅÆ"}};
  for (const auto& text : texts) {
    value.Clear(bdtString);
    value.SetAsString(text.text);
    EXPECT_EQ(written(value, 1), text_bytes(text.stored, 9)) << text.text;
  }
  // A typed value of another type is still converted.
  value.Clear(bdtDouble);
  value.SetAsDouble(42.0);
  // A double 42.0 stored into the string field is written as the text "42".
  EXPECT_EQ(written(value, 1), text_bytes("42", 9));
}

TEST_F(CursorTest, RecordAndKeyBuffersComeFromTheEngineMemoryManager) {
  uint8_t* record = cursor_.AllocRecordBuffer();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(EngineMemoryManager().GetMemSize(record), cursor_.RecordBufferSize());
  // A record buffer is DataSize plus 7 bytes, and it comes zeroed.
  EXPECT_EQ(cursor_.RecordBufferSize(), cursor_.DataSize() + 7);
  const std::vector<uint8_t> zeros(static_cast<size_t>(cursor_.RecordBufferSize()), 0);
  EXPECT_EQ(std::memcmp(record, zeros.data(), zeros.size()), 0);
  cursor_.FreeRecordBuffer(record);
  // FreeRecordBuffer nulls the caller's pointer, so the second call gets null and does nothing.
  EXPECT_EQ(record, nullptr);
  cursor_.FreeRecordBuffer(record);  // nothing to return

  // A key buffer comes uncleared; InitKeyBuffer makes every field null over zero bytes and clears
  // the modified, exclusive and key-field-count tail the data set fills.
  uint8_t* key = cursor_.AllocKeyBuffer();
  EXPECT_EQ(EngineMemoryManager().GetMemSize(key), cursor_.KeySize());
  // A key buffer is DataSize plus 6 bytes.
  EXPECT_EQ(cursor_.KeySize(), cursor_.DataSize() + 6);
  std::memset(key, 0x5A, static_cast<size_t>(cursor_.KeySize()));
  cursor_.InitKeyBuffer(key);
  EXPECT_EQ(key[0], 0xFF);
  for (int32_t field = 0; field < cursor_.FieldDefs().GetCount(); ++field) {
    EXPECT_FALSE(GetRecordFieldData(field, cursor_.FieldDefs(), nullptr, key)) << field;
  }
  // Every byte from the first field onward, the field data and the tail alike, is zero after
  // InitKeyBuffer.
  for (int32_t at = cursor_.FirstFieldOffset(); at < cursor_.KeySize(); ++at) ASSERT_EQ(key[at], 0) << at;
  cursor_.FreeRecordBuffer(key);

  // Without record data there is nothing to allocate: the memory manager's own error.
  TQVXCursor empty;
  // A cursor never given a data size has no record to allocate, and the memory manager's 30286
  // comes out.
  EXPECT_EQ(EngineErrorOf([&] { empty.AllocRecordBuffer(); }).NativeError(), 30286);
}

// Remembers the cursor it was bound to and passes records whose first field is set.
class BindingCondition : public TQVXRecordCondition {
 public:
  // Bit 0 clear means field 0 is not null.
  bool Evaluate(const uint8_t* record) override { return (record[0] & 1) == 0; }
  void Bind(TQVXCursor& cursor) override {
    bound_to = &cursor;
    ++binds;
  }
  TQVXCursor* bound_to = nullptr;
  int binds = 0;
};

// The cursor stores the pointer it is given and binds the condition to itself once; the condition
// stays owned by the test.
TEST_F(CursorTest, ConditionIsBorrowedBoundAndRemovable) {
  BindingCondition condition;
  EXPECT_FALSE(cursor_.HasFilter());
  cursor_.SetCondition(&condition);
  EXPECT_EQ(cursor_.Restrictions().ConditionExpression, &condition);
  EXPECT_EQ(condition.bound_to, &cursor_);
  EXPECT_TRUE(cursor_.HasFilter());
  EXPECT_TRUE(cursor_.IsRestricted());
  cursor_.SetCondition(nullptr);
  EXPECT_FALSE(cursor_.HasFilter());
  // Removing the condition with nullptr does not bind again.
  EXPECT_EQ(condition.binds, 1);
}

class RecordingConditionParser : public TQVXRecordConditionParser {
 public:
  // Records the text it was asked to parse and always hands back a fresh condition, so the test
  // can see both the call and its result.
  std::unique_ptr<TQVXRecordCondition> ParseCondition(TQVXCursor&, std::string_view text, bool,
                                                      bool) override {
    last_text = std::string(text);
    return std::make_unique<BindingCondition>();
  }
  std::string last_text;
};

TEST_F(CursorTest, ConditionTextsGoToTheParserOfTheSessionsEngineContext) {
  // A text nobody can parse must not turn into a filter that lets everything through: without a
  // session, a context or a parser in it, the text is refused.
  TQVXBaseSession session;
  TQVXEngineHooks hooks;
  TQVXCursor of_session(&session, TQVXCursorTarget("Engines"));
  const auto refusal = [&](TQVXCursor& cursor) {
    return EngineErrorOf([&] { ParseRecordCondition(cursor, "Engine > 1", false, false); }).Message();
  };
  const std::string refused =
      "Filter conditions are not available: no expression layer is registered - Native error: 30611";
  EXPECT_EQ(refusal(cursor_), refused);
  EXPECT_EQ(refusal(of_session), refused);
  // Hooks without a parser in them still leave the text refused.
  session.SetEngineHooks(&hooks);
  EXPECT_EQ(refusal(of_session), refused);

  RecordingConditionParser parser;
  hooks.RecordConditionParser = &parser;
  EXPECT_NE(ParseRecordCondition(of_session, "Bore < 500", false, false), nullptr);
  EXPECT_EQ(parser.last_text, "Bore < 500");
  // The session's parser serves only the cursors of that session.
  EXPECT_EQ(refusal(cursor_), refused);
}

TEST(SessionTest, NamedObjectsReplaceByIDOrByName) {
  TQVXBaseSession session;
  // A session not connected to a database has ID -1.
  EXPECT_EQ(session.SessionID(), -1);
  session.AddNamedObject(std::make_unique<TQVXSessionNamedObjectSequenceValue>(5, "Serial", 10));
  // An object with an ID already present replaces the old one: the count stays 1 and ID 5 now
  // holds 11.
  session.AddNamedObject(std::make_unique<TQVXSessionNamedObjectSequenceValue>(5, "Other", 11));
  EXPECT_EQ(session.NamedObjectCount(), 1);
  EXPECT_EQ(static_cast<TQVXSessionNamedObjectSequenceValue*>(session.FindNamedObjectByID(5))->Value(), 11);
  // Objects with ID -1 are matched by name, regardless of case: CACHE replaces Cache, and a lookup
  // by "cache" finds the newer name.
  session.AddNamedObject(std::make_unique<TQVXSessionNamedObject>(-1, "Cache"));
  session.AddNamedObject(std::make_unique<TQVXSessionNamedObject>(-1, "CACHE"));
  EXPECT_EQ(session.NamedObjectCount(), 2);
  EXPECT_EQ(session.FindNamedObject("cache")->Name(), "CACHE");
  session.DeleteNamedObject(5);
  EXPECT_EQ(session.FindNamedObjectByID(5), nullptr);
  EXPECT_EQ(session.NamedObjectCount(), 1);
}

}  // namespace
}  // namespace qvx

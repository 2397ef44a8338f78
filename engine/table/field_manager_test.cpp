// The field manager: auto-increment counters and session values, BLOB settings, text padding
// and the record forms.
#include "engine/table/field_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

// The largest 64-bit value, the default maximum and the base of the overflow cases.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Members in the order the cases list them: type, increment, initial, min, max, cycled; by default
// a plain auto-increment counter starting from 0 with no limit below the 64-bit range.
struct AutoincSettings {
  TQVXFieldType type = qftAutoInc;
  int64_t increment = 1;
  int64_t initial = 0;
  int64_t min = 0;
  int64_t max = kMax;
  bool cycled = false;
};

// Appends one field and gives it these auto-increment settings whatever its type, so a plain field
// carries the defaults too.
void AddField(TQVXBaseFieldManager& manager, const char* name, TQVXFieldType type,
              const AutoincSettings& s = {}) {
  TQVXFieldDef* def = manager.FieldDefs().AddFieldDef();
  def->SetName(name);
  // Only text fields get a size (12); every other type is given 0.
  def->SetFieldType(type, type == qftString ? 12 : 0);
  // The count is taken after the append, so the first field gets object ID 1, the second 2.
  def->SetObjectID(manager.FieldDefs().GetCount());
  def->SetAutoincIncrement(s.increment);
  def->SetAutoincInitialValue(s.initial);
  def->SetAutoincMinValue(s.min);
  def->SetAutoincMaxValue(s.max);
  def->SetAutoincCycled(s.cycled ? 1 : 0);
}

// One step of an auto-increment case: an explicit value (or null: generated), and what follows.
struct Step {
  bool explicit_value;
  int64_t value;             // explicit value to insert
  int64_t expected_field;    // value the field holds afterwards
  int64_t expected_counter;  // counter afterwards
};

// With last_step_fails, the last step expects the max-exceeded error instead of a field value; its
// counter is still checked.
struct AutoincCase {
  const char* name;
  AutoincSettings settings;
  std::vector<Step> steps;
  bool last_step_fails = false;
};

// Reads field 0 as a 64-bit number: bdtInt8 fields through a 16-bit variable, bdtInt32 through a
// 32-bit one, any other base type straight into the 64-bit value.
int64_t FieldValue(const TQVXBaseFieldManager& manager, const uint8_t* record) {
  const TQVXFieldDef& def = *manager.FieldDefs().GetFieldDef(0);
  int64_t value = 0;
  switch (def.BaseType()) {
    case bdtInt8: {
      int16_t v;
      GetRecordFieldData(0, manager.FieldDefs(), &v, record);
      value = v;
      break;
    }
    case bdtInt32: {
      int32_t v;
      GetRecordFieldData(0, manager.FieldDefs(), &v, record);
      value = v;
      break;
    }
    default:
      GetRecordFieldData(0, manager.FieldDefs(), &value, record);
  }
  return value;
}

TEST(FieldManagerTest, AutoincCases) {
  // Traced: initial 4, max 5 gives 5 first; the next would be 6, so cycling wraps to min 0, while
  // without cycling it throws and the counter stays 5. An explicit 5 under counter 10 keeps 10 and
  // the next is 11; an explicit 100 lifts the counter to 100. From kMax - 5 a step of 10 leaves
  // the 64-bit range: that fails, or with cycling gives min 7.
  const std::vector<AutoincCase> cases = {
      {"increment 0 still advances by 1", {qftAutoInc, 0}, {{false, 0, 1, 1}, {false, 0, 2, 2}}},
      {"defaults: first value 1", {}, {{false, 0, 1, 1}}},
      {"cycling at the maximum", {qftAutoInc, 1, 4, 0, 5, true}, {{false, 0, 5, 5}, {false, 0, 0, 0}}},
      {"maximum without cycling",
       {qftAutoInc, 1, 4, 0, 5, false},
       {{false, 0, 5, 5}, {false, 0, 0, 5}},
       true},
      {"explicit value above the counter",
       {qftAutoInc, 1, 10},
       {{true, 100, 100, 100}, {false, 0, 101, 101}}},
      {"explicit value below the counter", {qftAutoInc, 1, 10}, {{true, 5, 5, 10}, {false, 0, 11, 11}}},
      {"negative explicit value, narrow signed field",
       {qftAutoIncShortInt, 1, -10, -100},
       {{true, -3, -3, -3}}},
      {"negative explicit value below a negative counter",
       {qftAutoIncInteger, 1, -10, -100},
       {{true, -50, -50, -10}}},
      {"step past the 64-bit range",
       {qftAutoIncLargeInt, 10, kMax - 5, 0, 0},
       {{false, 0, 0, kMax - 5}},
       true},
      {"step past the 64-bit range with cycling",
       {qftAutoIncLargeInt, 10, kMax - 5, 7, 0, true},
       {{false, 0, 7, 7}}},
  };
  for (const AutoincCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Layout comes before the reset, and the reset sets the counter to the initial value.
    TQVXBaseFieldManager manager(nullptr);
    AddField(manager, "Counter", c.settings.type, c.settings);
    manager.CalcRecordLayout();
    manager.ResetAutoincValues();
    // A session as constructed, with multi-user left off.
    TQVXBaseSession session;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Each step starts from a zeroed record, so no earlier step's value or null flag remains.
      std::vector<uint8_t> record(static_cast<size_t>(manager.FieldDefs().GetRecordBufferSize()), 0);
      if (step.explicit_value) {
        const TQVXFieldDef& def = *manager.FieldDefs().GetFieldDef(0);
        // Copies the first BufferSize() bytes of the 64-bit value, so a narrow field takes only
        // its leading bytes.
        std::memcpy(record.data() + def.BufferOffset(), &step.value, static_cast<size_t>(def.BufferSize()));
      } else {
        // A null field is the one the counter fills.
        SetFieldNull(record.data(), 0, true);
      }
      if (c.last_step_fails && i + 1 == c.steps.size()) {
        const EQVXException error = EngineErrorOf([&] { manager.ApplyAutoincs(&session, record.data()); });
        EXPECT_EQ(error.NativeError(), 20160);
        EXPECT_EQ(error.Message(), "Autoinc max value exceeded for field 'Counter' - Native error: 20160");
      } else {
        manager.ApplyAutoincs(&session, record.data());
        EXPECT_EQ(FieldValue(manager, record.data()), step.expected_field);
      }
      // Checked after a failure as well: the failing step leaves the counter where it was.
      EXPECT_EQ(manager.AutoincCounter(0), step.expected_counter);
    }
  }
}

// Field 1 is not an auto-increment field and reports 0.
TEST(FieldManagerTest, LastAutoincValuePerSession) {
  TQVXBaseFieldManager manager(nullptr);
  AddField(manager, "Serial", qftAutoInc, {qftAutoInc, 1, 7});
  AddField(manager, "Plain", qftInteger);
  manager.CalcRecordLayout();
  manager.ResetAutoincValues();

  TQVXBaseSession single;
  EXPECT_EQ(manager.LastAutoincValue(&single, 0), 7);  // the counter
  EXPECT_EQ(manager.LastAutoincValue(&single, 1), 0);

  // A multi-user session has no last value until it asks for one, so it cannot fall back on the
  // counter as the single-user session does.
  TQVXBaseSession multi;
  multi.SetMultiUser(true);
  const EQVXException error = EngineErrorOf([&] { manager.LastAutoincValue(&multi, 0); });
  EXPECT_EQ(error.NativeError(), 30012);
  EXPECT_EQ(
      error.Message(),
      "No SequenceLastValue in session for sequence 'Serial'. Call GetNextVal first - Native error: 30012");

  // Both sessions advance the one counter (7 to 8, then 9), yet each reads back its own last
  // value, and the multi-user session keeps it as one named object.
  EXPECT_EQ(manager.NextSequenceValue(&multi, 0), 8);
  EXPECT_EQ(manager.NextSequenceValue(&single, 0), 9);
  EXPECT_EQ(manager.LastAutoincValue(&multi, 0), 8);
  EXPECT_EQ(manager.LastAutoincValue(&single, 0), 9);
  EXPECT_EQ(multi.NamedObjectCount(), 1);

  // Index 2 lies past the two fields.
  EXPECT_EQ(EngineErrorOf([&] { manager.NextAutoincValue(2); }).NativeError(), 30402);
}

// Emptying a table resets its counters and changes no field: the copy its cursors share stays
// (a kept result table is emptied at every run, and each run's reader opens on it); new
// definitions still give a new copy.
TEST(FieldManagerTest, CountersResetKeepTheDefinitionsCursorsShare) {
  TQVXBaseFieldManager manager(nullptr);
  AddField(manager, "Serial", qftAutoInc, {qftAutoInc, 1, 7});
  manager.CalcRecordLayout();
  manager.ResetAutoincValues();
  EXPECT_EQ(manager.NextAutoincValue(0), 8);
  // Taken after the counter moved to 8, so the reset below changes a counter, not a definition.
  const std::shared_ptr<const TQVXFieldDefs> shared = manager.CursorFieldDefs();
  manager.ResetAutoincValues();
  EXPECT_EQ(manager.AutoincCounter(0), 7);
  EXPECT_EQ(manager.CursorFieldDefs(), shared);
  // A new field and a new layout replace the shared copy with one of two fields.
  AddField(manager, "Plain", qftInteger);
  manager.CalcRecordLayout();
  EXPECT_NE(manager.CursorFieldDefs(), shared);
  EXPECT_EQ(manager.CursorFieldDefs()->GetCount(), 2);
}

TEST(FieldManagerTest, EveryBlobFieldNeedsABlockSize) {
  TQVXBaseFieldManager manager(nullptr);
  AddField(manager, "Notes", qftMemo);
  AddField(manager, "Picture", qftBlob);
  manager.CalcRecordLayout();
  // True with both BLOB fields holding a block size.
  EXPECT_TRUE(manager.HasBlobFields());
  // The second BLOB field is checked too, not only the first.
  manager.FieldDefs().GetFieldDef(1)->SetBlobBlockSize(0);
  const EQVXException error = EngineErrorOf([&] { manager.HasBlobFields(); });
  EXPECT_EQ(error.NativeError(), 10421);
  EXPECT_EQ(error.Message(), "BLOB block size should be > 0 for field Picture - Native error: 10421");
}

TEST(FieldManagerTest, PaddingAndRecordForms) {
  TQVXBaseFieldManager manager(nullptr);
  AddField(manager, "Name", qftString);
  AddField(manager, "Wide", qftWideString);
  AddField(manager, "Count", qftInteger);
  manager.CalcRecordLayout();
  const TQVXFieldDefs& defs = manager.FieldDefs();
  const int32_t size = defs.GetRecordBufferSize();
  // Different fill bytes, so every byte not written below differs between the two records.
  std::vector<uint8_t> a(static_cast<size_t>(size), 0x5A);
  std::vector<uint8_t> b(static_cast<size_t>(size), 0xC3);
  for (auto* record : {&a, &b}) {
    // The null flags begin at offset 0 (the later tests copy them from there); both records get
    // byte 0 cleared.
    record->at(0) = 0;
    // Four bytes with the terminator; the rest of the 12-byte field keeps the fill.
    std::memcpy(record->data() + defs.GetFieldDef(0)->BufferOffset(), "Oil", 4);
    const char16_t wide[] = u"Ab";
    // Three 16-bit units with the terminator, six bytes.
    std::memcpy(record->data() + defs.GetFieldDef(1)->BufferOffset(), wide, sizeof wide);
    const int32_t count = 3;
    std::memcpy(record->data() + defs.GetFieldDef(2)->BufferOffset(), &count, 4);
  }
  // The bytes after the terminators still hold different fill.
  EXPECT_FALSE(manager.RecordsEqual(a.data(), b.data()));
  // Clearing the bytes after each text's terminator makes the records equal.
  manager.ClearStringPadding(a.data());
  manager.ClearStringPadding(b.data());
  EXPECT_TRUE(manager.RecordsEqual(a.data(), b.data()));

  // A text without a terminator is left whole: the padding stays within its field.
  std::memset(a.data() + defs.GetFieldDef(0)->BufferOffset(), 'x',
              static_cast<size_t>(defs.GetFieldDef(0)->BufferSize()));
  std::vector<uint8_t> before = a;
  manager.ClearStringPadding(a.data());
  EXPECT_EQ(a, before);

  // Buffer to stored form and back gives b byte for byte, so with these three fields the round
  // trip keeps every byte of the buffer.
  std::vector<uint8_t> stored(static_cast<size_t>(defs.GetStoredRecordSize()));
  std::vector<uint8_t> back(static_cast<size_t>(size));
  manager.BufferToStoredRecord(b.data(), stored.data());
  manager.StoredRecordToBuffer(stored.data(), back.data());
  EXPECT_EQ(back, b);

  // Counters in their stream form, and a count that the bytes cannot hold.
  AddField(manager, "Serial", qftAutoInc, {qftAutoInc, 1, 41});
  manager.ResetAutoincValues();
  std::vector<uint8_t> stream(static_cast<size_t>(manager.AutoincValuesStreamSize()));
  int32_t offset = 0;
  manager.WriteAutoincValues(stream.data(), offset);
  // A 4-byte count, then 8 bytes for each of the four fields, auto-increment or not: 4 + 32 = 36.
  EXPECT_EQ(offset, 4 + 8 * 4);
  offset = 0;
  manager.ReadAutoincValues(stream.data(), static_cast<int32_t>(stream.size()), offset);
  EXPECT_EQ(manager.AutoincCounter(3), 41);
  // A count larger than the stream's bytes can hold makes the read throw.
  stream[0] = 0xFF;
  offset = 0;
  EXPECT_THROW(manager.ReadAutoincValues(stream.data(), static_cast<int32_t>(stream.size()), offset),
               EQVXException);
}

TEST(FieldManagerTest, StoredRecordsAroundBlobReferencesReadBackFieldByField) {
  // A BLOB reference is shorter stored than in the buffer: the fields after it lie elsewhere in
  // the two forms, and the rest of the reference's buffer form reads back as zeros.
  TQVXBaseFieldManager manager(nullptr);
  AddField(manager, "Count", qftInteger);
  AddField(manager, "Name", qftString);
  AddField(manager, "Notes", qftMemo);
  AddField(manager, "Unit", qftInteger);
  AddField(manager, "Picture", qftBlob);
  AddField(manager, "Iron", qftFloat);
  manager.CalcRecordLayout();
  const TQVXFieldDefs& defs = manager.FieldDefs();
  std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()));
  // A different byte at almost every offset, so a byte read from the wrong place shows.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> stored(static_cast<size_t>(defs.GetStoredRecordSize()));
  manager.BufferToStoredRecord(record.data(), stored.data());
  // Prefilled with 0xEE so that any byte the conversion leaves unwritten shows.
  std::vector<uint8_t> back(record.size(), 0xEE);
  manager.StoredRecordToBuffer(stored.data(), back.data());

  // Expected: the null flags, then each field's StoredSize() bytes at its buffer offset; all else
  // zero.
  std::vector<uint8_t> expected(record.size(), 0);
  const auto flags = static_cast<size_t>(defs.GetNullFlagsSize());
  std::memcpy(expected.data(), record.data(), flags);
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TQVXFieldDef& def = *defs.GetFieldDef(i);
    std::memcpy(expected.data() + def.BufferOffset(), record.data() + def.BufferOffset(),
                static_cast<size_t>(def.StoredSize()));
  }
  EXPECT_EQ(back, expected);
  // Field 5 follows two BLOB references, so its stored offset differs from its buffer offset.
  EXPECT_NE(defs.GetFieldDef(5)->StoredOffset(), defs.GetFieldDef(5)->BufferOffset());
}

TEST(FieldManagerTest, AStoredRecordKeepsNoByteOfWhatItsPlaceHeldBefore) {
  // The record is made in its slot on the page: whatever lay there must not show through, in the
  // layout the table makes (fields one after the other) and in one with a gap between two fields.
  for (const int32_t gap : {0, 4}) {
    SCOPED_TRACE(gap);
    TQVXBaseFieldManager manager(nullptr);
    AddField(manager, "Count", qftInteger);
    AddField(manager, "Name", qftString);
    AddField(manager, "Iron", qftFloat);
    manager.CalcRecordLayout();
    TQVXFieldDef& last = *manager.FieldDefs().GetFieldDef(2);
    // Moves only the last field's stored place; NoteLayout then takes the changed layout in.
    last.SetStoredOffset(last.StoredOffset() + gap);
    manager.NoteLayout();
    const TQVXFieldDefs& defs = manager.FieldDefs();
    std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordBufferSize()));
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 5 + 3);
    // The stored record ends where its last field ends.
    const auto size = static_cast<size_t>(last.StoredOffset() + last.StoredSize());
    // Prefilled with 0xEE, standing for what the slot held; the expected bytes are zero in any
    // gap.
    std::vector<uint8_t> stored(size, 0xEE);
    manager.BufferToStoredRecord(record.data(), stored.data());

    std::vector<uint8_t> expected(size, 0);
    std::memcpy(expected.data(), record.data(), static_cast<size_t>(defs.GetNullFlagsSize()));
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const TQVXFieldDef& def = *defs.GetFieldDef(i);
      std::memcpy(expected.data() + def.StoredOffset(), record.data() + def.BufferOffset(),
                  static_cast<size_t>(def.StoredSize()));
    }
    EXPECT_EQ(stored, expected);
  }
}

}  // namespace
}  // namespace qvx

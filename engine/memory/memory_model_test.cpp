// A MEMORY table with three indexes against a plain model: random inserts, updates and deletes,
// and after every step the same rows in physical order, each index's order both ways, record
// numbers in each order, the counts, and trees that pass their integrity check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/memory/memory_record_manager.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/constraint_manager.h"
#include "platform/rtl/collation.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::MemoryTableFixture;
using testing::TestCursor;

// One row of the model: an empty optional stands for a null field, and == compares all three
// fields, nulls included.
struct Row {
  std::optional<int32_t> code;
  std::optional<std::string> name;
  std::optional<int32_t> hours;
  bool operator==(const Row&) const = default;
};

// Null before every value; -1, 0, 1.
template <class T, class Compare>
int CompareNullable(const std::optional<T>& a, const std::optional<T>& b, Compare compare) {
  // Nulls sort first: null against a value gives -1, a value against null gives 1, two nulls give
  // 0. Only two present values reach compare.
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return compare(*a, *b);
}
int CompareInts(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The three index orders of the table, as their definitions state them.
int CompareByCode(const Row& a, const Row& b) {
  return CompareNullable(a.code, b.code, CompareInts);
}
int CompareByNameHours(const Row& a, const Row& b) {
  const int c = CompareNullable(a.name, b.name, [](const std::string& x, const std::string& y) {
    return rtl::AnsiCompare(x, y, false);
  });
  if (c != 0) return c;
  return -CompareNullable(a.hours, b.hours, CompareInts);  // descending
}
int CompareByNameNoCase(const Row& a, const Row& b) {
  // Negating the result reverses the whole order, nulls included, so null names come last.
  return -CompareNullable(a.name, b.name, [](const std::string& x, const std::string& y) {
    return rtl::AnsiCompare(x, y, true);
  });
}

class MemoryModelTest : public ::testing::Test {
 protected:
  // Builds the Readings table with three fields, the three indexes that the compare functions
  // mirror, and a unique constraint on Code tied to ByCode.
  void SetUp() override {
    TQVXFieldDefs fields;
    AddFields(fields, {{"Code", qftInteger}, {"Name", qftString, 12}, {"Hours", qftInteger}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByCode", {{"Code"}}, true);
    AddIndexDef(indexes, "ByNameHours", {{"Name"}, {"Hours", true}});
    // Cut after 3 bytes: equal prefixes are decided from the records.
    AddIndexDef(indexes, "ByNameNoCase", {{"Name", true, true, 3}});
    TQVXConstraintDefs constraints;
    TQVXConstraintDefUnique* unique = constraints.AddUnique();
    unique->SetName("UniqueCode");
    unique->SetTargetName("ByCode");
    unique->AddColumn("Code", 0);
    fixture_.Create("Readings", fields, indexes, constraints);
  }

  // Writes every field, null where the row has none, so no value from the record already in the
  // buffer survives an update.
  void Fill(TestCursor& cursor, const Row& row) {
    if (row.code)
      fixture_.Set(cursor, "Code", *row.code);
    else
      fixture_.SetNull(cursor, "Code");
    if (row.name)
      fixture_.SetText(cursor, "Name", *row.name);
    else
      fixture_.SetNull(cursor, "Name");
    if (row.hours)
      fixture_.Set(cursor, "Hours", *row.hours);
    else
      fixture_.SetNull(cursor, "Hours");
  }
  Row Read(const TestCursor& cursor) {
    Row row;
    if (!fixture_.IsNull(cursor, "Code")) row.code = fixture_.Get<int32_t>(cursor, "Code");
    if (!fixture_.IsNull(cursor, "Name")) row.name = fixture_.GetText(cursor, "Name");
    if (!fixture_.IsNull(cursor, "Hours")) row.hours = fixture_.Get<int32_t>(cursor, "Hours");
    return row;
  }

  Row RandomRow() {
    static const char* const kLetters[] = {"a", "A", "b", "B", "-"};
    Row row;
    // Chance(12) is always true, so every row gets a code from 0 to 119. Collisions with existing
    // codes drive the unique constraint's refusals.
    if (Chance(12)) {
      row.code = static_cast<int32_t>(random_() % 120);
    }
    // A name appears in ten of twelve rows, 1 to 7 characters from five letters, so equal names
    // and names that differ only in case come up often.
    if (Chance(10)) {
      std::string name;
      const size_t length = 1 + random_() % 7;
      for (size_t i = 0; i < length; ++i) name += kLetters[random_() % 5];
      row.name = name;
    }
    // Hours appear in eight of twelve rows, ranging from -10 to 39.
    if (Chance(8)) row.hours = static_cast<int32_t>(random_() % 50) - 10;
    return row;
  }
  // True in in_twelve of every twelve draws: Chance(4) is a third, and Chance(12) is always true.
  bool Chance(int in_twelve) { return static_cast<int>(random_() % 12) < in_twelve; }

  // Reports whether another model row has this code; except_slot leaves out the row being updated.
  // Two absent codes count as equal here.
  bool CodeTaken(const std::optional<int32_t>& code, int32_t except_slot) {
    for (const auto& [slot, row] : model_) {
      if (slot != except_slot && row.code == code) return true;
    }
    return false;
  }

  void Step() {
    TestCursor& cursor = fixture_.Cursor();
    // Index -1 is physical order, so the positions used below are slot numbers.
    cursor.SetIndexID(-1);
    // An empty model always inserts. Otherwise 0 to 4 insert, 5 to 7 update and 8 or 9 delete:
    // half, three tenths and a fifth of the steps.
    const unsigned action = model_.empty() ? 0 : random_() % 10;
    if (action < 5) {  // insert
      const Row row = RandomRow();
      cursor.ClearRecord();
      Fill(cursor, row);
      // The constraint check runs first and must agree with the model, which refuses a code that
      // any row already holds.
      const bool accepted = fixture_.Table().ConstraintManager()->CheckConstraints(
          0, cursor.RecordBuffer(), nullptr, true, cursor.CurrentRecordID(), false);
      ASSERT_EQ(accepted, !CodeTaken(row.code, -1));
      if (!accepted) return;
      ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
      // The model is keyed by the slot the record landed in, which is its record id's PageNo.
      model_[cursor.CurrentRecordID().PageNo] = row;
      return;
    }
    auto it = model_.begin();
    std::advance(it, static_cast<long>(random_() % model_.size()));
    const int32_t slot = it->first;
    // The cursor is placed straight on the chosen row's slot, and the stored row must match the
    // model before it is changed.
    cursor.RestorePosition(TQVXCursorPosition{TQVXRecordID{slot, 0}, 0, 0});
    ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
    ASSERT_EQ(Read(cursor), it->second);
    if (action < 8) {  // update
      // The old buffer gets the unchanged record so the check can tell the row's own code from
      // another row's; CodeTaken skips this slot for the same reason.
      std::memcpy(cursor.OldRecordBuffer(), cursor.RecordBuffer(), static_cast<size_t>(cursor.DataSize()));
      Row row = RandomRow();
      // A third of updates keep the code, so updates that leave the unique key alone are covered
      // too.
      if (Chance(4)) row.code = it->second.code;  // often the key stays
      Fill(cursor, row);
      const bool accepted = fixture_.Table().ConstraintManager()->CheckConstraints(
          0, cursor.RecordBuffer(), cursor.OldRecordBuffer(), false, cursor.CurrentRecordID(), false);
      ASSERT_EQ(accepted, !CodeTaken(row.code, slot));
      if (!accepted) return;
      ASSERT_TRUE(fixture_.Table().UpdateRecord(cursor));
      it->second = row;
      return;
    }
    ASSERT_TRUE(fixture_.Table().DeleteRecord(cursor));
    model_.erase(it);
  }

  // The rows in the model's order for one index (equal keys by record number).
  std::vector<int32_t> ModelOrder(int (*compare)(const Row&, const Row&)) {
    // Slots come from the map in ascending order, and stable_sort keeps that order among equal
    // keys.
    std::vector<int32_t> slots;
    for (const auto& [slot, row] : model_) slots.push_back(slot);
    std::stable_sort(slots.begin(), slots.end(),
                     [&](int32_t a, int32_t b) { return compare(model_[a], model_[b]) < 0; });
    return slots;
  }

  std::vector<int32_t> Walk(TestCursor& cursor, bool forward) {
    std::vector<int32_t> slots;
    // Starts from First or Last and fetches Next or Prior until a result other than grOK, checking
    // each row against the model.
    forward ? cursor.First() : cursor.Last();
    int32_t result;
    while ((result = fixture_.Table().GetRecord(cursor, forward ? gmNext : gmPrior)) == grOK) {
      EXPECT_EQ(Read(cursor), model_[cursor.CurrentRecordID().PageNo]);
      slots.push_back(cursor.CurrentRecordID().PageNo);
    }
    // An empty table ends with grEOF in both directions; otherwise forward ends with grEOF and
    // backward with grBOF.
    EXPECT_EQ(result, model_.empty() ? grEOF : (forward ? grEOF : grBOF));
    // The backward list is reversed so that both walks read in forward order.
    if (!forward) std::reverse(slots.begin(), slots.end());
    return slots;
  }

  // Keys that compare equal may stand in either order of their record ids; the order of the
  // distinct keys and the rows must agree.
  void ExpectSameOrder(const std::vector<int32_t>& actual, const std::vector<int32_t>& expected,
                       int (*compare)(const Row&, const Row&), const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
      ASSERT_EQ(compare(model_[actual[i]], model_[expected[i]]), 0) << what << " at " << i;
    }
    // The sorted copies must match, so each row appears exactly once.
    std::vector<int32_t> a = actual;
    std::vector<int32_t> b = expected;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b) << what;
  }

  void Check() {
    TestCursor& cursor = fixture_.Cursor();
    // The physical count must match the model, and the physical walk in both directions must list
    // slots ascending, the map's order.
    ASSERT_EQ(fixture_.Table().GetPhysicalRecordCount(&cursor), static_cast<int64_t>(model_.size()));
    cursor.SetIndexID(-1);
    std::vector<int32_t> physical;
    for (const auto& [slot, row] : model_) physical.push_back(slot);
    ASSERT_EQ(Walk(cursor, true), physical);
    ASSERT_EQ(Walk(cursor, false), physical);

    struct IndexCase {
      const char* name;
      int (*compare)(const Row&, const Row&);
    };
    for (const IndexCase& index :
         {IndexCase{"ByCode", CompareByCode}, IndexCase{"ByNameHours", CompareByNameHours},
          IndexCase{"ByNameNoCase", CompareByNameNoCase}}) {
      cursor.SetIndexID(fixture_.IndexID(index.name));
      const std::vector<int32_t> expected = ModelOrder(index.compare);
      // Only the forward walk is checked against the model; the backward walk must then give the
      // very same list, ties included.
      const std::vector<int32_t> forward = Walk(cursor, true);
      ExpectSameOrder(forward, expected, index.compare, index.name);
      ASSERT_EQ(Walk(cursor, false), forward) << index.name;
      ASSERT_EQ(fixture_.Table().GetRecordCount(cursor), static_cast<int64_t>(model_.size()));
      // Record numbers: a few positions both ways.
      for (size_t k = 0; k < forward.size(); k += 1 + forward.size() / 4) {
        // k steps by 1 + size / 4, so with 10 rows k is 0, 3, 6 and 9. SetRecNo takes k + 1, and
        // GetRecNo must return it.
        fixture_.Table().SetRecNo(cursor, static_cast<int64_t>(k) + 1);
        ASSERT_EQ(cursor.CurrentRecordID().PageNo, forward[k]) << index.name;
        ASSERT_EQ(fixture_.Table().GetRecNo(cursor), static_cast<int64_t>(k) + 1) << index.name;
      }
      // Each index tree's own integrity check runs once per index in every step.
      fixture_.Table().IndexManager()->GetIndex(cursor.IndexID()).CheckIntegrity(0);
    }
    cursor.SetIndexID(-1);
    size_t ordinal = 0;
    // Physical record numbers are checked at every seventh row: ordinals 1, 8, 15 and so on.
    for (const auto& [slot, row] : model_) {
      ++ordinal;
      if (ordinal % 7 != 1) continue;
      fixture_.Table().SetRecNo(cursor, static_cast<int64_t>(ordinal));
      ASSERT_EQ(cursor.CurrentRecordID().PageNo, slot);
      ASSERT_EQ(fixture_.Table().GetRecNo(cursor), static_cast<int64_t>(ordinal));
    }
  }

  MemoryTableFixture fixture_;
  // A fixed seed makes every run take the same 600 steps.
  std::mt19937 random_{20261212};
  std::map<int32_t, Row> model_;
};

TEST_F(MemoryModelTest, RandomChangesAgreeWithTheModelAfterEveryStep) {
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_NO_FATAL_FAILURE(Step());
    ASSERT_NO_FATAL_FAILURE(Check());
    // The test stops at the first failing step, so the scoped trace names that step.
    if (HasFailure()) return;
  }
  // Ending with more than 20 rows shows that inserts outpaced deletes and refusals.
  EXPECT_GT(model_.size(), 20u);
}

}  // namespace
}  // namespace qvx

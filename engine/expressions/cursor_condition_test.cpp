// Filter conditions written as text, over a MEMORY table through its cursor: the table data asks
// the registered parser for the condition and steps, counts and numbers only passing records.
#include "engine/expressions/cursor_condition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/record_condition_parser.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::EngineErrorOf;
using testing::MemoryTableFixture;
using testing::TestCursor;

class CursorConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlEngineHooks(hooks_);
    fixture_.Session().SetEngineHooks(&hooks_);
    TQVXFieldDefs fields;
    AddFields(fields,
              {{"ID", qftInteger}, {"Cylinder", qftString, 20}, {"Wear", qftFloat}, {"Notes", qftMemo}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByWearDesc", {{"Wear", true}});
    fixture_.Create("Liners", fields, indexes, TQVXConstraintDefs());
    // IDs 1..9 alternate between two units with a wear of ID / 10; ID 10 has no unit.
    for (int32_t id = 1; id <= 10; ++id) {
      Insert(fixture_.Cursor(), id, id == 10 ? nullptr : (id % 2 ? "Unit A" : "Unit B"), id * 0.1);
    }
  }

  void Insert(TestCursor& cursor, int32_t id, const char* cylinder, double wear) {
    cursor.ClearRecord();
    fixture_.Set(cursor, "ID", id);
    if (cylinder) {
      fixture_.SetText(cursor, "Cylinder", cylinder);
    } else {
      fixture_.SetNull(cursor, "Cylinder");
    }
    fixture_.Set(cursor, "Wear", wear);
    fixture_.SetNull(cursor, "Notes");
    ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  }

  // A cursor that knows its table's fields, as opening through a data set leaves it.
  TestCursor& OpenCursor() {
    TestCursor& cursor = fixture_.NewCursor();
    cursor.MutableFieldDefs().Assign(fixture_.Fields());
    return cursor;
  }

  std::vector<int32_t> Walk(TestCursor& cursor) {
    std::vector<int32_t> ids;
    cursor.First();
    while (fixture_.Table().GetRecord(cursor, gmNext) == grOK)
      ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
    return ids;
  }

  TQVXEngineHooks hooks_;
  MemoryTableFixture fixture_;
};

TEST_F(CursorConditionTest, TextConditionRestrictsStepsCountsAndRecordNumbers) {
  TestCursor& cursor = OpenCursor();
  std::unique_ptr<TQVXRecordCondition> condition =
      ParseRecordCondition(cursor, "Wear >= 0.45 AND Cylinder = 'Unit A'", false, false);
  cursor.SetCondition(condition.get());
  EXPECT_TRUE(cursor.HasFilter());
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{5, 7, 9}));
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 3);
  cursor.SetIndexByName("ByWearDesc");
  cursor.SetIndexID(fixture_.IndexID("ByWearDesc"));
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{9, 7, 5}));
  fixture_.Table().SetRecNo(cursor, 2);
  ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
  EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), 7);

  // A record another cursor adds is judged by the condition too.
  Insert(fixture_.Cursor(), 11, "Unit A", 0.5);
  Insert(fixture_.Cursor(), 12, "Unit B", 0.9);
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 4);

  // A new condition answers anew, though the bitmap of the old one was built. In a filter a
  // column compared with a text constant folds null to a value of its own: the missing unit of
  // ID 10 differs from 'unit a'.
  std::unique_ptr<TQVXRecordCondition> other =
      ParseRecordCondition(cursor, "cylinder <> 'unit a'", true, false);
  cursor.SetCondition(other.get());
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 6);
  cursor.SetIndexID(-1);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{2, 4, 6, 8, 10, 12}));

  cursor.SetCondition(nullptr);
  EXPECT_FALSE(cursor.HasFilter());
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 12);
}

TEST_F(CursorConditionTest, NamesFollowTheProjectionAndTheTable) {
  TestCursor& cursor = OpenCursor();
  cursor.SetProjection({"ID", "Wear"}, {"", "Ratio"});
  std::unique_ptr<TQVXRecordCondition> by_alias = ParseRecordCondition(cursor, "Ratio > 0.75", false, false);
  cursor.SetCondition(by_alias.get());
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{8, 9, 10}));

  std::unique_ptr<TQVXRecordCondition> qualified =
      ParseRecordCondition(cursor, "Liners.ID < 3 OR Cylinder IS NULL", false, false);
  cursor.SetCondition(qualified.get());
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 2, 10}));

  // A trailing '*' asks for a prefix comparison when partial compare is on, and is a letter
  // like any other when it is off.
  std::unique_ptr<TQVXRecordCondition> partial =
      ParseRecordCondition(cursor, "Cylinder = 'Unit*'", false, true);
  cursor.SetCondition(partial.get());
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 9);
  std::unique_ptr<TQVXRecordCondition> literal =
      ParseRecordCondition(cursor, "Cylinder = 'Unit*'", false, false);
  cursor.SetCondition(literal.get());
  EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), 0);

  // One condition serves another cursor of the table once bound to it; a name only the first
  // cursor's projection gives is not found in the second.
  TestCursor& second = OpenCursor();
  second.SetCondition(qualified.get());
  EXPECT_EQ(Walk(second), (std::vector<int32_t>{1, 2, 10}));
  EXPECT_EQ(EngineErrorOf([&] { second.SetCondition(by_alias.get()); }).NativeError(), 30197);
}

TEST_F(CursorConditionTest, BadConditionTextsRaiseTheExpressionErrors) {
  TestCursor& cursor = OpenCursor();
  const struct {
    const char* text;
    int32_t native_error;
  } cases[] = {
      {"Piston > 1", 30115},       // no such field
      {"Pistons.ID > 1", 30115},   // another table's field
      {"Wear > 0.5 Wear", 30610},  // words after the condition
      {"", 30119},                 // nothing at all
      {"ID >", 30610},             // a dangling operator is left over
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EngineErrorOf([&] { ParseRecordCondition(cursor, c.text, false, false); }).NativeError(),
              c.native_error)
        << c.text;
  }
  EXPECT_FALSE(cursor.HasFilter());
}

}  // namespace
}  // namespace qvx

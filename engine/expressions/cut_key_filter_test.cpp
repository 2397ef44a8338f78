// Filters and Locate whose terms an index answers, where that index cuts the compared text short
// and so orders its entries by the cut part first: the rows found are those for which the
// condition itself holds, checked row by row over the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/expressions/sql_engine_hooks.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/record_condition_parser.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::MemoryTableFixture;
using testing::TestCursor;

// Each test gets a new LinerReadings table with three indexes that cut Cylinder to its first two
// characters. Filtering and Locate through each index are then checked against the same condition
// evaluated row by row.
class CutKeyFilterTest : public ::testing::Test {
 protected:
  // hooks_ is filled before the session is given its address. It is declared before fixture_, so
  // it is destroyed after the fixture, and the session never holds a dangling pointer.
  void SetUp() override {
    InstallSqlEngineHooks(hooks_);
    fixture_.Session().SetEngineHooks(&hooks_);
    TQVXFieldDefs fields;
    AddFields(fields, {{"ID", qftInteger}, {"Cylinder", qftString, 8}, {"Unit", qftInteger}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByCylUnitCut", {{"Cylinder", false, false, 2}, {"Unit"}});
    AddIndexDef(indexes, "ByCylCutNoCase", {{"Cylinder", false, true, 2}});
    AddIndexDef(indexes, "ByUnitCylCut", {{"Unit"}, {"Cylinder", true, false, 2}});
    fixture_.Create("LinerReadings", fields, indexes, TQVXConstraintDefs());
  }

  // Both bounds are inclusive, so Pick(0, 2) == 0 holds one time in three. The fixed seed in
  // random_ gives the same rows and filters on every run.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Text() {
    // The seven letters include case variants, a hyphen and a space. Many texts therefore share
    // their first two characters and differ only after the cut or only in case: "bB-" and "bb"
    // agree on "bb" when case is ignored.
    static const char kLetters[] = {'b', 'B', 'a', 'A', '-', ' ', 'c'};
    std::string text;
    for (int n = Pick(1, 5); n > 0; --n) text += kLetters[Pick(0, 6)];
    return text;
  }

  // An empty optional stores a null Cylinder, so filters must also meet rows without text.
  void Insert(int32_t id, const std::optional<std::string>& cylinder, int32_t unit) {
    TestCursor& cursor = fixture_.Cursor();
    cursor.ClearRecord();
    fixture_.Set(cursor, "ID", id);
    if (cylinder) {
      fixture_.SetText(cursor, "Cylinder", *cylinder);
    } else {
      fixture_.SetNull(cursor, "Cylinder");
    }
    fixture_.Set(cursor, "Unit", unit);
    ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  }

  // A cursor that knows its table's fields, as opening through a data set leaves it.
  TestCursor& OpenCursor(const char* index) {
    TestCursor& cursor = fixture_.NewCursor();
    // The field definitions are copied so that ParseRecordCondition can resolve Cylinder and Unit
    // on this cursor.
    cursor.MutableFieldDefs().Assign(fixture_.Fields());
    // An empty name gives index -1, the table's natural order.
    cursor.SetIndexID(index[0] == '\0' ? -1 : fixture_.IndexID(index));
    return cursor;
  }

  // The IDs of the rows in the cursor's order that pass (nullptr: all), by evaluating the
  // condition on each.
  std::vector<int32_t> Passing(TestCursor& cursor, TQVXRecordCondition* condition) {
    // With nullptr this returns every row the cursor delivers. Once a condition is set on the
    // cursor, that is the engine's own filtered result.
    std::vector<int32_t> ids;
    cursor.First();
    while (fixture_.Table().GetRecord(cursor, gmNext) == grOK) {
      if (condition == nullptr || condition->Evaluate(cursor.RecordBuffer()))
        ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
    }
    return ids;
  }

  // One time in three the compared text is random rather than one of the six stored texts, so
  // texts must hold at least six entries. Generated texts contain no quote, so the literal needs
  // no escaping. Example: "Unit = 2 AND Cylinder >= 'bb' AND Unit < 3".
  std::string RandomFilter(const std::vector<std::string>& texts, bool& ignore_case) {
    static const char* kOperators[] = {"=", "<", "<=", ">", ">="};
    const std::string text = Pick(0, 2) == 0 ? Text() : texts[static_cast<size_t>(Pick(0, 5))];
    std::string filter = "Cylinder " + std::string(kOperators[Pick(0, 4)]) + " '" + text + "'";
    if (Pick(0, 2) == 0)
      filter += " AND Unit " + std::string(kOperators[Pick(0, 4)]) + " " + std::to_string(Pick(0, 3));
    if (Pick(0, 3) == 0) filter = "Unit = " + std::to_string(Pick(0, 3)) + " AND " + filter;
    ignore_case = Pick(0, 2) == 0;
    return filter;
  }

  TQVXEngineHooks hooks_;
  MemoryTableFixture fixture_;
  std::mt19937 random_{1213};
};

TEST_F(CutKeyFilterTest, FiltersAndLocateThroughCutIndexesFindWhatTheConditionHolds) {
  // The rows of the report among rows of a few repeated, case-variant texts.
  std::vector<std::string> texts = {"B Bbc", "b c", "bBA", "BB--", "bb", "c"};
  // The six known texts come first as IDs 1 to 6. Then 50 rows follow: each uses a known text,
  // replaced by a random one one time in five, and by null one time in sixteen.
  int32_t id = 0;
  for (const std::string& text : texts) Insert(++id, text, Pick(0, 3));
  for (int n = 0; n < 50; ++n) {
    std::optional<std::string> text = texts[static_cast<size_t>(Pick(0, 5))];
    if (Pick(0, 4) == 0) text = Text();
    if (Pick(0, 15) == 0) text.reset();
    Insert(++id, text, Pick(0, 3));
  }
  for (const char* index : {"", "ByCylUnitCut", "ByCylCutNoCase", "ByUnitCylCut"}) {
    TestCursor& cursor = OpenCursor(index);
    for (int round = 0; round < 25; ++round) {
      bool ignore_case = false;
      // Round 0 uses a fixed case. 'b c' shares its cut part with stored texts that compare
      // greater only after the first two characters, and those rows must still be found.
      const std::string filter =
          round == 0 ? "Cylinder > 'b c' AND Unit >= 0" : RandomFilter(texts, ignore_case);
      const std::string what =
          std::string("order '") + index + "', " + filter + (ignore_case ? " ignoring case" : "");
      std::unique_ptr<TQVXRecordCondition> condition =
          ParseRecordCondition(cursor, filter, ignore_case, false);
      // Expected IDs are computed while the cursor has no condition, so every row is tested by
      // Evaluate.
      const std::vector<int32_t> expected = Passing(cursor, condition.get());
      cursor.SetCondition(condition.get());
      // The cursor's own filtering must give the same IDs in the same order.
      EXPECT_EQ(Passing(cursor, nullptr), expected) << what;
      EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), static_cast<int64_t>(expected.size())) << what;
      // The condition is removed and the cursor rewound, so Locate searches the whole table from
      // the start. It must land on the first passing row in cursor order.
      cursor.SetCondition(nullptr);
      cursor.First();
      const bool found = fixture_.Table().Locate(cursor, condition.get());
      ASSERT_EQ(found, !expected.empty()) << "locate " << what;
      if (found) {
        ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
        EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), expected.front()) << "locate " << what;
      }
    }
  }
}

}  // namespace
}  // namespace qvx

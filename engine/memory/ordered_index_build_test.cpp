// An index added to a filled table is built from the table's keys sorted at once; it must hold
// the same entries in the same order as an index that took the rows one by one as they came,
// over repeated keys, descending and case-insensitive columns and text keys cut short.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/memory/testing/memory_test_support.h"
#include "engine/table/btree_record_index.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::IndexColumnSpec;
using testing::MemoryTableFixture;
using testing::TestCursor;

struct OrderedBuildCase {
  const char* name;
  std::vector<IndexColumnSpec> columns;
};

class OrderedIndexBuildTest : public ::testing::TestWithParam<OrderedBuildCase> {
 protected:
  // Record ids in the index's order, one way or the other.
  std::vector<int32_t> SampleNosInOrder(TQVXIndex& index, bool forward) {
    std::vector<int32_t> sample_nos;
    auto state = index.NewSearchState();
    TQVXRecordID record_id;
    TestCursor& cursor = fixture_.Cursor();
    bool restart = true;
    while (index.SearchKey(0, restart, forward, nullptr, nullptr, cursor.RecordBuffer(), record_id,
                           state.get())) {
      restart = false;
      cursor.RestorePosition(TQVXCursorPosition{record_id, 0, 0});
      EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
      sample_nos.push_back(fixture_.Get<int32_t>(cursor, "SampleNo"));
    }
    return sample_nos;
  }

  MemoryTableFixture fixture_;
};

TEST_P(OrderedIndexBuildTest, EqualsAnIndexBuiltRowByRow) {
  TQVXFieldDefs fields;
  AddFields(fields, {{"SampleNo", qftInteger}, {"Vessel", qftString, 30}, {"Viscosity", qftFloat}});
  TQVXIndexDefs indexes;
  AddIndexDef(indexes, "ByRows", GetParam().columns);
  fixture_.Create("OilSamples", fields, indexes, TQVXConstraintDefs{});
  TestCursor& cursor = fixture_.Cursor();
  // Vessel names share long beginnings and differ in case; viscosities repeat.
  const std::vector<std::string> vessels = {"Nordic Star",      "NORDIC STAR",   "Nordic Stargazer",
                                            "Nordic Spirit",    "Baltic Trader", "baltic trader",
                                            "Baltic Trader II", "Aurora"};
  std::mt19937 random(20261213);
  for (int32_t sample_no = 1; sample_no <= 2500; ++sample_no) {
    cursor.ClearRecord();
    fixture_.Set(cursor, "SampleNo", static_cast<int32_t>(random() % 400));
    if (random() % 9 != 0) fixture_.SetText(cursor, "Vessel", vessels[random() % vessels.size()]);
    if (random() % 7 != 0) fixture_.Set(cursor, "Viscosity", static_cast<double>(random() % 12) * 0.5);
    ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  }

  TQVXIndexDefs added;
  TQVXIndexDef* def = AddIndexDef(added, "ByKeysSorted", GetParam().columns);
  fixture_.Table().AddIndex(*def, &cursor);

  TQVXIndex& by_rows = fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID("ByRows"));
  TQVXIndex& sorted = fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID("ByKeysSorted"));
  sorted.CheckIntegrity(0);
  for (const bool forward : {true, false}) {
    const std::vector<int32_t> expected = SampleNosInOrder(by_rows, forward);
    ASSERT_EQ(expected.size(), 2500u);
    EXPECT_EQ(SampleNosInOrder(sorted, forward), expected) << "forward " << forward;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, OrderedIndexBuildTest,
    ::testing::Values(OrderedBuildCase{"RepeatedNumbers", {{"SampleNo"}}},
                      OrderedBuildCase{"DescendingWithNulls", {{"Viscosity", true}, {"SampleNo"}}},
                      OrderedBuildCase{"TextIgnoringCase", {{"Vessel", false, true}}},
                      OrderedBuildCase{"TextCutShortDescending", {{"Vessel", true, false, 8}, {"Viscosity"}}},
                      OrderedBuildCase{"TextCutShortIgnoringCase", {{"Vessel", false, true, 6}}}),
    [](const ::testing::TestParamInfo<OrderedBuildCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvx

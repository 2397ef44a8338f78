// The fast paths of the index-assisted search, counted in records read, and its answers where
// the cursor's order and the condition's index differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/testing/search_table_fixture.h"
#include "engine/core/memory_manager.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/cursor_condition.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/engine_options.h"
#include "engine/table/record_bitmap.h"

namespace qvx {
namespace {

using testing::SearchRow;
using testing::SearchTableFixture;

class TableSearchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fixture_ = std::make_unique<SearchTableFixture>(GetParam());
    // ID 1..200; A = ID mod 10 (null for every 25th); B = ID mod 20 (null for every 30th); N one
    // letter.
    for (int32_t id = 1; id <= 200; ++id) {
      SearchRow row;
      row.ID = id;
      if (id % 25 != 0) row.A = id % 10;
      if (id % 30 != 0) row.B = id % 20;
      row.N = std::string(1, static_cast<char>('a' + id % 4));
      fixture_->Insert(row);
    }
  }

  std::unique_ptr<TQVXCursorCondition> Condition(TQVXCursor& cursor, const std::string& text) {
    return std::make_unique<TQVXCursorCondition>(cursor, text, false, false);
  }
  int64_t Reads() const { return fixture_->Table().RecordsRead(); }

  std::unique_ptr<SearchTableFixture> fixture_;
};

TEST_P(TableSearchTest, AUniqueOneColumnEqualityReadsOneRecord) {
  TQVXCursor& cursor = fixture_->NewCursor("");
  auto condition = Condition(cursor, "ID = 137 AND B >= 0");
  const int64_t before = Reads();
  ASSERT_TRUE(fixture_->Table().Locate(cursor, condition.get()));
  EXPECT_EQ(fixture_->ID(cursor), 137);
  EXPECT_EQ(Reads() - before, 2) << "the record is read once to check B, once into the cursor";
  auto settled = Condition(cursor, "ID = 88");
  const int64_t settled_before = Reads();
  ASSERT_TRUE(fixture_->Table().Locate(cursor, settled.get()));
  EXPECT_EQ(fixture_->ID(cursor), 88);
  EXPECT_EQ(Reads() - settled_before, 1);
}

TEST_P(TableSearchTest, ContradictoryRangesReadNothing) {
  TQVXCursor& cursor = fixture_->NewCursor("ByB");
  cursor.SetFilterExpression(Condition(cursor, "A > 5 AND A < 3"));
  const int64_t before = Reads();
  EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), 0);
  cursor.First();
  EXPECT_EQ(fixture_->Table().GetRecord(cursor, gmNext), grEOF);
  EXPECT_EQ(Reads(), before);
}

TEST_P(TableSearchTest, AnIndexThatSettlesEveryTermReadsOnlyTheRowsReturned) {
  for (const char* order : {"ByB", ""}) {
    TQVXCursor& cursor = fixture_->NewCursor(order);
    cursor.SetFilterExpression(Condition(cursor, "B >= 3 AND B < 7"));
    const int64_t before = Reads();
    EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), 40) << order;
    EXPECT_EQ(Reads(), before) << "counting " << order;
    int64_t rows = 0;
    cursor.First();
    while (fixture_->Table().GetRecord(cursor, gmNext) == grOK) ++rows;
    EXPECT_EQ(rows, 40) << order;
    EXPECT_EQ(Reads() - before, 40) << "stepping " << order;
    fixture_->CloseCursor(cursor);
  }
}

TEST_P(TableSearchTest, ABuiltBitmapAnswersUntilTheTableChanges) {
  TQVXCursor& cursor = fixture_->NewCursor("ByAB");
  cursor.SetFilterExpression(Condition(cursor, "N = 'b' AND ID > 100"));
  EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), 25);
  ASSERT_TRUE(cursor.FilterBitmap()->Built());
  const int64_t before = Reads();
  EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), 25);
  EXPECT_EQ(Reads(), before);
  SearchRow row;
  row.ID = 501;
  row.A = 4;
  row.N = "b";
  fixture_->Insert(row);
  EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), 26);
  EXPECT_GT(Reads(), before);
}

TEST_P(TableSearchTest, TheRecordFoundIsTheNextInTheCursorsOrderNotTheConditionsIndex) {
  // Ordered by A then B descending; the condition is answered by the index on ID.
  TQVXCursor& cursor = fixture_->NewCursor("ByAB");
  cursor.SetFilterExpression(Condition(cursor, "ID >= 190"));
  std::vector<int32_t> ids;
  cursor.First();
  while (fixture_->Table().GetRecord(cursor, gmNext) == grOK) ids.push_back(fixture_->ID(cursor));
  // A = ID mod 10 orders 190, 191, ... 199, and 200 (A null) comes first.
  EXPECT_EQ(ids, (std::vector<int32_t>{200, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199}));
  auto condition = Condition(cursor, "ID >= 193");
  ASSERT_TRUE(fixture_->Table().Locate(cursor, condition.get()));
  EXPECT_EQ(fixture_->ID(cursor), 200);
  auto filtered = Condition(cursor, "ID > 150 AND ID < 195");
  ASSERT_TRUE(fixture_->Table().Locate(cursor, filtered.get()));
  EXPECT_EQ(fixture_->ID(cursor), 190) << "the filter still holds while locating";
}

TEST_P(TableSearchTest, NullRowsNeverPassAComparisonThroughAnIndex) {
  // Nulls sort first in the ascending indexes and last in the descending one: a bound below a
  // value must still keep them out, whichever index answers.
  struct Case {
    const char* filter;
    int64_t count;
  };
  const Case cases[] = {{"A < 5", 96},   {"A <= 5", 112},          {"5 > A", 96},          {"5 >= A", 112},
                        {"B < 5", 47},   {"B <= 5", 57},           {"5 > B", 47},          {"B > 15", 40},
                        {"B >= 15", 50}, {"A < 5 AND A >= 0", 96}, {"B < 5 AND A < 5", 45}};
  for (const Case& test : cases) {
    for (const char* order : {"", "ByAB", "ByB", "ByBDesc"}) {
      TQVXCursor& cursor = fixture_->NewCursor(order);
      cursor.SetFilterExpression(Condition(cursor, test.filter));
      EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), test.count)
          << test.filter << " ordered by " << order;
      fixture_->CloseCursor(cursor);
    }
  }
}

TEST_P(TableSearchTest, AKeyTheColumnCannotHoldLeavesTheTermToEvaluation) {
  // 4.5 written into an integer key would become 4 or 5 and ask the index another question.
  for (const auto& [filter, count] :
       {std::pair{"A < 4.5", 96}, std::pair{"A >= 4.5", 96}, std::pair{"A = 4.5", 0}}) {
    for (const char* order : {"", "ByAB"}) {
      TQVXCursor& cursor = fixture_->NewCursor(order);
      cursor.SetFilterExpression(Condition(cursor, filter));
      EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), count) << filter << " ordered by " << order;
      fixture_->CloseCursor(cursor);
    }
  }
}

TEST_P(TableSearchTest, FindKeyWithoutAnIndexIsRefused) {
  TQVXCursor& cursor = fixture_->NewCursor("");
  std::vector<uint8_t> key = fixture_->KeyBuffer(cursor, 3, 4);
  cursor.SetSearchKey(key.data(), cursor.SearchKeyFieldCount());
  EXPECT_EQ(testing::EngineErrorOf([&] { fixture_->Table().FindKey(cursor, sckEqual); }).NativeError(),
            20258);
  cursor.SetSearchKey(nullptr, cursor.SearchKeyFieldCount());
}

TEST_P(TableSearchTest, StepsAfterAKeyLookupFollowTheIndexAlsoWhenTheFoundRecordIsDeleted) {
  // Looks a key up and reads on while the rows hold it; with delete_found, another cursor
  // deletes the found record before the first one steps on.
  const auto rows_from_key = [&](const char* index_name, const char* column, int32_t value, int32_t last,
                                 bool delete_found) {
    const auto find = [&](TQVXCursor& cursor) {
      std::vector<uint8_t> key(static_cast<size_t>(cursor.KeySize()), 0);
      cursor.InitKeyBuffer(key.data());
      SetRecordFieldData(fixture_->Fields().IndexOfName(column), fixture_->Fields(), &value, key.data());
      cursor.SetSearchKey(key.data(), 1);
      const bool found = fixture_->Table().FindKey(cursor, sckEqual);
      cursor.SetSearchKey(nullptr, 0);
      return found && fixture_->Table().GetRecord(cursor, gmCurrent) == grOK;
    };
    TQVXCursor& cursor = fixture_->NewCursor(index_name);
    std::vector<int32_t> ids;
    if (!find(cursor)) return ids;
    ids.push_back(fixture_->ID(cursor));
    if (delete_found) {
      TQVXCursor& other = fixture_->NewCursor(index_name);
      EXPECT_TRUE(find(other));
      EXPECT_TRUE(fixture_->Table().DeleteRecord(other));
      fixture_->CloseCursor(other);
    }
    const std::string last_key = "|" + std::to_string(last);
    while (fixture_->Table().GetRecord(cursor, gmNext) == grOK) {
      ids.push_back(fixture_->ID(cursor));
      if (fixture_->Key(cursor, {column}) == last_key) break;
    }
    return ids;
  };
  // A = 3 in ByAB order (A, then B descending), up to the first row of A = 4.
  TQVXCursor& walker = fixture_->NewCursor("ByAB");
  std::vector<int32_t> expected;
  for (walker.First(); fixture_->Table().GetRecord(walker, gmNext) == grOK;) {
    if (fixture_->Key(walker, {"A"}) == "|3") expected.push_back(fixture_->ID(walker));
    if (fixture_->Key(walker, {"A"}) == "|4") {
      expected.push_back(fixture_->ID(walker));
      break;
    }
  }
  ASSERT_EQ(expected.size(), 21u);
  EXPECT_EQ(rows_from_key("ByAB", "A", 3, 4, false), expected);
  EXPECT_EQ(rows_from_key("ByID", "ID", 50, 54, true), (std::vector<int32_t>{50, 51, 52, 53, 54}));
  EXPECT_TRUE(rows_from_key("ByID", "ID", 50, 52, false).empty());
  EXPECT_EQ(rows_from_key("ByID", "ID", 51, 52, false), (std::vector<int32_t>{51, 52}));
}

// The steps of a restricted cursor whose search reads the records in the cursor's order keep its
// plan (TQVXKeptCursorScan): each scenario runs with kept plans off and on, and both must give
// the same rows; what changes between two steps must reach the steps after it.
class KeptCursorScanTest : public TableSearchTest {
 protected:
  void SetUp() override {
    TableSearchTest::SetUp();
    hooks_.Options = &options_;
    fixture_->Session().SetEngineHooks(&hooks_);
  }
  void TearDown() override { fixture_->Session().SetEngineHooks(nullptr); }

  // The IDs of up to count steps in mode from where the cursor stands.
  std::vector<int32_t> Steps(TQVXCursor& cursor, int32_t count, TQVXGetMode mode = gmNext) {
    std::vector<int32_t> ids;
    while (static_cast<int32_t>(ids.size()) < count && fixture_->Table().GetRecord(cursor, mode) == grOK)
      ids.push_back(fixture_->ID(cursor));
    return ids;
  }
  int64_t Plans() const { return fixture_->Table().SearchesPlanned(); }

  TQVXEngineOptions options_;
  TQVXEngineHooks hooks_;
};

TEST_P(KeptCursorScanTest, APassOverTheRowsPlansOnceInEitherDirection) {
  struct Case {
    const char* order;
    const char* filter;
  };
  const std::vector<Case> cases = {
      // No index condition: the records are read in the cursor's order.
      {"", "A + B > 20 OR ID = 7"},
      {"ByB", "A + B > 20 OR ID = 7"},
      {"ByAB", "A + B > 20 OR ID = 7"},
      // The cursor's own index walked between constant keys, a term left to test on each record.
      {"ByID", "ID < 150 AND A + B > 10"},
      {"ByB", "B >= 3 AND B <= 12 AND A <> 4"},
      {"ByID", "ID > 20"},
  };
  for (const Case& test : cases) {
    const std::string name = std::string(test.order) + " " + test.filter;
    std::vector<int32_t> forward[2];
    std::vector<int32_t> backward[2];
    for (const bool kept : {false, true}) {
      options_.KeptCursorScan = kept;
      TQVXCursor& cursor = fixture_->NewCursor(test.order);
      cursor.SetFilterExpression(Condition(cursor, test.filter));
      const int64_t plans = Plans();
      cursor.First();
      forward[kept] = Steps(cursor, 1000);
      EXPECT_EQ(Plans() - plans, kept ? 1 : static_cast<int64_t>(forward[kept].size()) + 1) << name;
      cursor.Last();
      backward[kept] = Steps(cursor, 1000, gmPrior);
      fixture_->CloseCursor(cursor);
    }
    EXPECT_EQ(forward[1], forward[0]) << name;
    EXPECT_EQ(backward[1], backward[0]) << name;
    EXPECT_GT(forward[0].size(), 10u) << name;
    std::reverse(backward[0].begin(), backward[0].end());
    EXPECT_EQ(backward[0], forward[0]) << name;
  }
}

// A kept walk of the cursor's own index goes on from its last hit: a pass reads each record of
// the walk once, where a step that looked its record up again would read that record again. A
// turn of direction and a cursor moved elsewhere go on from the cursor's record instead.
TEST_P(KeptCursorScanTest, AKeptWalkOfTheCursorsIndexGoesOnFromItsLastHit) {
  struct Case {
    const char* order;
    const char* filter;
    std::function<bool(int32_t)> walked;
  };
  const std::vector<Case> cases = {
      {"ByID", "ID < 150 AND A + B > 10", [](int32_t id) { return id < 150; }},
      {"ByB", "B >= 3 AND B <= 12 AND A <> 4",
       [](int32_t id) { return id % 30 != 0 && id % 20 >= 3 && id % 20 <= 12; }},
  };
  for (const Case& test : cases) {
    const std::string name = std::string(test.order) + " " + test.filter;
    int64_t walk_size = 0;
    for (int32_t id = 1; id <= 200; ++id) walk_size += test.walked(id) ? 1 : 0;
    std::vector<int32_t> turns[2];
    for (const bool kept : {false, true}) {
      options_.KeptCursorScan = kept;
      TQVXCursor& cursor = fixture_->NewCursor(test.order);
      cursor.SetFilterExpression(Condition(cursor, test.filter));
      if (kept) {
        for (const TQVXGetMode mode : {gmNext, gmPrior}) {
          const int64_t reads = Reads();
          mode == gmNext ? cursor.First() : cursor.Last();
          const auto steps = static_cast<int64_t>(Steps(cursor, 1000, mode).size());
          EXPECT_GT(steps, 10) << name;
          // Each step's hit is read once more into the cursor.
          EXPECT_EQ(Reads() - reads, walk_size + steps)
              << name << (mode == gmNext ? " forward" : " backward");
        }
      }
      // Back and forth, and on from a record the cursor was moved to.
      cursor.First();
      turns[kept] = Steps(cursor, 4);
      for (const int32_t id : Steps(cursor, 2, gmPrior)) turns[kept].push_back(id);
      for (const int32_t id : Steps(cursor, 3)) turns[kept].push_back(id);
      auto at = Condition(cursor, "ID = 111");
      ASSERT_TRUE(fixture_->Table().Locate(cursor, at.get()));
      for (const int32_t id : Steps(cursor, 3)) turns[kept].push_back(id);
      for (const int32_t id : Steps(cursor, 2, gmPrior)) turns[kept].push_back(id);
      fixture_->CloseCursor(cursor);
    }
    EXPECT_EQ(turns[1], turns[0]) << name;
    EXPECT_EQ(turns[0].size(), 14u) << name;
  }
}

// A cursor in the table's order restricted to one key of an index that repeats it walks the
// key's entries once, at its first step, into its filter bitmap: the steps after it read the
// bitmap instead of walking the key's entries again from the cursor's record (which they read
// again besides). A change of the table between the steps makes the bitmap answer no more.
TEST_P(KeptCursorScanTest, ARepeatedKeyIsWalkedOnceForAPass) {
  struct Case {
    const char* filter;
    std::function<bool(int32_t)> passes;
    bool tested;  // a term left to test on each record of the key
  };
  const std::vector<Case> cases = {
      {"B = 7", [](int32_t id) { return id % 20 == 7; }, false},
      {"B = 7 AND A + ID > 60", [](int32_t id) { return id % 20 == 7 && id % 10 + id > 60; }, true},
  };
  for (const Case& test : cases) {
    std::vector<int32_t> expected;
    for (int32_t id = 1; id <= 200; ++id)
      if (id % 30 != 0 && test.passes(id)) expected.push_back(id);
    TQVXCursor& cursor = fixture_->NewCursor("");
    cursor.SetFilterExpression(Condition(cursor, test.filter));
    const int64_t reads = Reads();
    ASSERT_EQ(fixture_->Table().GetRecord(cursor, gmNext), grOK);
    std::vector<int32_t> rows = {fixture_->ID(cursor)};
    for (const int32_t id : Steps(cursor, 1000)) rows.push_back(id);
    EXPECT_EQ(rows, expected) << test.filter;
    // Each row is read into the cursor; with a term to test, each record of the key once more.
    const int64_t walked = test.tested ? 10 : 0;
    EXPECT_EQ(Reads() - reads, static_cast<int64_t>(expected.size()) + walked) << test.filter;
    // A record of the key added ahead of the cursor is met.
    cursor.First();
    Steps(cursor, 2);
    SearchRow ahead;
    ahead.ID = 517;
    ahead.A = 9;
    ahead.B = 7;
    ahead.N = "z";
    fixture_->Insert(ahead);
    const std::vector<int32_t> after = Steps(cursor, 1000);
    ASSERT_FALSE(after.empty()) << test.filter;
    EXPECT_EQ(after.back(), 517) << test.filter;
    fixture_->CloseCursor(cursor);
    TearDown();
    SetUp();
  }
}

TEST_P(KeptCursorScanTest, WhatChangesBetweenTwoStepsReachesTheStepsAfterIt) {
  struct Case {
    const char* name;
    const char* order;
    std::function<void(TQVXCursor&)> change;
  };
  SearchRow ahead;
  ahead.ID = 999;
  ahead.A = 9;
  ahead.B = 19;
  ahead.N = "z";
  uint8_t* range_key = nullptr;
  std::unique_ptr<TQVXCursorCondition> extra;
  const std::vector<Case> cases = {
      // A new filter in place of the old one, which is freed.
      {"filter", "ByB", [&](TQVXCursor& c) { c.SetFilterExpression(Condition(c, "A + B > 25")); }},
      {"condition", "",
       [&](TQVXCursor& c) {
         extra = Condition(c, "ID < 150");
         c.SetCondition(extra.get());
       }},
      {"rows", "ByB", [&](TQVXCursor&) { fixture_->Insert(ahead); }},
      {"index", "ByB", [&](TQVXCursor& c) { c.SetIndexByName("ByID"); }},
      {"range", "ByB",
       [&](TQVXCursor& c) {
         range_key = c.AllocKeyBuffer();
         c.InitKeyBuffer(range_key);
         const int32_t b = 18;
         SetRecordFieldData(2, fixture_->Fields(), &b, range_key);
         SetFieldNull(range_key, 2, false);
         c.SetRange(range_key, nullptr, 1, 0, false, false);
       }},
      {"locate", "",
       [&](TQVXCursor& c) {
         auto at = Condition(c, "ID = 159");
         ASSERT_TRUE(fixture_->Table().Locate(c, at.get()));
       }},
  };
  // The second filter walks the index on B between constant keys where the cursor runs on it.
  for (const char* filter : {"A + B > 20 OR ID = 7", "B >= 5 AND A + B > 10"}) {
    for (const Case& test : cases) {
      std::vector<int32_t> rows[2];
      for (const bool kept : {false, true}) {
        SetUp();
        options_.KeptCursorScan = kept;
        TQVXCursor& cursor = fixture_->NewCursor(test.order);
        cursor.SetFilterExpression(Condition(cursor, filter));
        cursor.First();
        rows[kept] = Steps(cursor, 5);
        test.change(cursor);
        for (const int32_t id : Steps(cursor, 1000)) rows[kept].push_back(id);
        if (range_key != nullptr) {
          cursor.ClearRange();
          EngineMemoryManager().FreeAndNillMem(range_key);
        }
        if (extra != nullptr) {
          cursor.SetCondition(nullptr);
          extra.reset();
        }
        fixture_->CloseCursor(cursor);
        TearDown();
      }
      EXPECT_EQ(rows[1], rows[0]) << test.name << " " << filter;
      EXPECT_GT(rows[0].size(), 5u) << test.name << " " << filter;
    }
  }
}

// A cursor's walks over its table (TQVXTableData::VisitQualifyingRecords) read from the records
// its earlier walk held (TQVXEngineOptions::HeldWalkRecords): each walk must hand over the records
// a walk that fetches them hands over, whatever changed in the table since the records were held.
// The conditions offer no index condition, so that the walks read the records in table order.
class HeldWalkRecordsTest : public KeptCursorScanTest {
 protected:
  // A walk that fetches reads the 200 records and finds no more at one read besides.
  static constexpr int64_t kWalkReads = 201;

  // The IDs a walk of the cursor hands over, under condition (on the cursor while it walks).
  std::vector<int32_t> Walk(TQVXCursor& cursor, const std::string& condition_text) {
    auto condition = Condition(cursor, condition_text);
    cursor.SetCondition(condition.get());
    std::vector<int32_t> ids;
    const TQVXFieldDefs& fields = fixture_->Fields();
    EXPECT_TRUE(fixture_->Table().VisitQualifyingRecords(cursor, [&](const uint8_t* record) {
      int32_t id = 0;
      GetRecordFieldData(0, fields, &id, record);
      ids.push_back(id);
    }));
    cursor.SetCondition(nullptr);
    return ids;
  }
  // The same walk by a cursor of its own, whose walk fetches every record.
  std::vector<int32_t> FetchedWalk(const std::string& condition_text) {
    TQVXCursor& cursor = fixture_->NewCursor("");
    std::vector<int32_t> ids = Walk(cursor, condition_text);
    fixture_->CloseCursor(cursor);
    return ids;
  }
  void DeleteID(int32_t id) {
    TQVXCursor& walker = fixture_->NewCursor("");
    for (walker.First(); fixture_->Table().GetRecord(walker, gmNext) == grOK;) {
      if (fixture_->ID(walker) != id) continue;
      ASSERT_TRUE(fixture_->Table().DeleteRecord(walker));
      break;
    }
    fixture_->CloseCursor(walker);
  }
};

TEST_P(HeldWalkRecordsTest, LaterWalksReadNothingAndHandOverWhatFetchingDoes) {
  options_.HeldWalkRecordBytes = 1 << 20;
  TQVXCursor& cursor = fixture_->NewCursor("");
  // The first walk reads, the second takes the records as it reads them, and the later ones read
  // them held, each under its own condition.
  const std::vector<const char*> conditions = {
      "A + B > 20 OR ID = 7", "A + 0 > 7",           "B + 0 < 3 OR ID + 0 = 9", "A * B = 0",
      "ID + 0 > 500",         "A + B > 20 OR ID = 7"};
  for (size_t i = 0; i < conditions.size(); ++i) {
    const std::vector<int32_t> expected = FetchedWalk(conditions[i]);
    const int64_t before = Reads();
    EXPECT_EQ(Walk(cursor, conditions[i]), expected) << conditions[i];
    EXPECT_EQ(Reads() - before, i < 2 ? kWalkReads : 0) << conditions[i];
  }
  fixture_->CloseCursor(cursor);
}

TEST_P(HeldWalkRecordsTest, WhatChangesBetweenTwoWalksReachesTheWalksAfterIt) {
  const std::string condition = "A + B > 20 OR ID = 7 OR ID > 200";
  SearchRow added;
  added.ID = 201;
  added.A = 9;
  added.B = 19;
  added.N = "z";
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"added", [&] { fixture_->Insert(added); }},
      {"deleted", [&] { DeleteID(7); }},
      {"deleted and added",
       [&] {
         DeleteID(19);
         added.ID = 202;
         fixture_->Insert(added);
       }},
  };
  TQVXCursor& cursor = fixture_->NewCursor("");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Walk(cursor, condition), FetchedWalk(condition));
  for (const auto& [name, change] : changes) {
    change();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Walk(cursor, condition), FetchedWalk(condition)) << name;
  }
  fixture_->CloseCursor(cursor);
}

TEST_P(HeldWalkRecordsTest, RecordsPastTheLimitAreFetchedAtEveryWalk) {
  options_.HeldWalkRecordBytes = 1000;
  TQVXCursor& cursor = fixture_->NewCursor("");
  for (int i = 0; i < 4; ++i) {
    const std::vector<int32_t> expected = FetchedWalk("A + 0 > 7");
    const int64_t before = Reads();
    EXPECT_EQ(Walk(cursor, "A + 0 > 7"), expected);
    EXPECT_EQ(Reads() - before, kWalkReads);
  }
  fixture_->CloseCursor(cursor);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, HeldWalkRecordsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Disk" : "Memory";
                         });

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, KeptCursorScanTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Disk" : "Memory";
                         });

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, TableSearchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Disk" : "Memory";
                         });

}  // namespace
}  // namespace qvx

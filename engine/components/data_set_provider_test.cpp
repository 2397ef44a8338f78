// A provider applying changed rows offers each one to the data set's OnUpdateRecord handler.

#include <gtest/gtest.h>

#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "platform/data/database_error.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace qvx::testing {
namespace {

// Opens the ShipEngine table of ShipData and builds a one-row delta to offer it; the tests rely on
// the table starting empty.
class DataSetProviderTest : public ShipDataTest {
 protected:
  void SetUp() override {
    ShipDataTest::SetUp();
    engines_.SetDatabaseName("ShipData");
    engines_.SetTableName("ShipEngine");
    engines_.Open();
    delta_.AddColumn("EngineDesignation", data::ftString, 30);
    delta_.AddColumn("NoOfCylinders", data::ftInteger);
    delta_.Open();
    // The delta holds a single row, ME PORT with 6 cylinders, that the handlers copy or ignore.
    delta_.Insert();
    delta_.FieldByName("EngineDesignation").SetAsString("ME PORT");
    delta_.FieldByName("NoOfCylinders").SetAsInteger(6);
    delta_.Post();
  }
  void TearDown() override {
    engines_.Close();
    ShipDataTest::TearDown();
  }

  TQVXTable engines_;
  data::testing::TRowVectorDataSet delta_;
};

TEST_F(DataSetProviderTest, AHandlerThatAppliesTheRowWritesItAndAnswersTrue) {
  // Checks that the handler gets the very delta, the kind and the starting action, then writes the
  // row itself and reports it applied.
  engines_.SetOnUpdateRecord([&](data::TDataSet& delta, data::TUpdateKind kind, data::TUpdateAction& action) {
    EXPECT_EQ(&delta, &delta_);
    EXPECT_EQ(kind, data::ukInsert);
    EXPECT_EQ(action, data::uaFail) << "the action starts at uaFail";
    engines_.Insert();
    engines_.FieldByName("EngineDesignation").SetAsString(delta.FieldByName("EngineDesignation").AsString());
    engines_.FieldByName("NoOfCylinders").SetAsInteger(delta.FieldByName("NoOfCylinders").AsInteger());
    engines_.Post();
    action = data::uaApplied;
  });
  EXPECT_TRUE(engines_.PSUpdateRecord(data::ukInsert, delta_));
  // The handler's insert is the only row in the table.
  EXPECT_EQ(engines_.RecordCount(), 1);
  engines_.First();
  EXPECT_EQ(engines_.FieldByName("EngineDesignation").AsString(), "ME PORT");
  EXPECT_EQ(engines_.FieldByName("NoOfCylinders").AsInteger(), 6);
}

TEST_F(DataSetProviderTest, OnlyUaAppliedCountsAsApplied) {
  // No handler is set yet.
  EXPECT_FALSE(engines_.PSUpdateRecord(data::ukModify, delta_))
      << "without a handler the provider applies the row";

  struct Case {
    data::TUpdateKind kind;
    data::TUpdateAction answer;
    bool applied;
  };
  // Only uaApplied answers true; uaFail, uaAbort, uaSkip and uaRetry all answer false, whatever
  // the update kind.
  const std::vector<Case> cases = {
      {data::ukModify, data::uaApplied, true}, {data::ukDelete, data::uaApplied, true},
      {data::ukInsert, data::uaFail, false},   {data::ukModify, data::uaAbort, false},
      {data::ukDelete, data::uaSkip, false},   {data::ukInsert, data::uaRetry, false},
  };
  for (const Case& c : cases) {
    data::TUpdateKind seen = data::ukModify;
    // Each case replaces the handler; it captures c by reference, which stays valid because
    // PSUpdateRecord is called within the same iteration.
    engines_.SetOnUpdateRecord([&](data::TDataSet&, data::TUpdateKind kind, data::TUpdateAction& action) {
      seen = kind;
      action = c.answer;
    });
    EXPECT_EQ(engines_.PSUpdateRecord(c.kind, delta_), c.applied) << "answer " << c.answer;
    EXPECT_EQ(seen, c.kind);
  }

  // Leaves the action at its starting uaFail.
  engines_.SetOnUpdateRecord([](data::TDataSet&, data::TUpdateKind, data::TUpdateAction&) {});
  EXPECT_FALSE(engines_.PSUpdateRecord(data::ukInsert, delta_))
      << "a handler that says nothing has not applied it";
  // None of these handlers inserted anything.
  EXPECT_EQ(engines_.RecordCount(), 0);
}

TEST_F(DataSetProviderTest, TheHandlersErrorPassesOnAndLeavesTheTableAsItWas) {
  // The action is set to uaApplied before the throw, but the throw passes through PSUpdateRecord,
  // so that action is never read.
  engines_.SetOnUpdateRecord([&](data::TDataSet&, data::TUpdateKind, data::TUpdateAction& action) {
    action = data::uaApplied;
    data::DatabaseError("Engine ME PORT is out of service");
  });
  EXPECT_THROW(engines_.PSUpdateRecord(data::ukInsert, delta_), data::EDatabaseError);
  EXPECT_EQ(engines_.RecordCount(), 0);
  // No insert was started, so the table stays browsing.
  EXPECT_EQ(engines_.State(), data::dsBrowse);
}

}  // namespace
}  // namespace qvx::testing

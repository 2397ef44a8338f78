/*
 * Tests the engine store on the fixture's vessel database through an open ShipEngine table: adding
 * an engine, a failed add, updates with and without rebuilt units, and the check for samples. The
 * fixture holds engines 1 and 2 with five Cylinder rows, so a new engine gets EngineID 3. Each
 * failure test checks that no transaction is left open and that the table is back in browse state.
 */
#include "app/vessel/engine_store.h"

#include <gtest/gtest.h>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class EngineStoreTest : public testing::VesselFixture {
 protected:
  EngineStoreTest() {
    engines_.SetDatabaseName(testing::kShipData);
    engines_.SetTableName("ShipEngine");
    engines_.Open();
  }

  // Mixed case and stray blanks show what each field undergoes. The designation, output and alarms
  // are trimmed and upper-cased, the unit and ring are only upper-cased, and the lubricator detail
  // is only trimmed.
  static TEngineEntry TypedEntry() {
    TEngineEntry entry;
    entry.EngineDesignation = " me stbd ";
    entry.EngineMake = "korvex marine";
    entry.EngineType = "k6-60";
    entry.NoOfCylinders = "4";
    entry.MaxOutput = " 13560 ";
    entry.MaxOutputUnit = "Kw";
    entry.Lubricator.LoadDependent = true;
    entry.Lubricator.MepDependent = true;
    entry.Lubricator.Detail = "  Alpha adaptive ";
    entry.ProductID = 2;
    entry.PistonClearingRing = "Yes";
    entry.BNLowAlarm = "10";
    entry.BNHighAlarm = "50";
    entry.FELowAlarm = "150";
    entry.FEHighAlarm = " 200";
    return entry;
  }

  // Returns the engine's Cylinder rows as UnitNo|ProductID|TestUnit in unit order.
  std::vector<std::string> Units(int engine_id) {
    return Rows("SELECT UnitNo, ProductID, TestUnit FROM Cylinder WHERE EngineID = " +
                std::to_string(engine_id) + " ORDER BY UnitNo");
  }

  qvx::TQVXTable engines_;
};

TEST_F(EngineStoreTest, AddStoresTheEngineInUpperCaseWithOneTestUnitPerCylinder) {
  ASSERT_TRUE(AddEngine(ship_db_, engines_, TypedEntry()));
  EXPECT_FALSE(ship_db_.InTransaction());
  EXPECT_EQ(Rows("SELECT EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, MaxOutput, "
                 "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, FEHighAlarm FROM ShipEngine "
                 "WHERE EngineID = 3"),
            std::vector<std::string>{
                "ME STBD|KORVEX MARINE|K6-60|2|4|13560|KW|LOAD,,,MEP~Alpha adaptive|YES|10|200"});
  // NoOfCylinders "4" gives four units, each with product 2 and flag Y.
  EXPECT_EQ(Units(3), (std::vector<std::string>{"1|2|Y", "2|2|Y", "3|2|Y", "4|2|Y"}));

  // The engine just added is read back as the table's last record.
  engines_.Last();
  const TEngineFields fields = ReadEngineFields(engines_);
  EXPECT_EQ(fields.EngineDesignation, "ME STBD");
  EXPECT_EQ(fields.NoOfCylinders, "4");
  EXPECT_EQ(fields.ProductID, "2");
  EXPECT_EQ(fields.LubricatorType, "LOAD,,,MEP~Alpha adaptive");
  EXPECT_EQ(fields.MaxOutputUnit, "KW");
  EXPECT_EQ(fields.PistonClearingRing, "YES");
  EXPECT_EQ(ReadEngineUnits(engines_).NoOfCylinders, "4");
}

TEST_F(EngineStoreTest, AFailedAddLeavesNeitherEngineNorUnitsAndTheTableBrowsing) {
  TEngineEntry entry = TypedEntry();
  // The units are counted from the text as typed, which does not convert with a trailing blank:
  // the record is posted by then and goes again with the rollback.
  entry.NoOfCylinders = "4 ";
  EXPECT_FALSE(AddEngine(ship_db_, engines_, entry));
  EXPECT_FALSE(ship_db_.InTransaction());
  // Browse state shows that the half-made insert was cancelled and not left pending.
  EXPECT_EQ(engines_.State(), data::dsBrowse);
  EXPECT_EQ(Rows("SELECT EngineID FROM ShipEngine ORDER BY 1"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Rows("SELECT EngineID FROM Cylinder").size(), 5u);
}

TEST_F(EngineStoreTest, UpdateRewritesTheCurrentEngineAndRebuildsItsUnitsOnlyWhenAsked) {
  engines_.First();
  ASSERT_EQ(ReadEngineFields(engines_).EngineDesignation, "ME PORT");
  TEngineEntry entry = TypedEntry();
  entry.EngineDesignation = "ME PORT";
  // Without rebuild_units the record changes, but engine 1's units keep their old oils and flags,
  // including the third unit's empty flag.
  ASSERT_TRUE(UpdateEngine(ship_db_, engines_, entry, false));
  EXPECT_EQ(Rows("SELECT EngineMake, NoOfCylinders FROM ShipEngine WHERE EngineID = 1"),
            std::vector<std::string>{"KORVEX MARINE|4"});
  EXPECT_EQ(Units(1), (std::vector<std::string>{"1|1|Y", "2|1|Y", "3|3|"}));

  ASSERT_TRUE(UpdateEngine(ship_db_, engines_, entry, true));
  // With rebuild_units, the count of 4 replaces the three rows with four rows of product 2, while
  // engine 2's units stay as they were.
  EXPECT_EQ(Units(1), (std::vector<std::string>{"1|2|Y", "2|2|Y", "3|2|Y", "4|2|Y"}));
  EXPECT_EQ(Units(2), (std::vector<std::string>{"1|2|Y", "2|2|Y"}));

  // A count that does not convert fails after the record was posted: the record and its units
  // are as they were.
  entry.EngineMake = "OTHER MAKE";
  entry.NoOfCylinders = "2 ";
  EXPECT_FALSE(UpdateEngine(ship_db_, engines_, entry, true));
  EXPECT_FALSE(ship_db_.InTransaction());
  EXPECT_EQ(engines_.State(), data::dsBrowse);
  EXPECT_EQ(Rows("SELECT EngineMake, NoOfCylinders FROM ShipEngine WHERE EngineID = 1"),
            std::vector<std::string>{"KORVEX MARINE|4"});
  // Still four units: the delete that ran before the count failed was undone too.
  EXPECT_EQ(Units(1).size(), 4u);
}

TEST_F(EngineStoreTest, AnEngineHasSamplesWhileASampleNamesIt) {
  engines_.First();
  // Engine 1 starts with a sample. Once its samples are deleted the same record answers false,
  // while engine 2 still has one.
  EXPECT_TRUE(EngineHasSamples(engines_));
  Exec("DELETE FROM SampleData WHERE EngineID = 1");
  EXPECT_FALSE(EngineHasSamples(engines_));
  engines_.Next();
  EXPECT_TRUE(EngineHasSamples(engines_));
}

}  // namespace
}  // namespace app::vessel

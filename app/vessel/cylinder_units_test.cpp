/*
 * Checks the cylinder-unit lookups against the fixture's vessel data. It covers an engine's unit
 * rows with and without the units configured apart, a sample's readings per unit, and the
 * browsable unit list of one engine whose oil can be set per unit. The oil test compares the whole
 * Cylinder table afterwards, so its expected rows depend on the fixture's starting data.
 */
#include "app/vessel/cylinder_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class CylinderUnitsTest : public testing::VesselFixture {};

// Joins each row's unit number, product name and product ID with bars so a whole list compares as
// one vector; an empty row list gives an empty vector.
std::vector<std::string> Texts(const std::vector<TUnitRow>& rows) {
  std::vector<std::string> texts;
  for (const TUnitRow& row : rows) texts.push_back(row.UnitNo + "|" + row.ProductName + "|" + row.ProductID);
  return texts;
}

TEST_F(CylinderUnitsTest, AnEnginesUnitsComeByNumberAndTheTestUnitsLeaveOutThoseConfiguredApart) {
  EXPECT_EQ(Texts(EngineUnitRows(testing::kShipData, 1, TUnitChoice::AllUnits)),
            (std::vector<std::string>{"1|KORVEX CL 70|1", "2|KORVEX CL 70|1", "3|MARINOL S 60|3"}));
  // TestUnits keeps only the rows flagged as test units, so engine 1's unit 3 with its other oil
  // drops out.
  EXPECT_EQ(Texts(EngineUnitRows(testing::kShipData, 1, TUnitChoice::TestUnits)),
            (std::vector<std::string>{"1|KORVEX CL 70|1", "2|KORVEX CL 70|1"}));
  EXPECT_EQ(Texts(EngineUnitRows(testing::kShipData, 2, TUnitChoice::TestUnits)),
            (std::vector<std::string>{"1|KORVEX CL 40|2", "2|KORVEX CL 40|2"}));
  // An identifier is a value of the statement: no engine has these.
  for (int64_t engine : {int64_t{0}, int64_t{-1}, int64_t{std::numeric_limits<int32_t>::max()} + 1})
    EXPECT_TRUE(EngineUnitRows(testing::kShipData, engine, TUnitChoice::AllUnits).empty()) << engine;
}

TEST_F(CylinderUnitsTest, ASamplesReadingsComeByUnitWithEmptyTextsForMissingReadings) {
  const std::vector<TReadingRow> readings = SampleReadingRows(testing::kShipData, 1);
  ASSERT_EQ(readings.size(), 2u);
  const TReadingRow& first = readings[0];
  EXPECT_EQ(first.UnitNo + "|" + first.ProductName + "|" + first.ProductID + "|" + first.Iron + "|" +
                first.Bn + "|" + first.Water + "|" + first.CylOilFeedRate,
            "1|KORVEX CL 70|1|45|38.5|0.4|1.2");
  const TReadingRow& second = readings[1];
  // The second unit has no Iron, Bn or Water reading, so those join as empty texts, while its feed
  // rate of 1.2 still comes through.
  EXPECT_EQ(
      second.UnitNo + "|" + second.Iron + "|" + second.Bn + "|" + second.Water + "|" + second.CylOilFeedRate,
      "2||||1.2");
  // Sample 2 is on file but has no readings, so the result is an empty vector rather than rows of
  // blanks.
  EXPECT_TRUE(SampleReadingRows(testing::kShipData, 2).empty());
}

TEST_F(CylinderUnitsTest, TheUnitOilsListFindsAUnitAndSettingItsOilMarksItConfigured) {
  qvx::TQVXQuery cylinders;
  cylinders.SetDatabaseName(testing::kShipData);
  OpenEngineCylinders(cylinders, 1);
  EXPECT_EQ(cylinders.RecordCount(), 3);
  MoveToUnit(cylinders, "2");
  TCylinderRow row = CurrentCylinderRow(cylinders);
  EXPECT_EQ(row.UnitNo + "|" + row.ProductID, "2|1");
  MoveToUnit(cylinders, "7");
  // A unit number the engine lacks leaves the query at its end instead of on some record.
  EXPECT_TRUE(cylinders.Eof());

  // Unit 2 of engine 1 gets product 2, and the expected table shows its TestUnit flag cleared from
  // Y to empty while engine 2's rows stay untouched.
  SetUnitOil(testing::kShipData, 1, 2, 2);
  EXPECT_EQ(Rows("SELECT EngineID, UnitNo, ProductID, TestUnit FROM Cylinder ORDER BY EngineID, UnitNo"),
            (std::vector<std::string>{"1|1|1|Y", "1|2|2|", "1|3|3|", "2|1|2|Y", "2|2|2|Y"}));
  // Closing before reopening lets the same query show another engine's units, and it then stands
  // on the first unit.
  cylinders.Close();
  OpenEngineCylinders(cylinders, 2);
  EXPECT_EQ(cylinders.RecordCount(), 2);
  EXPECT_EQ(CurrentCylinderRow(cylinders).UnitNo, "1");
}

}  // namespace
}  // namespace app::vessel

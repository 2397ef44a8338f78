/*
 * Checks the three lists against the fixture's fleet. Engines and oils come in name order, not
 * identifier order, and the sample list keeps only samples whose engine is in ShipEngine.
 */
#include "app/vessel/ship_lists.h"

#include <gtest/gtest.h>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class ShipListsTest : public testing::VesselFixture {};

TEST_F(ShipListsTest, EnginesAndOilsComeByNameWithTheirIdentifiers) {
  std::vector<std::string> engines;
  for (const TEngineItem& item : EngineItems(testing::kShipData))
    engines.push_back(item.EngineDesignation + "=" + std::to_string(item.EngineID));
  // Name order puts engine 2 before engine 1.
  EXPECT_EQ(engines, (std::vector<std::string>{"AUX ENGINE 1=2", "ME PORT=1"}));

  std::vector<std::string> oils;
  for (const TOilItem& item : OilItems(testing::kShipData))
    oils.push_back(item.ProductName + "=" + std::to_string(item.ProductID));
  // Oil 2 comes first because its name sorts before oil 1's.
  EXPECT_EQ(oils, (std::vector<std::string>{"KORVEX CL 40=2", "KORVEX CL 70=1", "MARINOL S 60=3"}));
}

TEST_F(ShipListsTest, SamplesComeNewestFirstAndOnlyWhileTheirEngineIsOnFile) {
  std::vector<std::string> samples;
  for (const TSampleItem& item : SampleItems(testing::kShipData))
    samples.push_back(std::to_string(item.SampleID) + " " + item.EngineDesignation + " " + item.DateSampled);
  // Sample 3, whose engine 9 is not on file, is left out.
  EXPECT_EQ(samples, (std::vector<std::string>{"1 ME PORT 3/7/2009", "2 AUX ENGINE 1 11/30/2008"}));

  Exec("DELETE FROM SampleData");
  // With no samples the list is empty.
  EXPECT_TRUE(SampleItems(testing::kShipData).empty());
}

}  // namespace
}  // namespace app::vessel

/*
 * Tests that the search list carries the grid's column titles, is live, and lists the fixture's
 * two samples newest first. It also checks that the list reads the file afresh when opened again.
 */
#include "app/vessel/sample_search.h"

#include <gtest/gtest.h>

#include "app/vessel/testing/vessel_fixture.h"

namespace app::vessel {
namespace {

class SampleSearchTest : public testing::VesselFixture {};

TEST_F(SampleSearchTest, TheListShowsTheSamplesOfEnginesOnFileNewestFirstUnderTheirTitles) {
  qvx::TQVXQuery search;
  search.SetDatabaseName(testing::kShipData);
  OpenSampleSearch(search);
  EXPECT_TRUE(search.RequestLive());
  std::vector<std::string> titles;
  // The titles are the field names given by the statement's aliases.
  for (int32_t i = 0; i < search.FieldCount(); ++i) titles.push_back(search.Fields()[i].FieldName());
  EXPECT_EQ(titles, (std::vector<std::string>{"SampleID", "Equipment", "Date Sampled", "Engine Running Hours",
                                              "Actual Output", "Sulphur In Fuel", "Avg Fuel Oil Consumption",
                                              "Cyl Oil Feed Rate"}));
  ASSERT_EQ(search.RecordCount(), 2);
  EXPECT_EQ(SearchRowSampleID(search), "1");
  // The running hours come back composed with their unit: 12500 joined with " Hrs".
  EXPECT_EQ(search.FieldByName("Engine Running Hours").AsString(), "12500 Hrs");
  search.Next();
  EXPECT_EQ(SearchRowSampleID(search), "2");

  // Opened again, the list reads the file again.
  Exec("DELETE FROM SampleData WHERE SampleID = 1");
  // OpenSampleSearch is called on a query that is still open; its own Close makes the deleted
  // sample disappear.
  OpenSampleSearch(search);
  EXPECT_EQ(search.RecordCount(), 1);
}

}  // namespace
}  // namespace app::vessel

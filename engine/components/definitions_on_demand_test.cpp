// A table whose definitions come on demand (as an operator tree's base tables do) takes an index
// chosen by name without making its index definitions, and still shows that index among them
// once they are asked for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"

namespace qvx::testing {
namespace {

using DefinitionsOnDemandTest = ShipDataTest;

TEST_F(DefinitionsOnDemandTest, AnIndexChosenByNameOrdersTheRowsAndIsListedWhenAskedFor) {
  for (const char* designation : {"ME STBD", "AUX 1", "ME PORT"}) AddShipEngine(designation);
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  engines.SetDefinitionsOnDemand(true);
  engines.Open();
  bool created = false;
  std::string index_name;
  engines.CreateTemporaryIndex("EngineDesignation", "", "", created, index_name);
  ASSERT_TRUE(created);
  engines.SetIndexName(index_name);
  std::vector<std::string> designations;
  for (engines.First(); !engines.Eof(); engines.Next())
    designations.push_back(engines.FieldByName("EngineDesignation").AsString());
  EXPECT_EQ(designations, (std::vector<std::string>{"AUX 1", "ME PORT", "ME STBD"}));

  engines.IndexDefs().Update();
  bool listed = false;
  for (int32_t i = 0; i < engines.IndexDefs().Count(); ++i)
    listed = listed || engines.IndexDefs()[i].Name() == index_name;
  EXPECT_TRUE(listed) << index_name;
}

}  // namespace
}  // namespace qvx::testing

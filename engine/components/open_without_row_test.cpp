// A table opened without reading its first row (as an operator tree opens its base tables, to
// position them itself once their condition and order are set): it shows no row until it moves,
// every move reads as always, and only the one open leaves its row unread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"

namespace qvx::testing {
namespace {

class OpenWithoutRowTest : public ShipDataTest {
 protected:
  static std::vector<std::string> Designations(TQVXTable& table) {
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next())
      names.push_back(table.FieldByName("EngineDesignation").AsString());
    return names;
  }
};

TEST_F(OpenWithoutRowTest, TheTableShowsNoRowUntilItMovesAndThenEveryRow) {
  AddShipEngine("ME PORT");
  AddShipEngine("ME STBD");
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  engines.SetNextOpenWithoutRow(true);
  engines.Open();
  engines.SetNextOpenWithoutRow(false);
  EXPECT_TRUE(engines.Active());
  EXPECT_TRUE(engines.Eof());
  EXPECT_EQ(engines.RecordCount(), 2);
  EXPECT_EQ(Designations(engines), (std::vector<std::string>{"ME PORT", "ME STBD"}));

  // An index set on the table unread moves it to its first row in that order.
  engines.Close();
  engines.SetNextOpenWithoutRow(true);
  engines.Open();
  engines.SetNextOpenWithoutRow(false);
  engines.SetIndexName("PK_ShipEngine");
  EXPECT_FALSE(engines.Eof());
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "ME PORT");

  // Opened again once the switch is off, it reads its first row on opening as any table does.
  engines.Close();
  engines.Open();
  EXPECT_FALSE(engines.Eof());
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "ME PORT");
}

}  // namespace
}  // namespace qvx::testing

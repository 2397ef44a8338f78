// The statements of a transaction each open their table anew, while the table's definitions and
// counters stay in memory until the transaction ends: what a statement sees must be what the file
// holds for the transaction, within it and after its rollback or commit.

#include <gtest/gtest.h>

#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class SqlTransactionTablesTest : public ShipDataTest {
 protected:
  SqlTransactionTablesTest() : settings_(rtl::FormatSettings::Invariant()) {}

  int64_t Run(const std::string& text) { return RunShipDataSql(text); }

  // "EngineID:EngineDesignation " per engine, in EngineID order.
  std::string Engines() {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT EngineID, EngineDesignation FROM ShipEngine ORDER BY EngineID");
    query.Open();
    std::string engines;
    for (query.First(); !query.Eof(); query.Next()) {
      engines += query.FieldByName("EngineID").AsString() + ":" +
                 query.FieldByName("EngineDesignation").AsString() + " ";
    }
    return engines;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlTransactionTablesTest, ARolledBackTransactionLeavesNeitherRowsNorCountersBehind) {
  Run("START TRANSACTION");
  Run("INSERT INTO ShipEngine (EngineDesignation) VALUES ('Main engine')");
  Run("INSERT INTO ShipEngine (EngineDesignation) VALUES ('Aux engine 1')");
  EXPECT_EQ(Engines(), "1:Main engine 2:Aux engine 1 ");
  EXPECT_EQ(Run("UPDATE ShipEngine SET NoOfCylinders = 6 WHERE EngineID = 2"), 1);
  EXPECT_EQ(Run("DELETE FROM ShipEngine WHERE EngineID = 1"), 1);
  EXPECT_EQ(Engines(), "2:Aux engine 1 ");
  Run("ROLLBACK");
  EXPECT_EQ(Engines(), "");

  // The auto-increment counter went back with the rows.
  Run("INSERT INTO ShipEngine (EngineDesignation) VALUES ('Aux engine 2')");
  EXPECT_EQ(Engines(), "1:Aux engine 2 ");

  Run("START TRANSACTION");
  Run("INSERT INTO ShipEngine (EngineDesignation) VALUES ('Aux engine 3')");
  Run("COMMIT");
  Run("INSERT INTO ShipEngine (EngineDesignation) VALUES ('Aux engine 4')");
  EXPECT_EQ(Engines(), "1:Aux engine 2 2:Aux engine 3 3:Aux engine 4 ");
}

}  // namespace
}  // namespace qvx::testing

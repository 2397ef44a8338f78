// Every statement opens its tables anew, while a table of a single-user database file keeps its
// definitions and counters in memory after its last cursor closed: each statement must still see
// the table as the statements before it left it (rows, columns, a drop, a rename, a rolled-back
// transaction).

#include <gtest/gtest.h>

#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class SqlTableReopenTest : public ShipDataTest {
 protected:
  SqlTableReopenTest() : settings_(rtl::FormatSettings::Invariant()) {}

  static void Run(const std::string& text) { RunShipDataSql(text); }

  // "column,column: value,value; value,value; " of SELECT * over the table, or the error's message.
  static std::string Table(const std::string& table_name) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL("SELECT * FROM " + table_name);
    const TSqlFailure failure = SqlFailureOf([&] { query.Open(); });
    if (failure.native != 0) return failure.message;
    std::string text;
    for (int32_t i = 0; i < query.Fields().Count(); ++i)
      text += (i > 0 ? "," : "") + query.Fields()[i].FieldName();
    text += ":";
    for (query.First(); !query.Eof(); query.Next()) {
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        text += (i > 0 ? "," : " ") + query.Fields()[i].AsString();
      text += ";";
    }
    return text;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlTableReopenTest, EachStatementSeesTheTableAsTheLastOneLeftIt) {
  Run("CREATE TABLE LubeOilRuns (RunNo INTEGER, Oil VARCHAR(20))");
  Run("INSERT INTO LubeOilRuns VALUES (1, 'KORVEX CL 70')");
  EXPECT_EQ(Table("LubeOilRuns"), "RunNo,Oil: 1,KORVEX CL 70;");

  Run("ALTER TABLE LubeOilRuns ADD (Feed FLOAT)");
  Run("UPDATE LubeOilRuns SET Feed = 0.8");
  EXPECT_EQ(Table("LubeOilRuns"), "RunNo,Oil,Feed: 1,KORVEX CL 70,0.8;");
  Run("ALTER TABLE LubeOilRuns DROP COLUMN Oil");
  EXPECT_EQ(Table("LubeOilRuns"), "RunNo,Feed: 1,0.8;");

  Run("START TRANSACTION");
  Run("INSERT INTO LubeOilRuns VALUES (2, 1.1)");
  EXPECT_EQ(Table("LubeOilRuns"), "RunNo,Feed: 1,0.8; 2,1.1;");
  Run("ROLLBACK");
  EXPECT_EQ(Table("LubeOilRuns"), "RunNo,Feed: 1,0.8;");

  Run("RENAME TABLE LubeOilRuns TO CylinderOilRuns");
  EXPECT_NE(Table("LubeOilRuns").find("LubeOilRuns"), std::string::npos) << Table("LubeOilRuns");
  EXPECT_EQ(Table("CylinderOilRuns"), "RunNo,Feed: 1,0.8;");

  Run("DROP TABLE CylinderOilRuns");
  EXPECT_NE(Table("CylinderOilRuns").find("CylinderOilRuns"), std::string::npos) << Table("CylinderOilRuns");
  // A new table under the dropped one's name is read from the file, not from what was kept.
  Run("CREATE TABLE CylinderOilRuns (Unit VARCHAR(10))");
  EXPECT_EQ(Table("CylinderOilRuns"), "Unit:");
  Run("INSERT INTO CylinderOilRuns VALUES ('ME PORT')");
  EXPECT_EQ(Table("CylinderOilRuns"), "Unit: ME PORT;");
}

}  // namespace
}  // namespace qvx::testing

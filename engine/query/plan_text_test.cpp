// The plan text of representative statements: each names the way its operators took (the join,
// grouping and sort strategies, the index a table's WHERE walked, the comma join order), and the
// text stays readable after the operators let their children go.

#include "engine/query/plan_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/query_nodes.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class PlanTextTest : public ShipDataTest {
 protected:
  PlanTextTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    // A lookup table small enough to be hashed, a table of readings too large to be (read by
    // key through ByEngine), and enough readings for the radix sort.
    RunShipDataSql("CREATE TABLE PlanEngines (EngineID INTEGER, Name VARCHAR(20))");
    RunShipDataSql("CREATE INDEX ByEngineID ON PlanEngines (EngineID)");
    for (int e = 1; e <= 4; ++e)
      RunShipDataSql("INSERT INTO PlanEngines VALUES (" + std::to_string(e) + ", 'Engine " +
                     std::to_string(e) + "')");
    RunShipDataSql(
        "CREATE TABLE PlanReadings (ID INTEGER, EngineID INTEGER, Hours INTEGER, Oil VARCHAR(20))");
    RunShipDataSql("CREATE INDEX ByEngine ON PlanReadings (EngineID)");
    RunShipDataSql("CREATE INDEX ByHours ON PlanReadings (Hours)");
    for (int i = 0; i < 1100; ++i)
      RunShipDataSql("INSERT INTO PlanReadings VALUES (" + std::to_string(i) + ", " +
                     std::to_string(i % 4 + 1) + ", " + std::to_string((i * 7919) % 1000) + ", 'Oil " +
                     std::to_string(i % 3) + "')");
  }

  std::string Plan(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
    }
    return PlanText(query);
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(PlanTextTest, Explore) {
  const std::vector<std::string> statements = {
      "SELECT r.ID, e.Name FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID",
      "SELECT e.Name, r.ID FROM PlanEngines e JOIN PlanReadings r ON e.EngineID = r.EngineID",
      "SELECT a.ID, b.ID FROM PlanReadings a JOIN PlanReadings b ON a.Oil = b.Oil WHERE a.ID < 3 AND b.ID < "
      "5",
      "SELECT a.ID, e.Name FROM PlanReadings a, PlanEngines e WHERE a.ID < 3",
      "SELECT EngineID, COUNT(*) FROM PlanReadings GROUP BY EngineID",
      "SELECT Oil, COUNT(*) FROM PlanReadings GROUP BY Oil",
      "SELECT EngineID, MAX(Hours) FROM PlanReadings GROUP BY EngineID",
      "SELECT COUNT(*) FROM PlanReadings",
      "SELECT r.ID, r.Hours FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID ORDER BY "
      "r.Hours",
      "SELECT r.ID, r.Hours FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID WHERE r.ID < "
      "50 ORDER BY r.Hours",
      "SELECT r.ID, r.Oil FROM PlanReadings r JOIN PlanEngines e ON r.EngineID = e.EngineID WHERE r.ID < 50 "
      "ORDER BY r.Oil",
      "SELECT ID FROM PlanReadings WHERE EngineID = 2",
      "SELECT ID FROM PlanReadings WHERE Hours > 10 AND Hours < 20",
      "SELECT ID, Oil FROM PlanReadings WHERE Oil = 'Oil 1' ORDER BY Oil",
      "SELECT a.ID FROM PlanReadings a, PlanReadings b, PlanEngines e WHERE a.Hours = 3 AND b.EngineID = "
      "e.EngineID AND a.ID = e.EngineID",
      "SELECT e.Name FROM PlanEngines e WHERE EXISTS (SELECT 1 FROM PlanReadings r WHERE r.EngineID = "
      "e.EngineID AND r.Hours = 5)",
      "SELECT ID FROM PlanReadings WHERE ID < 3 UNION SELECT EngineID FROM PlanEngines",
      "SELECT TOP 3 ID FROM PlanReadings ORDER BY Hours",
  };
  for (const std::string& s : statements) std::printf("%s\n%s\n", s.c_str(), Plan(s).c_str());
}

}  // namespace
}  // namespace qvx::testing

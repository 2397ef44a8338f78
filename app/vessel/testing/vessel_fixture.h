#pragma once
// The vessel database of the vessel layer's tests: the program's engine, a new vessel database
// made as the program makes it (the six tables of app/schema) in a folder of its own, open as
// "ShipData", with a small fleet written through SQL; no display and no QApplication.
//
//   Lubricant     1 KORVEX CL 70, 2 KORVEX CL 40, 3 MARINOL S 60
//   ShipEngine    1 ME PORT (oil 1, 3 units), 2 AUX ENGINE 1 (oil 2, 2 units)
//   Cylinder      engine 1 units 1-3 (unit 3 on oil 3, configured apart), engine 2 units 1-2
//   SampleData    1 ME PORT 3/7/2009 12500 h, 2 AUX ENGINE 1 11/30/2008 800 h, 3 engine 9 (gone)
//   MeasuredData  sample 1 units 1-2 (unit 2 without readings)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app::vessel::testing {

inline constexpr const char* kShipData = "ShipData";

class VesselFixture : public ::testing::Test {
 protected:
  VesselFixture() {
    CreateVesselDatabase(ShipDataFile());
    ship_db_.SetName("ShipDB");
    ship_db_.SetDatabaseName(kShipData);
    ship_db_.SetDatabaseFileName(ShipDataFile().string());
    ship_db_.Open();
    for (const char* insert : {
             "INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')",
             "INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 40')",
             "INSERT INTO Lubricant (ProductName) VALUES ('MARINOL S 60')",
             "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) "
             "VALUES ('ME PORT', 'KORVEX MARINE', 'K6-60', 1, 3)",
             "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) "
             "VALUES ('AUX ENGINE 1', 'KORVEX MARINE', 'K4-20', 2, 2)",
             "INSERT INTO Cylinder VALUES (1, 1, 1, 'Y')",
             "INSERT INTO Cylinder VALUES (1, 1, 2, 'Y')",
             "INSERT INTO Cylinder VALUES (1, 3, 3, '')",
             "INSERT INTO Cylinder VALUES (2, 2, 1, 'Y')",
             "INSERT INTO Cylinder VALUES (2, 2, 2, 'Y')",
             "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, "
             "CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, Remarks) VALUES (1, 'ROTTERDAM', '3/7/2009', "
             "12500, 92.5, 1.2, 'g/kWh', 'ACTUALLOAD', 'Liner wear normal')",
             "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
             "VALUES (2, 'SINGAPORE', '11/30/2008', 800, 720)",
             "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
             "VALUES (9, 'HOUSTON', '5/1/2009', 400, 100)",
             "INSERT INTO MeasuredData VALUES (1, 1, 1, 45, 38.5, 0.4, 1.2)",
             "INSERT INTO MeasuredData VALUES (1, 2, 1, NULL, NULL, NULL, 1.2)",
         })
      Exec(insert);
  }

  std::filesystem::path ShipDataFile() const {
    return std::filesystem::path(folder_.Path()) / "ShipData.qvx";
  }

  static void Exec(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName(kShipData);
    query.SetSQL(text);
    query.ExecSQL();
  }

  // Every row of a SELECT, its fields' texts joined by "|".
  static std::vector<std::string> Rows(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName(kShipData);
    query.SetSQL(text);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        if (i > 0) row += "|";
        row += query.Fields()[i].AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-vessel-"};
  TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
};

}  // namespace app::vessel::testing

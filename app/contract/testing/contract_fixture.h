#pragma once
// The vessel database of the contract tests: "ShipData" made as the program makes it (the six
// tables of app/schema), opened with the program's settings and filled with a small fleet through
// SQL INSERT; the same rows stand in an SQLite database, so that statements on which the two
// dialects agree can be checked against it. Texts are read with the invariant formats ("." and
// M/d/yyyy), as the program's tests fix them.
//
//   Lubricant     1 KORVEX CL 70, 2 TERN SPECIAL HT 70, 3 AXENOR S4
//   ShipEngine    1 ME PORT (oil 1, 6 units), 2 AUX ENGINE 1 (oil 2, 4 units), 3 ME STBD (oil 3, 6)
//   Cylinder      engine 1 units 1-3 (unit 3 on oil 2, configured), engine 2 unit 1
//   SampleData    1 ME PORT 3/7/2009 12500 h, 2 AUX ENGINE 1 11/30/2008 800 h, 3 ME PORT 4/2/2009
//                 13100 h, 4 engine 9 (gone) 5/1/2009, 5 ME STBD 3/7/2009 9000 h
//   MeasuredData  sample 1 units 1-3 (unit 3 without readings), sample 3 unit 1 on oil 7 (gone),
//                 sample 5 unit 1 with iron only

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app::contract {

using TRows = std::vector<std::vector<std::string>>;

inline const std::vector<std::string>& FleetInserts() {
  static const std::vector<std::string> inserts = {
      "INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')",
      "INSERT INTO Lubricant (ProductName) VALUES ('TERN SPECIAL HT 70')",
      "INSERT INTO Lubricant (ProductName) VALUES ('AXENOR S4')",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
      "MaxOutput, "
      "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm) "
      "VALUES ('ME PORT', 'NORDHAV', '6S60MC-C', 1, 6, 13560, 'KW', 'LOAD,SULPHUR,,~ALPHA', 'YES', 15, 70, "
      "200, "
      "400)",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) "
      "VALUES ('AUX ENGINE 1', 'VESTLAND', '6L20', 2, 4)",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders) "
      "VALUES ('ME STBD', 'NORDHAV', '6S60MC-C', 3, 6)",
      "INSERT INTO Cylinder VALUES (1, 1, 1, 'Y')",
      "INSERT INTO Cylinder VALUES (1, 1, 2, 'Y')",
      "INSERT INTO Cylinder VALUES (1, 2, 3, '')",
      "INSERT INTO Cylinder VALUES (2, 2, 1, 'Y')",
      "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, ActualOutput, "
      "ActualOutputUnit, CylOilFeedRateUnit, MeasuredAt, Remarks) VALUES (1, 'ROTTERDAM', '3/7/2009', 12500, "
      "92.5, 11200, 'KW', 'g/kWh', 'ACTUALLOAD', 'Liner wear normal')",
      "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
      "VALUES (2, 'SINGAPORE', '11/30/2008', 800, 720)",
      "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
      "VALUES (1, 'ANTWERP', '4/2/2009', 13100, 91)",
      "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
      "VALUES (9, 'HOUSTON', '5/1/2009', 400, 100)",
      "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) "
      "VALUES (3, 'ROTTERDAM', '3/7/2009', 9000, 88)",
      "INSERT INTO MeasuredData VALUES (1, 1, 1, 45, 38.5, 0.4, 0.85)",
      "INSERT INTO MeasuredData VALUES (1, 2, 1, 52.25, 36, 0.35, 0.85)",
      "INSERT INTO MeasuredData VALUES (1, 3, 2, NULL, NULL, NULL, NULL)",
      "INSERT INTO MeasuredData VALUES (3, 1, 7, 61, 33, 0.5, 0.9)",
      "INSERT INTO MeasuredData VALUES (5, 1, 3, 20, NULL, NULL, NULL)",
  };
  return inserts;
}

// The SQLite side of the fleet: the six tables with SQLite's types, the same rows.
inline const char* const kSqliteFleetTables =
    "CREATE TABLE ShipDetails (ShipName TEXT, LloydsNo TEXT, BackupDate TEXT);"
    "CREATE TABLE ShipEngine (EngineID INTEGER PRIMARY KEY AUTOINCREMENT, EngineDesignation TEXT, "
    "EngineMake TEXT, EngineType TEXT, ProductID INTEGER, NoOfCylinders INTEGER, MaxOutput REAL, "
    "MaxOutputUnit TEXT, LubricatorType TEXT, PistonClearingRing TEXT, BNLowAlarm REAL, BNHighAlarm REAL, "
    "FELowAlarm REAL, FEHighAlarm REAL);"
    "CREATE TABLE Lubricant (ProductID INTEGER PRIMARY KEY AUTOINCREMENT, ProductName TEXT UNIQUE);"
    "CREATE TABLE Cylinder (EngineID INTEGER, ProductID INTEGER, UnitNo INTEGER, TestUnit TEXT);"
    "CREATE TABLE SampleData (SampleID INTEGER PRIMARY KEY AUTOINCREMENT, EngineID INTEGER, Port TEXT, "
    "DateSampled TEXT, DateLanded TEXT, EngineRunningHours REAL, ActualSpeed REAL, ActualOutput REAL, "
    "ActualOutputUnit TEXT, CylOilFeedRateUnit TEXT, MeasuredAt TEXT, Remarks TEXT);"
    "CREATE TABLE MeasuredData (SampleID INTEGER, UnitNo INTEGER, ProductID INTEGER, Iron REAL, Bn REAL, "
    "Water REAL, CylOilFeedRate REAL);";

class TContractFixture : public ::testing::Test {
 protected:
  TContractFixture() {
    CreateVesselDatabase(ShipDataPath());
    ship_db_.SetName("ShipDB");
    ship_db_.SetDatabaseName("ShipData");
    ship_db_.SetDatabaseFileName(ShipDataPath().string());
    ship_db_.SetMaxConnections(500);
    ship_db_.Open();
    for (const std::string& insert : FleetInserts()) Exec(insert);

    sqlite3_open(":memory:", &sqlite_);
    SqliteExec(kSqliteFleetTables);
    for (const std::string& insert : FleetInserts()) SqliteExec(insert);
  }
  ~TContractFixture() override { sqlite3_close(sqlite_); }

  std::filesystem::path ShipDataPath() const {
    return std::filesystem::path(folder_.Path()) / "ShipData.qvx";
  }

  // Runs a statement that returns no rows through a query of its own; answers the rows affected.
  static int64_t Exec(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
    return query.RowsAffected();
  }

  // Every row of a SELECT, each field as its text (AsString), in result order.
  static TRows Select(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    return RowsOf(query);
  }
  static TRows RowsOf(qvx::TQVXDataSet& data_set) {
    TRows rows;
    for (data_set.First(); !data_set.Eof(); data_set.Next()) {
      std::vector<std::string> row;
      for (int32_t i = 0; i < data_set.FieldCount(); ++i) row.push_back(data_set.Fields()[i].AsString());
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void SqliteExec(const std::string& text) {
    char* error = nullptr;
    if (sqlite3_exec(sqlite_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite: " << (error ? error : "?") << " in " << text;
      sqlite3_free(error);
    }
  }
  // SQLite's rows of the same statement; a real number without a fraction reads as an integer, as
  // the engine's text form writes it.
  TRows SqliteSelect(const std::string& text) {
    TRows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(sqlite_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(sqlite_) << " in " << text;
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_NULL:
            row.emplace_back();
            break;
          case SQLITE_FLOAT: {
            row.push_back(rtl::FloatToStr(sqlite3_column_double(statement, column)));
            break;
          }
          default:
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-contract-"};
  TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
  sqlite3* sqlite_ = nullptr;
};

// The native error of what call raises, 0 when it raises nothing; the message goes to message.
template <typename Call>
int32_t NativeErrorOf(Call call, std::string* message = nullptr) {
  try {
    call();
  } catch (const qvx::EQVXException& error) {
    if (message != nullptr) *message = error.what();
    return error.NativeError();
  }
  return 0;
}

// The message of what call raises; empty when it raises nothing.
template <typename Call>
std::string MessageOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

}  // namespace app::contract

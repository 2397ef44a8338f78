/*
 * Builds a small, fixed vessel database for the screenshot program. A static list of SQL INSERT
 * statements adds the vessel, oils and engines. Generated cylinder, sample and reading rows are
 * appended to it, and everything runs in list order against a freshly created database file.
 * FixtureRows must keep the parent rows first, because later rows refer to engines, oils and
 * samples by fixed numbers that follow their insertion order. FixtureStatements and FixtureRows
 * only build text; BuildFixtureDatabase is the step that writes the file.
 */
#pragma once
// The vessel database the screenshots show: a vessel record, three oils, four engines with their
// cylinder units, and samples with their measured rows, built into the data folder's default
// database before the program starts (the engine is started for the build and ended after it).

#include <filesystem>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "engine/components/database_component.h"
#include "engine/query/query_component.h"

namespace app::screenshots {

// Built once on the first call and kept for the program's life. Callers get a reference, so
// FixtureRows copies it before appending. The four engines come in two identical pairs that differ
// only in designation: the two main ones use ProductID 1 and the two auxiliaries use ProductID 2.
inline const std::vector<std::string>& FixtureStatements() {
  static const std::vector<std::string> statements = {
      "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', '9321483', "
      "'07-Mar-2009')",
      "INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')",
      "INSERT INTO Lubricant (ProductName) VALUES ('TERN SPECIAL HT 70')",
      "INSERT INTO Lubricant (ProductName) VALUES ('AXENOR S4')",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
      "MaxOutput, "
      "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm) "
      "VALUES "
      "('ME PORT', 'NORDHAV', '6S60MC-C', 1, 6, 13560, 'KW', 'LOAD,SULPHUR,,~ALPHA', 'YES', 15, 70, 200, "
      "400)",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
      "MaxOutput, "
      "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm) "
      "VALUES "
      "('ME STBD', 'NORDHAV', '6S60MC-C', 1, 6, 13560, 'KW', 'LOAD,SULPHUR,,~ALPHA', 'YES', 15, 70, 200, "
      "400)",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
      "MaxOutput, "
      "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm) "
      "VALUES "
      "('AUX ENGINE 1', 'VESTLAND', '6L20', 2, 6, 1200, 'KW', ',,RPM,~', 'NO', 20, 60, 150, 300)",
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, EngineType, ProductID, NoOfCylinders, "
      "MaxOutput, "
      "MaxOutputUnit, LubricatorType, PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm) "
      "VALUES "
      "('AUX ENGINE 2', 'VESTLAND', '6L20', 2, 6, 1200, 'KW', ',,RPM,~', 'NO', 20, 60, 150, 300)",
  };
  return statements;
}

// Units 1 to 6 of each engine on the engine's oil, and six samples of ME PORT with their readings.
inline std::vector<std::string> FixtureRows() {
  // Starting from a copy of the fixed statements puts the vessel, oil and engine rows ahead of the
  // rows that refer to them. The order is 8 fixed statements, then 24 cylinder rows, then 6
  // samples each followed by its 6 readings: 74 statements in all.
  std::vector<std::string> rows = FixtureStatements();
  // Oil number per engine, indexed by engine - 1. It repeats each engine row's ProductID in
  // insertion order, so engines 1 and 2 get oil 1 and engines 3 and 4 get oil 2.
  const int engine_oils[] = {1, 1, 2, 2};
  for (int engine = 1; engine <= 4; ++engine)
    for (int unit = 1; unit <= 6; ++unit)
      rows.push_back("INSERT INTO Cylinder VALUES (" + std::to_string(engine) + ", " +
                     std::to_string(engine_oils[engine - 1]) + ", " + std::to_string(unit) + ", 'Y')");
  // One date per sample, indexed by sample - 1.
  const char* const dates[] = {"10/12/2008", "11/20/2008", "1/8/2009", "2/14/2009", "3/7/2009", "4/2/2009"};
  for (int sample = 1; sample <= 6; ++sample) {
    // Every sample belongs to engine 1 and differs only in date and running hours, 11000 + 350 per
    // sample: sample 1 gets 11350 and sample 6 gets 13100.
    rows.push_back(
        "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed, ActualOutput, "
        "ActualOutputUnit, SulphurInFuel, ALLevel, SILevel, VLevel, Viscosity, Sodium, "
        "AvgFuelOilConsumption, "
        "CylOilFeedConsumption, CylOilFeedRate, CylOilFeedRateUnit, MeasuredAt, Remarks) VALUES (1, "
        "'ROTTERDAM', "
        "'" +
        std::string(dates[sample - 1]) + "', " + std::to_string(11000 + sample * 350) +
        ", 92, 11200, 'KW', 2.8, 12, 15, 180, 380, 25, 48, 160, 0.85, 'g/kWh', 'ACTUALLOAD', 'Routine "
        "sample')");
    // Readings for units 1 to 6 of the sample just inserted, which is referred to by the sample's
    // number. The fourth value is 40 + 6*sample + 3*unit and the fifth is 44 - 2*sample - unit, so
    // sample 1 unit 1 gives 49 and 41, and sample 6 unit 6 gives 94 and 26.
    for (int unit = 1; unit <= 6; ++unit)
      rows.push_back("INSERT INTO MeasuredData VALUES (" + std::to_string(sample) + ", " +
                     std::to_string(unit) + ", 1, " + std::to_string(40 + sample * 6 + unit * 3) + ", " +
                     std::to_string(44 - sample * 2 - unit) + ", 0.4, 0.85)");
  }
  return rows;
}

// Builds the default database of data_folder with the fixture, replacing one that is there.
inline void BuildFixtureDatabase(const std::filesystem::path& data_folder) {
  // Kept alive for the whole function, so its lifetime spans the file creation and every insert,
  // and ends when the function returns.
  TProgramEngine engine;
  const std::filesystem::path file = data_folder / "Data" / "ShipData.qvx";
  // The file sits in a Data subfolder that may not exist yet in a new data folder, so the folder
  // is created before the database file.
  std::filesystem::create_directories(file.parent_path());
  CreateVesselDatabase(file);
  qvx::TQVXDatabase database;
  database.SetDatabaseName("ScreenshotFixture");
  database.SetDatabaseFileName(file.string());
  database.Open();
  // Each statement runs through its own query object, tied to the database by the name set above.
  // The rows run in list order, so parents are inserted before the rows that refer to them.
  for (const std::string& row : FixtureRows()) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ScreenshotFixture");
    query.SetSQL(row);
    query.ExecSQL();
  }
}

}  // namespace app::screenshots

/*
 * Writes test rows into the vessel database through the qvx table and query components, each
 * opened on the database named by kShipDataName, and builds a throwaway database file for them.
 * Each Add function returns the new row's autoincrement key, which the next one takes. AddOil's
 * ProductID goes to AddEngine, whose EngineID goes to AddSample, whose SampleID goes to
 * AddReadings. A TShipDataFile, or another open database of that name, must exist first.
 */
#include "app/testing/ship_data_rows.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/rtl/temp_file.h"

namespace app::testing {
namespace {

// Every table and query here finds its database by this name, never by a file path.
constexpr const char* kShipDataName = "ShipData";

void OpenShipTable(qvx::TQVXTable& table, const char* name) {
  table.SetDatabaseName(kShipDataName);
  table.SetTableName(name);
  table.Open();
}

void SetOrNull(qvx::TQVXTable& table, const char* field, const std::string& text) {
  // An empty text clears the field so it is stored as null rather than as an empty string.
  if (text.empty()) {
    table.FieldByName(field).Clear();
  } else {
    table.FieldByName(field).SetAsString(text);
  }
}

}  // namespace

void ExecShipData(const std::string& statement) {
  qvx::TQVXQuery query;
  query.SetDatabaseName(kShipDataName);
  query.SetSQL(statement);
  query.ExecSQL();
}

std::vector<std::string> SelectShipData(const std::string& statement, const std::string& field) {
  qvx::TQVXQuery query;
  query.SetDatabaseName(kShipDataName);
  query.SetSQL(statement);
  query.Open();
  std::vector<std::string> texts;
  // Reads the named field of each row from first to last; a SELECT with no rows gives an empty
  // vector.
  for (; !query.Eof(); query.Next()) texts.push_back(query.FieldByName(field).AsString());
  return texts;
}

int64_t AddOil(const std::string& product_name) {
  qvx::TQVXTable oils;
  OpenShipTable(oils, "Lubricant");
  oils.Insert();
  oils.FieldByName("ProductName").SetAsString(product_name);
  oils.Post();
  return oils.GetLastAutoincValue("ProductID");
}

int64_t AddEngine(const std::string& designation, int64_t product_id, int units) {
  int64_t engine_id = 0;
  {
    // This table object ends with the block, after its key is read and before the Cylinder rows
    // are inserted by statement.
    qvx::TQVXTable engines;
    OpenShipTable(engines, "ShipEngine");
    engines.Insert();
    engines.FieldByName("EngineDesignation").SetAsString(designation);
    engines.FieldByName("EngineMake").SetAsString("NORDHAV");
    engines.FieldByName("EngineType").SetAsString("6S60MC-C");
    engines.FieldByName("ProductID").SetAsString(std::to_string(product_id));
    engines.FieldByName("NoOfCylinders").SetAsString(std::to_string(units));
    engines.Post();
    engine_id = engines.GetLastAutoincValue("EngineID");
  }
  // One row per unit, numbered from 1: units 3 writes units 1, 2 and 3, and units 0 writes none.
  // The VALUES are positional, so they must follow the Cylinder column order, with 'Y' last.
  for (int unit = 1; unit <= units; ++unit) {
    ExecShipData("INSERT INTO Cylinder VALUES (" + std::to_string(engine_id) + "," +
                 std::to_string(product_id) + "," + std::to_string(unit) + ",'Y')");
  }
  return engine_id;
}

int64_t AddSample(int64_t engine_id, const TSampleValues& values) {
  qvx::TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  samples.Insert();
  samples.FieldByName("EngineID").SetAsString(std::to_string(engine_id));
  samples.FieldByName("DateSampled").SetAsDateTime(values.DateSampled);
  samples.FieldByName("EngineRunningHours").SetAsString(values.EngineRunningHours);
  // Fields not in TSampleValues get fixed texts.
  samples.FieldByName("ActualSpeed").SetAsString("92");
  samples.FieldByName("ActualOutput").SetAsString(values.ActualOutput);
  samples.FieldByName("ActualOutputUnit").SetAsString(values.ActualOutputUnit);
  samples.FieldByName("SulphurInFuel").SetAsString(values.SulphurInFuel);
  for (const char* field : {"ALLevel", "SILevel", "VLevel", "Sodium"})
    samples.FieldByName(field).SetAsString("10");
  samples.FieldByName("Viscosity").SetAsString("380");
  samples.FieldByName("AvgFuelOilConsumption").SetAsString(values.AvgFuelOilConsumption);
  samples.FieldByName("CylOilFeedConsumption").SetAsString("120");
  samples.FieldByName("CylOilFeedRate").SetAsString(values.CylOilFeedRate);
  samples.FieldByName("CylOilFeedRateUnit").SetAsString(values.CylOilFeedRateUnit);
  samples.FieldByName("MeasuredAt").SetAsString(values.MeasuredAt);
  samples.FieldByName("Remarks").SetAsString("");
  samples.Post();
  return samples.GetLastAutoincValue("SampleID");
}

void AddReadings(int64_t sample_id, const std::vector<TReading>& readings) {
  qvx::TQVXTable measured;
  OpenShipTable(measured, "MeasuredData");
  for (const TReading& reading : readings) {
    measured.Insert();
    measured.FieldByName("SampleID").SetAsString(std::to_string(sample_id));
    measured.FieldByName("UnitNo").SetAsString(std::to_string(reading.Unit));
    measured.FieldByName("ProductID").SetAsString(std::to_string(reading.ProductID));
    SetOrNull(measured, "Iron", reading.Iron);
    SetOrNull(measured, "Bn", reading.Bn);
    SetOrNull(measured, "Water", reading.Water);
    SetOrNull(measured, "CylOilFeedRate", reading.CylOilFeedRate);
    measured.Post();
  }
}

// engine_ is started in the initializer list, before the folder and the database exist.
TShipDataFile::TShipDataFile() : engine_(std::make_unique<TProgramEngine>()) {
  std::string pattern = rtl::TempDirectory() + "/korvex-ship-data-XXXXXX";
  // mkdtemp replaces the XXXXXX in pattern's buffer with the created folder's name, so pattern
  // holds that folder's path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
  folder_ = pattern;
  file_ = folder_ / "ShipData.qvx";
  CreateVesselDatabase(file_);
  database_ = std::make_unique<qvx::TQVXDatabase>();
  database_->SetDatabaseName(kShipDataName);
  database_->SetDatabaseFileName(file_.string());
  database_->Open();
}

TShipDataFile::~TShipDataFile() {
  // The database and engine are closed explicitly because members are only destroyed after this
  // body, too late for remove_all. A removal error is ignored so the destructor never throws.
  database_.reset();
  engine_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace app::testing

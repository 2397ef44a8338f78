#pragma once
// Test support of the data-set components: the vessel database "ShipData" on a disk file, with
// the engine, sample and measured-data tables as the application keeps them, created through
// the table component, and the engine globals of the test (the SQL layer's parsers installed,
// the dialogs scripted).
//
//   ShipEngine    EngineID (auto-increment, primary index), EngineDesignation, EngineMake,
//                 EngineType, NoOfCylinders, ProductID, MaxOutput, MaxOutputUnit, LubricatorType,
//                 PistonClearingRing, BNLowAlarm, BNHighAlarm, FELowAlarm, FEHighAlarm
//   SampleData    SampleID (auto-increment, primary index), EngineID, Port, DateSampled,
//                 DateLanded, EngineRunningHours, ... , Remarks (memo); unique index
//                 ByEngineHours on EngineID;EngineRunningHours
//   MeasuredData  SampleID, UnitNo, ProductID, Iron, Bn, Water, CylOilFeedRate; unique index
//                 BySampleUnit on SampleID;UnitNo

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/table_component.h"
#include "engine/components/testing/scripted_engine_dialogs.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/engine_hooks.h"
#include "platform/data/field_types.h"

namespace qvx::testing {

struct ShipColumn {
  const char* name;
  data::TFieldType type;
  int32_t size = 0;
};

inline const std::vector<ShipColumn>& ShipEngineColumns() {
  static const std::vector<ShipColumn> columns = {
      {"EngineID", data::ftAutoInc},          {"EngineDesignation", data::ftString, 30},
      {"EngineMake", data::ftString, 30},     {"EngineType", data::ftString, 30},
      {"NoOfCylinders", data::ftInteger},     {"ProductID", data::ftInteger},
      {"MaxOutput", data::ftFloat},           {"MaxOutputUnit", data::ftString, 10},
      {"LubricatorType", data::ftString, 60}, {"PistonClearingRing", data::ftString, 5},
      {"BNLowAlarm", data::ftFloat},          {"BNHighAlarm", data::ftFloat},
      {"FELowAlarm", data::ftFloat},          {"FEHighAlarm", data::ftFloat},
  };
  return columns;
}

inline const std::vector<ShipColumn>& SampleDataColumns() {
  static const std::vector<ShipColumn> columns = {
      {"SampleID", data::ftAutoInc},
      {"EngineID", data::ftInteger},
      {"Port", data::ftString, 40},
      {"DateSampled", data::ftDate},
      {"DateLanded", data::ftDate},
      {"EngineRunningHours", data::ftFloat},
      {"ActualSpeed", data::ftFloat},
      {"ActualOutput", data::ftFloat},
      {"ActualOutputUnit", data::ftString, 10},
      {"SulphurInFuel", data::ftFloat},
      {"ALLevel", data::ftFloat},
      {"SILevel", data::ftFloat},
      {"VLevel", data::ftFloat},
      {"Viscosity", data::ftFloat},
      {"Sodium", data::ftFloat},
      {"AvgFuelOilConsumption", data::ftFloat},
      {"CylOilFeedConsumption", data::ftFloat},
      {"CylOilFeedRate", data::ftFloat},
      {"CylOilFeedRateUnit", data::ftString, 10},
      {"MeasuredAt", data::ftString, 12},
      {"Pressure", data::ftFloat},
      {"Temperature", data::ftFloat},
      {"Humidity", data::ftFloat},
      {"WaterDrained", data::ftFloat},
      {"DripOilDrained", data::ftFloat},
      {"Remarks", data::ftMemo},
  };
  return columns;
}

inline const std::vector<ShipColumn>& MeasuredDataColumns() {
  static const std::vector<ShipColumn> columns = {
      {"SampleID", data::ftInteger},     {"UnitNo", data::ftInteger}, {"ProductID", data::ftInteger},
      {"Iron", data::ftFloat},           {"Bn", data::ftFloat},       {"Water", data::ftFloat},
      {"CylOilFeedRate", data::ftFloat},
  };
  return columns;
}

struct ShipIndex {
  const char* name;
  const char* fields;
  data::TIndexOptions options;
};

inline void CreateShipTable(const std::string& table_name, const std::vector<ShipColumn>& columns,
                            const std::vector<ShipIndex>& indexes) {
  TQVXTable table;
  table.SetDatabaseName("ShipData");
  table.SetTableName(table_name);
  for (const ShipColumn& column : columns) table.FieldDefs().Add(column.name, column.type, column.size);
  for (const ShipIndex& index : indexes) table.IndexDefs().Add(index.name, index.fields, index.options);
  table.CreateTable();
}

inline void CreateShipDataTables() {
  CreateShipTable("ShipEngine", ShipEngineColumns(), {{"PK_ShipEngine", "EngineID", {data::ixPrimary}}});
  CreateShipTable("SampleData", SampleDataColumns(),
                  {{"PK_SampleData", "SampleID", {data::ixPrimary}},
                   {"ByEngineHours", "EngineID;EngineRunningHours", {data::ixUnique}}});
  CreateShipTable("MeasuredData", MeasuredDataColumns(),
                  {{"BySampleUnit", "SampleID;UnitNo", {data::ixUnique}}});
}

// A row of ShipEngine on "ShipData" with its designation; its EngineID is the next one.
inline void AddShipEngine(const std::string& designation) {
  TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  engines.Open();
  engines.Insert();
  engines.FieldByName("EngineDesignation").SetAsString(designation);
  engines.Post();
}

// The engine of a test and the "ShipData" database component on a new file.
class ShipDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSqlEngineHooks(hooks_);
    hooks_.Dialogs = &dialogs_;
    globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, FileSystemForTest());
    ship_db_ = std::make_unique<TQVXDatabase>();
    ship_db_->SetName("ShipDB");
    ship_db_->SetDatabaseName("ShipData");
    ship_db_->SetDatabaseFileName(ShipDataPath());
    ship_db_->CreateDatabase();
    ship_db_->Open();
    CreateShipDataTables();
  }
  void TearDown() override {
    ship_db_.reset();
    globals_.reset();
  }
  std::string ShipDataPath() const { return folder_.File("ShipData.qvx"); }
  // Where the databases live; the operating system's file system when nullptr.
  virtual rtl::FileSystem* FileSystemForTest() { return nullptr; }

  TempFolder folder_;
  TScriptedEngineDialogs dialogs_;
  TQVXEngineHooks hooks_;
  std::unique_ptr<TQVXEngineGlobals> globals_;
  std::unique_ptr<TQVXDatabase> ship_db_;
};

}  // namespace qvx::testing

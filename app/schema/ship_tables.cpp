/*
 * Holds the vessel tables as constant data, with the columns and indexes of each, and derives the
 * lookups and the CREATE TABLE text from it. Names are compared with ASCII letter case folded, so
 * lookups accept any case the caller writes. A compile-time check ties the order of the tables to
 * kVesselTables, which the backup walks when copying.
 */
#include "app/schema/ship_tables.h"

#include <array>

#include "app/schema/vocabularies.h"

namespace app {
namespace {

using enum TShipColumnType;

constexpr TShipColumn kShipDetailsColumns[] = {
    {"ShipName", VarChar, 50},
    {"LloydsNo", VarChar, 7},
    {"BackupDate", VarChar, 20},
};

// The first six entries must keep their places for the grid that shows columns by position; any
// new column belongs after them.
constexpr TShipColumn kShipEngineColumns[] = {
    {"EngineID", AutoInc},
    {"EngineDesignation", VarChar, 31},
    {"EngineMake", VarChar, 30},
    {"EngineType", VarChar, 30},
    {"ProductID", Integer},
    {"NoOfCylinders", Integer},
    {"MaxOutput", Float},
    {"MaxOutputUnit", VarChar, 3},
    {"LubricatorType", VarChar, 100},
    {"PistonClearingRing", VarChar, 3},
    {"BNLowAlarm", Float},
    {"BNHighAlarm", Float},
    {"FELowAlarm", Float},
    {"FEHighAlarm", Float},
};

constexpr TShipColumn kSampleDataColumns[] = {
    {"SampleID", AutoInc},
    {"EngineID", Integer},
    {"Port", VarChar, 40},
    {"DateSampled", Date},
    {"DateLanded", Date},
    {"EngineRunningHours", Float},
    {"ActualSpeed", Float},
    {"ActualOutput", Float},
    {"ActualOutputUnit", VarChar, 5},
    {"SulphurInFuel", Float},
    {"ALLevel", Float},
    {"SILevel", Float},
    {"VLevel", Float},
    {"Viscosity", Float},
    {"Sodium", Float},
    {"AvgFuelOilConsumption", Float},
    {"CylOilFeedConsumption", Float},
    {"CylOilFeedRate", Float},
    {"CylOilFeedRateUnit", VarChar, 6},
    {"MeasuredAt", VarChar, 10},
    {"Pressure", Float},
    {"Temperature", Float},
    {"Humidity", Float},
    {"WaterDrained", Float},
    {"DripOilDrained", Float},
    {"Remarks", Memo},
};

constexpr TShipColumn kMeasuredDataColumns[] = {
    {"SampleID", Integer}, {"UnitNo", Integer}, {"ProductID", Integer},    {"Iron", Float},
    {"Bn", Float},         {"Water", Float},    {"CylOilFeedRate", Float},
};

constexpr TShipColumn kLubricantColumns[] = {
    {"ProductID", AutoInc},
    {"ProductName", VarChar, 40},
};

// Moving a column here changes the stored order, which inserts made without a column list depend
// on.
constexpr TShipColumn kCylinderColumns[] = {
    {"EngineID", Integer},
    {"ProductID", Integer},
    {"UnitNo", Integer},
    {"TestUnit", VarChar, 1},
};

using enum TShipIndexKind;

constexpr TShipIndex kShipEngineIndexes[] = {{"PK_ShipEngine", Primary, "EngineID"}};
// The unique running hours of an engine are what the add's message speaks of.
constexpr TShipIndex kSampleDataIndexes[] = {
    {"PK_SampleData", Primary, "SampleID"},
    {"UQ_SampleData_EngineHours", Unique, "EngineID, EngineRunningHours"},
    {"IX_SampleData_DateSampled", Plain, "DateSampled"},
};
// MeasuredData has no primary key; its only index covers the sample and unit pair that the trend
// statement joins and filters on.
constexpr TShipIndex kMeasuredDataIndexes[] = {{"IX_MeasuredData_SampleUnit", Plain, "SampleID, UnitNo"}};
constexpr TShipIndex kLubricantIndexes[] = {
    {"PK_Lubricant", Primary, "ProductID"},
    {"UQ_Lubricant_ProductName", Unique, "ProductName"},
};
constexpr TShipIndex kCylinderIndexes[] = {{"IX_Cylinder_EngineUnit", Plain, "EngineID, UnitNo"}};

// This order must match kVesselTables name by name; otherwise the static_assert below fails the
// build.
constexpr std::array<TShipTable, 6> kShipTables{{
    {"ShipDetails", kShipDetailsColumns, {}},
    {"ShipEngine", kShipEngineColumns, kShipEngineIndexes},
    {"SampleData", kSampleDataColumns, kSampleDataIndexes},
    {"MeasuredData", kMeasuredDataColumns, kMeasuredDataIndexes},
    {"Lubricant", kLubricantColumns, kLubricantIndexes},
    {"Cylinder", kCylinderColumns, kCylinderIndexes},
}};

// An immediately called lambda runs the check at compile time, comparing the names position by
// position.
static_assert([] {
  for (size_t i = 0; i < kShipTables.size(); ++i)
    if (kShipTables[i].Name != kVesselTables[i]) return false;
  return true;
}());

// Folds only the ASCII letters a to z, so "cylinder" finds "Cylinder", while letters outside ASCII
// must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string TypeText(const TShipColumn& column) {
  switch (column.Type) {
    case AutoInc:
      return "AUTOINC";
    case Integer:
      return "INTEGER";
    case Float:
      return "FLOAT";
    case Date:
      return "DATE";
    case Memo:
      return "MEMO";
    case VarChar:
      // Only VARCHAR carries its size: LubricatorType becomes VARCHAR(100).
      return "VARCHAR(" + std::to_string(column.Size) + ")";
  }
  return {};
}

std::string IndexText(const TShipIndex& index) {
  std::string text;
  switch (index.Kind) {
    case Primary:
      text = "PRIMARY KEY ";
      break;
    case Unique:
      text = "UNIQUE INDEX ";
      break;
    case Plain:
      text = "INDEX ";
      break;
  }
  // Example: PK_Lubricant becomes "PRIMARY KEY PK_Lubricant (ProductID)".
  text.append(index.Name).append(" (").append(index.Columns).append(")");
  return text;
}

}  // namespace

// Returns a view of the static array, which stays valid for the whole run.
std::span<const TShipTable> ShipTables() {
  return kShipTables;
}

// The six table names are distinct, so at most one table matches.
const TShipTable* FindShipTable(std::string_view table_name) {
  for (const TShipTable& table : kShipTables)
    if (SameName(table.Name, table_name)) return &table;
  return nullptr;
}

// An unknown table, an unknown column and a non-VARCHAR column all give 0, because Size defaults
// to 0; a caller cannot tell these cases apart.
int32_t ShipColumnSize(std::string_view table_name, std::string_view column_name) {
  const TShipTable* table = FindShipTable(table_name);
  if (table == nullptr) return 0;
  for (const TShipColumn& column : table->Columns)
    if (SameName(column.Name, column_name)) return column.Size;
  return 0;
}

// Columns come first, then indexes, under one separator that is empty only before the first item.
// For Lubricant this gives "CREATE TABLE Lubricant (ProductID AUTOINC, ProductName VARCHAR(40),
// PRIMARY KEY PK_Lubricant (ProductID), UNIQUE INDEX UQ_Lubricant_ProductName (ProductName))".
// ShipDetails, which has no indexes, ends after its last column.
std::string CreateTableStatement(const TShipTable& table) {
  std::string text = "CREATE TABLE ";
  text.append(table.Name).append(" (");
  const char* separator = "";
  for (const TShipColumn& column : table.Columns) {
    text.append(separator).append(column.Name).append(" ").append(TypeText(column));
    separator = ", ";
  }
  for (const TShipIndex& index : table.Indexes) text.append(separator).append(IndexText(index));
  text.append(")");
  return text;
}

}  // namespace app

/*
 * Checks CreateVesselDatabase and the ship table definitions. A fresh file must hold the six
 * tables, empty, with the columns, types, sizes and indexes ShipTables describes, and no
 * ".creating" name may be left behind. The column orders and sizes that forms rely on are checked
 * too, as are the unique indexes refusing duplicates. A failed creation must leave no file, while
 * an existing file is replaced. Fixture members start format settings, folder and engine before
 * each test body, and every test opens its file as "ShipData", the name Exec uses.
 */
#include "app/schema/vessel_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/ship_tables.h"
#include "app/schema/vocabularies.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/query/query_component.h"
#include "platform/data/database_error.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

class VesselDatabaseTest : public ::testing::Test {
 protected:
  // Makes the Data folder but not the file itself.
  std::filesystem::path FreshShipDataPath() const {
    std::filesystem::path data = std::filesystem::path(folder_.Path()) / "Data";
    std::filesystem::create_directories(data);
    return data / "ShipData.qvx";
  }

  // Opens the file as "ShipData".
  void OpenShipData(const std::filesystem::path& file) {
    ship_db_.SetDatabaseName("ShipData");
    ship_db_.SetDatabaseFileName(file.string());
    ship_db_.Open();
  }

  void Exec(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-vessel-database-"};
  TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
};

// The switch covers every listed kind; ftUnknown is reached only for a value outside them, and
// then the type comparison fails.
data::TFieldType ExpectedFieldType(TShipColumnType type) {
  switch (type) {
    case TShipColumnType::AutoInc:
      return data::ftAutoInc;
    case TShipColumnType::Integer:
      return data::ftInteger;
    case TShipColumnType::Float:
      return data::ftFloat;
    case TShipColumnType::Date:
      return data::ftDate;
    case TShipColumnType::Memo:
      return data::ftMemo;
    case TShipColumnType::VarChar:
      return data::ftString;
  }
  return data::ftUnknown;
}

TEST_F(VesselDatabaseTest, FreshFolderGetsTheSixTablesWithTheirColumnsAndNamedIndexes) {
  const std::filesystem::path file = FreshShipDataPath();
  CreateVesselDatabase(file);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  // Only the file itself is left in the folder: the temporary name is gone.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    files.push_back(entry.path().filename().string());
  // The work name ShipData.qvx.creating is gone after the rename.
  EXPECT_EQ(files, std::vector<std::string>{"ShipData.qvx"});

  OpenShipData(file);
  std::vector<std::string> names;
  ship_db_.GetTableNames(names);
  // Both lists are sorted, so only the set of names is compared, not the order GetTableNames
  // gives.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected(kVesselTables.begin(), kVesselTables.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  for (const TShipTable& table : ShipTables()) {
    SCOPED_TRACE(std::string(table.Name));
    qvx::TQVXTable stored;
    stored.SetDatabaseName("ShipData");
    stored.SetTableName(std::string(table.Name));
    stored.Open();
    EXPECT_EQ(stored.RecordCount(), 0);
    // ASSERT ends the test on a count mismatch, so the loop never indexes Columns past its end.
    ASSERT_EQ(stored.FieldDefs().Count(), static_cast<int32_t>(table.Columns.size()));
    for (int32_t i = 0; i < stored.FieldDefs().Count(); ++i) {
      const TShipColumn& column = table.Columns[static_cast<size_t>(i)];
      EXPECT_EQ(stored.FieldDefs()[i].Name(), column.Name) << i;
      EXPECT_EQ(stored.FieldDefs()[i].DataType(), ExpectedFieldType(column.Type)) << column.Name;
      if (column.Type == TShipColumnType::VarChar) {
        EXPECT_EQ(stored.FieldDefs()[i].Size(), column.Size);
      }
    }
    stored.UpdateIndexDefs();
    ASSERT_EQ(stored.IndexDefs().Count(), static_cast<int32_t>(table.Indexes.size()));
    for (const TShipIndex& index : table.Indexes) {
      const data::TIndexDef& def = stored.IndexDefs().Find(index.Name);
      std::string fields(index.Columns);
      // The comma list is turned into the form Fields() gives; for example, "EngineID, UnitNo"
      // becomes "EngineID;UnitNo".
      for (size_t at; (at = fields.find(", ")) != std::string::npos;) fields.replace(at, 2, ";");
      EXPECT_EQ(def.Fields(), fields) << index.Name;
      EXPECT_EQ(def.Options().Contains(data::ixPrimary), index.Kind == TShipIndexKind::Primary) << index.Name;
      // A primary index passes with ixPrimary alone; any index that is not plain must carry one of
      // the two options.
      EXPECT_EQ(def.Options().Contains(data::ixUnique) || def.Options().Contains(data::ixPrimary),
                index.Kind != TShipIndexKind::Plain)
          << index.Name;
      std::string upper(index.Name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // No stored index name may contain "temporary" in any letter case.
      EXPECT_EQ(upper.find("TEMPORARY"), std::string::npos);
    }
  }
}

TEST_F(VesselDatabaseTest, OrdersTheProgramReliesOnHold) {
  // The engine grid shows ShipEngine's columns 1, 2, 3 and 5; Cylinder takes VALUES lists.
  const TShipTable& engines = *FindShipTable("shipengine");
  const char* const engine_start[] = {"EngineID",   "EngineDesignation", "EngineMake",
                                      "EngineType", "ProductID",         "NoOfCylinders"};
  for (size_t i = 0; i < std::size(engine_start); ++i) EXPECT_EQ(engines.Columns[i].Name, engine_start[i]);
  const TShipTable& cylinder = *FindShipTable("Cylinder");
  const char* const cylinder_order[] = {"EngineID", "ProductID", "UnitNo", "TestUnit"};
  ASSERT_EQ(cylinder.Columns.size(), std::size(cylinder_order));
  for (size_t i = 0; i < std::size(cylinder_order); ++i)
    EXPECT_EQ(cylinder.Columns[i].Name, cylinder_order[i]);
  // The edits take what the columns hold.
  EXPECT_EQ(ShipColumnSize("ShipEngine", "EngineDesignation"), 31);
  EXPECT_EQ(ShipColumnSize("ShipDetails", "LLOYDSNO"), 7);
  EXPECT_EQ(ShipColumnSize("ShipEngine", "MaxOutput"), 0);
  EXPECT_EQ(ShipColumnSize("Liner", "Wear"), 0);
}

TEST_F(VesselDatabaseTest, UniqueIndexesRefuseARepeatedRunningHourOfAnEngineAndARepeatedOil) {
  const std::filesystem::path file = FreshShipDataPath();
  CreateVesselDatabase(file);
  OpenShipData(file);
  // The VALUES list follows the column order EngineID, ProductID, UnitNo, TestUnit, so 7 lands in
  // ProductID and 'Y' in TestUnit, as read back below.
  Exec("INSERT INTO Cylinder VALUES (1, 7, 1, 'Y')");
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')");
  EXPECT_THROW(Exec("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')"), std::exception);
  Exec("INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (1, 12500, '3/7/2009')");
  // The same hours on another engine are accepted; the same engine and hours are refused even with
  // a different date.
  Exec("INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (2, 12500, '3/7/2009')");
  EXPECT_THROW(
      Exec(
          "INSERT INTO SampleData (EngineID, EngineRunningHours, DateSampled) VALUES (1, 12500, '3/8/2009')"),
      std::exception);

  qvx::TQVXTable cylinder;
  cylinder.SetDatabaseName("ShipData");
  cylinder.SetTableName("Cylinder");
  cylinder.Open();
  EXPECT_EQ(cylinder.FieldByName("ProductID").AsString(), "7");
  EXPECT_EQ(cylinder.FieldByName("TestUnit").AsString(), "Y");
  qvx::TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  samples.Open();
  // Two rows: the refused insert added nothing.
  EXPECT_EQ(samples.RecordCount(), 2);
  EXPECT_EQ(samples.FieldByName("SampleID").AsString(), "1");
  EXPECT_EQ(samples.FieldByName("DateSampled").AsString(), "3/7/2009");
}

TEST_F(VesselDatabaseTest, FailedCreationLeavesNoFileBehind) {
  // "Data" is a file here, so nothing can be made in it.
  std::ofstream(std::filesystem::path(folder_.Path()) / "Data") << "not a folder";
  const std::filesystem::path file = std::filesystem::path(folder_.Path()) / "Data" / "ShipData.qvx";
  EXPECT_THROW(CreateVesselDatabase(file), std::exception);
  EXPECT_FALSE(std::filesystem::exists(file));

  // An older file in the way is replaced by a complete one.
  const std::filesystem::path other = std::filesystem::path(folder_.Path()) / "Vessel.qvx";
  // Leftover text stands at the target; it is replaced by a complete database whose ShipDetails
  // opens empty.
  std::ofstream(other) << "left over";
  CreateVesselDatabase(other);
  OpenShipData(other);
  qvx::TQVXTable details;
  details.SetDatabaseName("ShipData");
  details.SetTableName("ShipDetails");
  details.Open();
  EXPECT_EQ(details.RecordCount(), 0);
}

}  // namespace
}  // namespace app

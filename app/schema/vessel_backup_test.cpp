// The backup file of a vessel database: the six tables equal row by row, the target replaced only
// once the copy is complete, no work file left behind, and the errors of a missing name and a
// failing copy.

#include "app/schema/vessel_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/schema/program_engine.h"
#include "app/schema/vessel_database.h"
#include "app/schema/vocabularies.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

// Each test starts from a fresh ShipData.qvx in a temporary Data folder, opened under the name
// "ShipData" and seeded with one ship, one oil, one engine with two cylinder rows, one sample and
// two measured rows. backup_db_ and table_ are handed to WriteVesselBackup as its header asks:
// backup_db_ is named but never connected, and table_ is never opened.
class VesselBackupTest : public ::testing::Test {
 protected:
  VesselBackupTest() {
    std::filesystem::create_directories(Folder());
    CreateVesselDatabase(Folder() / "ShipData.qvx");
    ship_db_.SetDatabaseName("ShipData");
    ship_db_.SetDatabaseFileName((Folder() / "ShipData.qvx").string());
    ship_db_.Open();
    backup_db_.SetDatabaseName("1234567");
    // The seed gives eight rows in all: 1 ShipDetails + 1 Lubricant + 1 ShipEngine + 2 Cylinder +
    // 1 SampleData + 2 MeasuredData. The first test checks that count.
    for (const char* text : {
             "INSERT INTO ShipDetails (ShipName, LloydsNo, BackupDate) VALUES ('NORDIC STAR', '1234567', '')",
             "INSERT INTO Lubricant (ProductName) VALUES ('AXENOR S6')",
             "INSERT INTO ShipEngine (EngineDesignation, EngineMake, NoOfCylinders, ProductID, MaxOutput) "
             "VALUES ('MAIN ENGINE', 'MAN', 2, 1, 9480.5)",
             "INSERT INTO Cylinder VALUES (1,1,1,'Y')",
             "INSERT INTO Cylinder VALUES (1,1,2,'')",
             "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, Remarks) "
             "VALUES (1, 'ROTTERDAM', '3/7/2009', 12500, 'Drip oil dark')",
             "INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn) VALUES (1, 1, 1, 35.5, 60)",
             "INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Water) VALUES (1, 2, 1, 0.3)",
         })
      Exec(text);
  }

  std::filesystem::path Folder() const { return std::filesystem::path(folder_.Path()) / "Data"; }

  // A query finds its database by name, so this reaches the file that ship_db_ opened as
  // "ShipData".
  void Exec(const std::string& text) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // Every field of every row of every table, as text.
  std::vector<std::string> Contents(const std::string& database_name) {
    // Each row becomes its table name followed by every field as name=value. Two databases compare
    // equal only when each table yields the same rows, fields and values in the same read order.
    std::vector<std::string> rows;
    for (std::string_view table_name : kVesselTables) {
      qvx::TQVXTable table;
      table.SetDatabaseName(database_name);
      table.SetTableName(std::string(table_name));
      table.Open();
      // No index is set, so rows come in the table's default order.
      for (table.First(); !table.Eof(); table.Next()) {
        std::string row(table_name);
        for (const auto& field : table.Fields()) row += "|" + field->FieldName() + "=" + field->AsString();
        rows.push_back(row);
      }
    }
    return rows;
  }

  // Every row of the table in the order of one of its indexes, as text.
  std::vector<std::string> InIndexOrder(const std::string& database_name, const std::string& table_name,
                                        const std::string& index_name) {
    qvx::TQVXTable table;
    table.SetDatabaseName(database_name);
    table.SetTableName(table_name);
    // Naming the index before Open makes First and Next walk that index's order.
    table.SetIndexName(index_name);
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (const auto& field : table.Fields()) row += "|" + field->AsString();
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
      names.push_back(entry.path().filename().string());
    // The order directory_iterator yields is unspecified, so the names are sorted before
    // comparing. A work file left beside the target would show up here.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> BackupContents(const std::filesystem::path& file) {
    qvx::TQVXDatabase copy;
    copy.SetDatabaseName("Backup");
    copy.SetDatabaseFileName(file.string());
    copy.Open();
    // Contents runs while copy is still in scope, so "Backup" is still connected when the tables
    // open.
    return Contents("Backup");
  }

  // Members are built in declaration order: format settings, temporary folder and engine all exist
  // before the constructor body creates the ship file. They are destroyed in reverse, so the
  // databases close before the engine and the folder goes last.
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-vessel-backup-"};
  TProgramEngine engine_;
  qvx::TQVXDatabase ship_db_;
  qvx::TQVXDatabase backup_db_;
  qvx::TQVXTable table_;
};

TEST_F(VesselBackupTest, TheBackupHoldsTheSixTablesRowByRowAndReplacesAnEarlierBackup) {
  const std::filesystem::path target = Folder() / "07-Mar-2009-1234567.qvx";
  { std::ofstream(target) << "an earlier backup"; }
  WriteVesselBackup("ShipData", backup_db_, table_, target);
  const std::vector<std::string> original = Contents("ShipData");
  EXPECT_EQ(original.size(), 8u);
  EXPECT_EQ(BackupContents(target), original);
  // Only the new backup and the source remain: the work file is gone and the earlier text file was
  // replaced under the same name.
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"07-Mar-2009-1234567.qvx", "ShipData.qvx"}));
  // WriteVesselBackup hands table_ and backup_db_ back closed and disconnected, as it received
  // them.
  EXPECT_FALSE(table_.Active());
  EXPECT_FALSE(backup_db_.Connected());
}

// Enough rows for several pages of every index, their keys out of order in the unique index,
// and remarks (BLOB values) null, empty, short and longer than a page.
TEST_F(VesselBackupTest, ABackupWithBlobsAndSeveralIndexesReadsBackEqualInEveryOrder) {
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('TERN SPECIAL HT 100')");
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('KORVEX CL 70')");
  // Engines 2 to 4 join the seeded engine 1, so EngineID values 1 to 4 used below all exist.
  for (int engine = 2; engine <= 4; ++engine) {
    Exec("INSERT INTO ShipEngine (EngineDesignation, EngineMake, NoOfCylinders, ProductID) VALUES ('ENGINE " +
         std::to_string(engine) + "', 'MAN', 6, 2)");
  }
  const std::string long_remark = std::string(6000, 'x') + " end";
  // Samples 2 to 400 follow the seeded sample 1, which gives SampleData 400 rows.
  for (int sample = 2; sample <= 400; ++sample) {
    std::string remarks;
    // The remarks cycle with sample % 4: 0 gives NULL, 1 gives empty, 2 gives short and 3 gives
    // long. For example, sample 7 gets 6000 x's, " end" and "7".
    switch (sample % 4) {
      case 0:
        remarks = "NULL";
        break;
      case 1:
        remarks = "''";
        break;
      case 2:
        remarks = "'Sample " + std::to_string(sample) + "'";
        break;
      default:
        remarks = "'" + long_remark + std::to_string(sample) + "'";
        break;
    }
    // Hours fall as sample rises (19998 for sample 2, down to 19600), so keys reach the unique
    // index in reverse order. No engine-and-hours pair repeats, because every hour value differs.
    Exec("INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, Remarks) VALUES (" +
         std::to_string(sample % 4 + 1) + ", 'PORT " + std::to_string(sample % 7) + "', '3/" +
         std::to_string(sample % 28 + 1) + "/2009', " + std::to_string(20000 - sample) + ", " + remarks +
         ")");
    // UnitNo runs 1 to 6 and Iron ends in .5; sample 2, for example, writes unit 3 and iron 2.5.
    Exec("INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron) VALUES (" + std::to_string(sample) +
         ", " + std::to_string(sample % 6 + 1) + ", 1, " + std::to_string(sample % 50) + ".5)");
  }
  const std::filesystem::path target = Folder() / "07-Mar-2009-1234567.qvx";
  WriteVesselBackup("ShipData", backup_db_, table_, target);
  const std::vector<std::string> original = Contents("ShipData");
  EXPECT_EQ(BackupContents(target), original);
  const struct {
    const char* table;
    const char* index;
  } kIndexes[] = {
      {"ShipEngine", "PK_ShipEngine"},
      {"SampleData", "PK_SampleData"},
      {"SampleData", "UQ_SampleData_EngineHours"},
      {"MeasuredData", "IX_MeasuredData_SampleUnit"},
      {"Lubricant", "PK_Lubricant"},
      {"Lubricant", "UQ_Lubricant_ProductName"},
      {"Cylinder", "IX_Cylinder_EngineUnit"},
  };
  qvx::TQVXDatabase copy;
  copy.SetDatabaseName("Backup");
  copy.SetDatabaseFileName(target.string());
  // The backup stays open under "Backup" for the index walks and the duplicate insert below.
  copy.Open();
  for (const auto& [table, index] : kIndexes) {
    SCOPED_TRACE(index);
    const std::vector<std::string> in_order = InIndexOrder("ShipData", table, index);
    // Every listed index must order some rows, so an empty table cannot make the comparison pass
    // vacuously.
    EXPECT_GT(in_order.size(), 0u);
    EXPECT_EQ(InIndexOrder("Backup", table, index), in_order);
  }
  // A unique index of the backup still refuses a duplicate.
  qvx::TQVXQuery duplicate;
  duplicate.SetDatabaseName("Backup");
  // Sample 2 already holds EngineID 2 % 4 + 1 = 3 and hours 20000 - 2 = 19998, so this row repeats
  // its key.
  duplicate.SetSQL("INSERT INTO SampleData (EngineID, EngineRunningHours) VALUES (3, 19998)");
  EXPECT_ANY_THROW(duplicate.ExecSQL());
}

TEST_F(VesselBackupTest, AFailingCopyLeavesNoWorkFileAndTheEarlierFileUntouched) {
  const std::filesystem::path target = Folder() / "07-Mar-2009-1234567.qvx";
  { std::ofstream(target) << "an earlier backup"; }
  // Cylinder is the last of kVesselTables, so the copy fails only after the other tables' turns.
  Exec("DROP TABLE Cylinder");
  EXPECT_ANY_THROW(WriteVesselBackup("ShipData", backup_db_, table_, target));
  // No work file is left, and the target keeps its name and its old text.
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"07-Mar-2009-1234567.qvx", "ShipData.qvx"}));
  std::ifstream earlier(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier backup");
}

// The wait dialog's Cancel reaches the copy through its progress event: a backup stopped in its
// third table is no backup, and the tables copied before it go with the work file.
TEST_F(VesselBackupTest, ABackupStoppedInATableLeavesNoWorkFileAndTheEarlierFileUntouched) {
  const std::filesystem::path target = Folder() / "07-Mar-2009-1234567.qvx";
  { std::ofstream(target) << "an earlier backup"; }
  std::vector<std::string> tables_seen;
  // Progress events repeat within a table, so a name is added only when it differs from the last
  // one recorded.
  table_.SetOnCopyProgress([&](data::TComponent&, int32_t, bool& continue_work) {
    if (tables_seen.empty() || tables_seen.back() != table_.TableName())
      tables_seen.push_back(table_.TableName());
    // Clearing continue_work on the first event of the third table (SampleData) stops the copy
    // there.
    if (tables_seen.size() == 3) continue_work = false;
  });
  EXPECT_THROW(WriteVesselBackup("ShipData", backup_db_, table_, target), qvx::EQVXException);
  // Exactly the first three tables were reached; none after the stop.
  EXPECT_EQ(tables_seen, (std::vector<std::string>(kVesselTables.begin(), kVesselTables.begin() + 3)));
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"07-Mar-2009-1234567.qvx", "ShipData.qvx"}));
  std::ifstream earlier(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier backup");
  // backup_db_ is disconnected on the failing path too.
  EXPECT_FALSE(backup_db_.Connected());
}

TEST_F(VesselBackupTest, ABackupDatabaseWithoutANameIsRefusedBeforeAnyFileIsMade) {
  backup_db_.SetDatabaseName("");
  try {
    WriteVesselBackup("ShipData", backup_db_, table_, Folder() / "07-Mar-2009-.qvx");
    // Reaching this line means no error was raised.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Database name missing"), std::string::npos) << error.what();
  }
  // Only the source file remains: not even a work file was made.
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"ShipData.qvx"}));
}

}  // namespace
}  // namespace app

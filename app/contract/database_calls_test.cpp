// The calls of the database, table and query components that the program makes, with the results
// and the error texts it relies on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/contract/testing/contract_fixture.h"
#include "platform/data/data_source.h"
#include "platform/rtl/date_time.h"

namespace app::contract {
namespace {

using DatabaseCallsTest = TContractFixture;

// Points the table at the fixture's "ShipData" database and opens it, then returns the same table
// so a test can declare it and open it in one step.
qvx::TQVXTable& OpenShipTable(qvx::TQVXTable& table, const char* name) {
  table.SetDatabaseName("ShipData");
  table.SetTableName(name);
  table.Open();
  return table;
}

// The cases run in order and share backup_db and ship_db_. For example, the missing-file case
// leaves backup_db named "Backup", so the next case reaches the closed-database check, not the
// missing-name check. The CreateDatabase case on ShipData's file depends on ship_db_ holding that
// file open, as the fixture leaves it.
TEST_F(DatabaseCallsTest, DatabaseComponentErrorTextsAreReached) {
  struct TErrorCase {
    const char* call;
    std::function<void()> run;
    std::string text;
  };
  // The fixture's temporary folder holds no Vessel.qvx, so Open must fail, and the full path
  // appears in the expected text.
  const std::string missing_file = (std::filesystem::path(folder_.Path()) / "Vessel.qvx").string();
  qvx::TQVXDatabase backup_db;
  backup_db.SetName("BackupDB");
  const std::vector<TErrorCase> cases = {
      {"DatabaseName on an open database", [&] { ship_db_.SetDatabaseName("Other"); },
       "ShipDB: Cannot perform this operation on an open database"},
      {"a second component under the name", [&] { backup_db.SetDatabaseName("ShipData"); },
       "BackupDB: Duplicate database name 'ShipData'"},
      {"Open without a name", [&] { backup_db.Open(); }, "BackupDB: Database name missing"},
      {"CreateDatabase without a name", [&] { backup_db.CreateDatabase(); },
       "BackupDB: Database name missing"},
      {"Open of a missing file",
       [&] {
         backup_db.SetDatabaseName("Backup");
         backup_db.SetDatabaseFileName(missing_file);
         backup_db.Open();
       },
       "BackupDB: Database file '" + missing_file + "' does not exist"},
      {"StartTransaction on a closed database", [&] { backup_db.StartTransaction(); },
       "BackupDB: Cannot perform this operation on a closed database"},
      {"CreateDatabase on a connected component", [&] { ship_db_.CreateDatabase(); },
       "ShipDB: Cannot perform this operation on an open database"},
      {"CreateDatabase of a file another component has open",
       [&] {
         // The same file ship_db_ has open, so CreateDatabase is refused with the engine's native
         // error rather than overwriting the file.
         backup_db.SetDatabaseFileName(ShipDataPath().string());
         backup_db.CreateDatabase();
       },
       "Cannot create database. Database is already open - Native error: 20092"},
      {"StartTransaction twice",
       [&] {
         ship_db_.StartTransaction();
         // Only this second call raises, which leaves ship_db_ inside the transaction the first
         // call started.
         ship_db_.StartTransaction();
       },
       "Database already in transaction"},
  };
  // Streaming c.call names the case in the failure output, since every case is checked in the same
  // statement.
  for (const TErrorCase& c : cases) EXPECT_EQ(MessageOf(c.run), c.text) << c.call;
  // Ends the transaction left by the "StartTransaction twice" case, then checks that none of the
  // refused calls disconnected ShipDB or renamed its database.
  ship_db_.Rollback();
  EXPECT_TRUE(ship_db_.Connected());
  EXPECT_EQ(ship_db_.DatabaseName(), "ShipData");
}

TEST_F(DatabaseCallsTest, OpenCloseCreateAndFileNameChanges) {
  ship_db_.Open();  // connected already: nothing happens
  EXPECT_TRUE(ship_db_.Connected());
  qvx::TQVXTable engines;
  OpenShipTable(engines, "ShipEngine");
  qvx::TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1");
  // ASSERT stops the test if the query does not open, because the checks after Close assume it was
  // active.
  ASSERT_EQ(MessageOf([&] { query.Open(); }), "");
  ship_db_.Close();
  EXPECT_FALSE(ship_db_.Connected());
  EXPECT_FALSE(engines.Active()) << "Close closes the data sets on the database";
  EXPECT_FALSE(query.Active());
  ship_db_.Close();  // closed already: nothing happens

  // A new database file without tables, the component left disconnected; an older file is replaced.
  qvx::TQVXDatabase backup_db;
  backup_db.SetDatabaseName("Backup");
  const std::string backup_file =
      (std::filesystem::path(folder_.Path()) / "07-Mar-2009-9321483.qvx").string();
  // Writes a non-database file under the name first, so CreateDatabase must replace it; the empty
  // table list below shows that the older content did not survive.
  std::ofstream(backup_file) << "an older file";
  backup_db.SetDatabaseFileName(backup_file);
  backup_db.CreateDatabase();
  EXPECT_FALSE(backup_db.Connected());
  std::vector<std::string> names;
  backup_db.GetTableNames(names);
  EXPECT_TRUE(names.empty());

  // Changing the file disconnects first.
  backup_db.Open();
  backup_db.SetDatabaseFileName(ShipDataPath().string());
  EXPECT_FALSE(backup_db.Connected());
}

// A record posted through a table component and a row inserted by SQL through a separate query
// both belong to ship_db_'s transaction, so one Rollback removes both.
TEST_F(DatabaseCallsTest, TransactionsKeepOrDropPostedRecordsAndStatementsAlike) {
  qvx::TQVXTable samples, measured;
  OpenShipTable(samples, "SampleData");
  OpenShipTable(measured, "MeasuredData");
  const int32_t samples_before = samples.RecordCount();
  const int32_t measured_before = measured.RecordCount();

  ship_db_.StartTransaction();
  samples.Insert();
  samples.FieldByName("EngineID").SetAsString("1");
  samples.FieldByName("DateSampled").SetAsDateTime(rtl::EncodeDate(2009, 5, 12));
  samples.FieldByName("EngineRunningHours").SetAsString("13900");
  samples.Post();
  // The fixture inserts five samples, so the next autoincrement value is 6.
  const int64_t sample_id = samples.GetLastAutoincValue("SampleID");
  EXPECT_EQ(sample_id, 6);
  // The values follow the MeasuredData column order (SampleID, UnitNo, ProductID, then four
  // readings), and the row refers to the sample posted just above.
  Exec("INSERT INTO MeasuredData VALUES (" + std::to_string(sample_id) + ", 1, 1, 40, 35, 0.3, 0.8)");
  // The row went in through another query, so measured only counts it after Refresh.
  measured.Refresh();
  EXPECT_EQ(measured.RecordCount(), measured_before + 1) << "the transaction sees its own statements";
  ship_db_.Rollback();
  // Without Refresh, both tables would still report the counts they read inside the rolled-back
  // transaction.
  samples.Refresh();
  measured.Refresh();
  EXPECT_EQ(samples.RecordCount(), samples_before);
  EXPECT_EQ(measured.RecordCount(), measured_before);

  ship_db_.StartTransaction();
  Exec("INSERT INTO Lubricant (ProductName) VALUES ('MARINOLUX 570')");
  ship_db_.Commit(true);
  // Closing and reopening means the count comes from the file itself; the fixture's three oils
  // plus this one give 4.
  ship_db_.Close();
  ship_db_.Open();
  qvx::TQVXTable oils;
  OpenShipTable(oils, "Lubricant");
  EXPECT_EQ(oils.RecordCount(), 4) << "committed with flush: in the file after reopening";
}

TEST_F(DatabaseCallsTest, TablesOpenInNaturalOrderAndFollowTheirDataSource) {
  qvx::TQVXTable engines;
  engines.SetDatabaseName("ShipData");
  engines.SetTableName("ShipEngine");
  data::TDataSource source;
  int data_changes = 0;
  // Counts every data-change notification, so the checks below see which dataset calls notify the
  // data source.
  source.SetOnDataChange([&](data::TDataSource&, data::TField*) { ++data_changes; });
  source.SetDataSet(&engines);
  engines.Open();
  EXPECT_EQ(data_changes, 1) << "open";
  EXPECT_EQ(engines.RecordCount(), 3);
  // Natural order is insertion order (ME PORT, AUX ENGINE 1, ME STBD), unlike the alphabetical
  // ORDER BY 1 lists.
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "ME PORT") << "the first record is current";
  engines.Next();
  EXPECT_EQ(data_changes, 2) << "move";
  // A bookmark to the second record, AUX ENGINE 1, so the test can return to it after moving and
  // posting elsewhere.
  const data::TBookmark second = engines.GetBookmark();
  engines.Next();
  engines.Edit();
  // Edits the third record, ME STBD; after the delete, the new type shows that the post was
  // stored.
  engines.FieldByName("EngineType").SetAsString("6S60ME-C");
  engines.Post();
  // The count was 2 after the first move, so more than 3 means the second move plus the edit and
  // post notified at least twice.
  EXPECT_EQ(data_changes > 3, true) << "post";
  const int before_delete = data_changes;
  engines.GotoBookmark(second);
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "AUX ENGINE 1");
  engines.Delete();
  EXPECT_GT(data_changes, before_delete) << "delete";
  EXPECT_EQ(engines.FieldByName("EngineDesignation").AsString(), "ME STBD") << "the next record is current";
  EXPECT_EQ(engines.FieldByName("EngineType").AsString(), "6S60ME-C");
  EXPECT_EQ(engines.RecordCount(), 2);
  EXPECT_EQ(engines.FieldValues("EngineDesignation").AsString(), "ME STBD");

  qvx::TQVXTable missing;
  missing.SetDatabaseName("ShipData");
  missing.SetTableName("Liner");
  // "Liner" is not one of the fleet's tables, so Open raises.
  EXPECT_THROW(missing.Open(), std::exception);
  // engines is still open, and the table name can only change on a closed table.
  EXPECT_THROW(engines.SetTableName("Lubricant"), std::exception) << "the table must be closed";
}

TEST_F(DatabaseCallsTest, FieldValuesConvertTextStoreNumbersAndDatesAndRefuseBadText) {
  qvx::TQVXTable samples;
  OpenShipTable(samples, "SampleData");
  samples.Insert();
  // A lower-case field name still finds EngineID, because field lookup ignores letter case.
  samples.FieldByName("engineid").SetAsString("3");
  // Adding 0.75 gives the date a time of 18:00; the AsString check below shows that only the date
  // is kept.
  samples.FieldByName("DateSampled").SetAsDateTime(rtl::EncodeDate(2009, 6, 1) + 0.75);
  samples.FieldByName("DateLanded").SetAsDateTime(rtl::EncodeDate(2009, 6, 9));
  samples.FieldByName("EngineRunningHours").SetAsString("9450.5");
  EXPECT_THROW(samples.FieldByName("ActualSpeed").SetAsString("ninety"), std::exception)
      << "a text that does not convert raises at the assignment";
  // The refused assignment above does not end the insert, so later fields can still be set and
  // posted.
  samples.FieldByName("ActualOutput").SetAsString("8800");
  samples.FieldByName("Port").SetAsString("LE HAVRE");
  // Clear turns the value just set into null, which AsString reads as empty and IsNull reports.
  samples.FieldByName("Port").Clear();
  samples.Post();
  EXPECT_EQ(samples.GetLastAutoincValue("SampleID"), 6);
  EXPECT_EQ(samples.FieldByName("DateSampled").AsString(), "6/1/2009") << "the date alone";
  EXPECT_EQ(samples.FieldByName("DateLanded").AsString(), "6/9/2009");
  EXPECT_EQ(samples.FieldByName("EngineRunningHours").AsString(), "9450.5");
  EXPECT_EQ(samples.FieldByName("Port").AsString(), "");
  EXPECT_TRUE(samples.FieldByName("Port").IsNull());
  // The refused text assigned nothing, so ActualSpeed is still null.
  EXPECT_EQ(samples.FieldByName("ActualSpeed").AsString(), "");
  EXPECT_THROW(samples.FieldByName("Liner"), data::EDatabaseError);

  // A unique-index violation raises at Post and leaves the table inserting.
  samples.Insert();
  samples.FieldByName("EngineID").SetAsString("3");
  samples.FieldByName("DateSampled").SetAsDateTime(rtl::EncodeDate(2009, 6, 2));
  // Repeats the running hours of the row just posted, and that column has a unique index in
  // SampleData.
  samples.FieldByName("EngineRunningHours").SetAsString("9450.5");
  EXPECT_THROW(samples.Post(), std::exception);
  EXPECT_EQ(samples.State(), data::dsInsert);
  // Cancel discards the failed insert; without it the table would stay in insert state.
  samples.Cancel();

  qvx::TQVXTable empty;
  // The fixture inserts nothing into ShipDetails, so the table opens with no records.
  OpenShipTable(empty, "ShipDetails");
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_EQ(empty.FieldByName("ShipName").AsString(), "") << "empty on an empty data set";
}

TEST_F(DatabaseCallsTest, CopyTableCopiesStructureIndexesAndRowsAndRefusesItself) {
  const std::string backup_file = (std::filesystem::path(folder_.Path()) / "Backup.qvx").string();
  qvx::TQVXDatabase backup_db;
  backup_db.SetDatabaseName("Backup");
  backup_db.SetDatabaseFileName(backup_file);
  // Creates an empty backup file that CopyTable can write the table into.
  backup_db.CreateDatabase();

  qvx::TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  // The table is closed when the copy starts; CopyTable leaves it closed again, as the check below
  // confirms.
  samples.CopyTable("SampleData", backup_file, "");
  EXPECT_FALSE(samples.Active()) << "the closed table is closed again";
  EXPECT_EQ(
      MessageOf([&] { samples.CopyTable("SampleData", ShipDataPath().string(), ""); }),
      "Cannot copy table '" + ShipDataPath().string() + ".SampleData' into it self - Native error: 30447");

  backup_db.Open();
  qvx::TQVXTable copied;
  copied.SetDatabaseName("Backup");
  copied.SetTableName("SampleData");
  copied.Open();
  // The five fixture samples came along.
  EXPECT_EQ(copied.RecordCount(), 5);
  copied.UpdateIndexDefs();
  EXPECT_EQ(copied.IndexDefs().Count(), 3);
  copied.Insert();
  copied.FieldByName("EngineID").SetAsString("1");
  copied.FieldByName("EngineRunningHours").SetAsString("12500");
  // 12500 hours repeats sample 1, so the copied unique index rejects the row.
  EXPECT_THROW(copied.Post(), std::exception) << "the unique running hours came along";
  copied.Cancel();
}

}  // namespace
}  // namespace app::contract

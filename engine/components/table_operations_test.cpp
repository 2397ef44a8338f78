// The table operations on the vessel database: the backup road (a new file, then each table
// copied in the application's order), copies onto existing tables and onto themselves, a copy
// stopped in the wait dialog, the schema operations with their refusals, import and restructure.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "platform/data/testing/row_vector_data_set.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Runs the call and returns the native error code of the EQVXException it throws, or 0 when it
// returns normally, so the tests can compare refusals with EXPECT_EQ and treat 0 as success. Any
// other exception type is not caught here and fails the test.
int32_t NativeErrorOfTableCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQVXException& error) {
    return error.NativeError();
  }
  return 0;
}

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty string, because
// the failed stream yields an empty range.
std::string FileBytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Covers autoinc, string, smallint, boolean, currency, date, datetime, largeint, BLOB and memo
// columns, so the backup test checks that a copy carries each of these types. The static vector is
// built once and shared by every test.
const std::vector<ShipColumn>& LubricantColumns() {
  static const std::vector<ShipColumn> columns = {
      {"ProductID", data::ftAutoInc},  {"ProductName", data::ftString, 40}, {"BaseNumber", data::ftSmallint},
      {"Approved", data::ftBoolean},   {"PricePerLitre", data::ftCurrency}, {"ApprovedOn", data::ftDate},
      {"LastCheck", data::ftDateTime}, {"StockLitres", data::ftLargeint},   {"DataSheet", data::ftBlob},
      {"Notes", data::ftMemo},
  };
  return columns;
}

// The unique index ByEngineUnit over EngineID;UnitNo gives the Cylinder table a two-column key.
// Its Inspector and LinerWear columns are the ones the schema and restructure tests rename.
const std::vector<ShipColumn>& CylinderColumns() {
  static const std::vector<ShipColumn> columns = {
      {"EngineID", data::ftInteger}, {"UnitNo", data::ftInteger},       {"LinerWear", data::ftFloat},
      {"CheckedAt", data::ftTime},   {"Inspector", data::ftString, 30},
  };
  return columns;
}

// The order in which the first test copies the tables into the backup and then compares them. Each
// name must be a table that exists in ShipData once SetUp has run.
const std::vector<const char*>& BackupTableOrder() {
  static const std::vector<const char*> order = {"ShipDetails",  "ShipEngine", "SampleData",
                                                 "MeasuredData", "Lubricant",  "Cylinder"};
  return order;
}

class TableOperationsTest : public ShipDataTest {
 protected:
  // Invariant format settings stay in force while the fixture lives, so the date and number
  // strings in FillShipData, such as "3/7/2009" and "12345.5", do not depend on the machine's
  // locale.
  TableOperationsTest() : settings_(rtl::FormatSettings::Invariant()) {}

  // The base SetUp runs first because it provides ship_db_, folder_ and dialogs_. The three extra
  // tables must exist before FillShipData opens them by name.
  void SetUp() override {
    ShipDataTest::SetUp();
    CreateShipTable("ShipDetails", {{"ShipName", data::ftString, 40}, {"IMO", data::ftInteger}}, {});
    CreateShipTable("Lubricant", LubricantColumns(), {{"PK_Lubricant", "ProductID", {data::ixPrimary}}});
    CreateShipTable("Cylinder", CylinderColumns(), {{"ByEngineUnit", "EngineID;UnitNo", {data::ixUnique}}});
    FillShipData();
  }

  // The database name is set before the table name and Open. "Backup" only resolves after
  // ConnectBackup has opened that database.
  static void OpenShip(TQVXTable& table, const char* name, const char* database = "ShipData") {
    table.SetDatabaseName(database);
    table.SetTableName(name);
    table.Open();
  }

  // Fields left out of values keep whatever Insert gave them. When Post throws, the table stays in
  // insert state, which is why the callers that expect a throw call Cancel afterwards.
  static void AddRow(TQVXTable& table, const std::vector<std::pair<const char*, std::string>>& values) {
    table.Insert();
    for (const auto& [name, text] : values) table.FieldByName(name).SetAsString(text);
    table.Post();
  }

  // The rows are chosen to exercise the copy. One engine row is missing most columns, and the
  // second sample has no date or remarks. The memo holds a CRLF, the BLOB holds a zero byte, and
  // the largeint value does not fit in 32 bits.
  void FillShipData() {
    TQVXTable ship, engines, samples, measured, lubricants, cylinders;
    OpenShip(ship, "ShipDetails");
    AddRow(ship, {{"ShipName", "MV NORDIC STAR"}, {"IMO", "9321483"}});
    OpenShip(engines, "ShipEngine");
    AddRow(engines, {{"EngineDesignation", "MAIN ENGINE"}, {"NoOfCylinders", "6"}, {"MaxOutput", "12500.5"}});
    AddRow(engines, {{"EngineDesignation", "AUX ENGINE 1"}});
    OpenShip(samples, "SampleData");
    AddRow(samples, {{"EngineID", "1"},
                     {"Port", "ROTTERDAM"},
                     {"DateSampled", "3/7/2009"},
                     {"EngineRunningHours", "12345.5"},
                     {"Remarks", "Liner wear normal.\r\nRings free."}});
    AddRow(samples, {{"EngineID", "1"}, {"Port", "SINGAPORE"}, {"EngineRunningHours", "12800"}});
    OpenShip(measured, "MeasuredData");
    // Makes 2 × 3 = 6 rows with distinct (SampleID, UnitNo) pairs from 1-1 to 2-3. Unit 2 gets an
    // empty Iron text, and units 1 and 3 get 41 and 43. The pair 1-1 is the duplicate the backup
    // test tries to add later.
    for (int sample = 1; sample <= 2; ++sample) {
      for (int unit = 1; unit <= 3; ++unit) {
        AddRow(measured, {{"SampleID", std::to_string(sample)},
                          {"UnitNo", std::to_string(unit)},
                          {"Iron", unit == 2 ? "" : std::to_string(40 + unit)},
                          {"Bn", "38.5"}});
      }
    }
    // The fields are set one at a time rather than through AddRow, because Approved and
    // StockLitres need the typed setters SetAsBoolean and SetAsLargeInt.
    OpenShip(lubricants, "Lubricant");
    lubricants.Insert();
    lubricants.FieldByName("ProductName").SetAsString("CYLINDER OIL 70");
    lubricants.FieldByName("BaseNumber").SetAsString("70");
    lubricants.FieldByName("Approved").SetAsBoolean(true);
    lubricants.FieldByName("PricePerLitre").SetAsString("1.2345");
    lubricants.FieldByName("ApprovedOn").SetAsString("1/15/2008");
    lubricants.FieldByName("LastCheck").SetAsString("2/1/2009 13:45:10");
    // 5 << 33 is 5 × 8589934592 = 42949672960, which lies beyond the 32-bit range, so a copy that
    // truncated the value would fail the later comparison.
    lubricants.FieldByName("StockLitres").SetAsLargeInt(int64_t{5} << 33);
    // The length 6 keeps the embedded zero byte and the two bytes after it. A plain C string would
    // end at the zero.
    lubricants.FieldByName("DataSheet").SetAsString(std::string("PDF\0\x01\x02", 6));
    lubricants.FieldByName("Notes").SetAsString("Approved by the maker.");
    lubricants.Post();
    AddRow(lubricants, {{"ProductName", "SYSTEM OIL"}});
    OpenShip(cylinders, "Cylinder");
    AddRow(cylinders, {{"EngineID", "1"}, {"UnitNo", "1"}, {"LinerWear", "0.25"}, {"CheckedAt", "10:30:00"}});
    AddRow(cylinders, {{"EngineID", "1"}, {"UnitNo", "2"}});
  }

  std::string BackupPath() const { return folder_.File("Backup.qvx"); }

  // The application's backup: a new database file, then every table under its own name.
  void CreateBackupDatabase() {
    // A separate database object named "BackupCreate" only creates the file and is destroyed when
    // the function returns. ConnectBackup later opens the same file under the name "Backup".
    TQVXDatabase backup;
    backup.SetDatabaseName("BackupCreate");
    backup.SetDatabaseFileName(BackupPath());
    backup.CreateDatabase();
  }

  // Assigning backup_db_ destroys any earlier backup database object. This lets the stopped-copy
  // test close the file and open it anew in the second pass of its loop.
  void ConnectBackup() {
    backup_db_ = std::make_unique<TQVXDatabase>();
    backup_db_->SetDatabaseName("Backup");
    backup_db_->SetDatabaseFileName(BackupPath());
    backup_db_->Open();
  }

  // Copies the table into the backup under its own name, the wait dialog stopping the copy at
  // its event cancel_at: the copy reports the stop and asks the caller not to go on.
  void CopyStoppedByTheUser(TQVXTable& table, int cancel_at) {
    // The long form of CopyTable reports failure through its return value, the log and go_on, not
    // through an exception. The log text must match exactly, including its CRLF ending.
    dialogs_.CancelWaitAt(cancel_at);
    std::string log;
    bool go_on = true;
    EXPECT_FALSE(
        table.CopyTable(table.TableName(), log, go_on, BackupPath(), "", false, false, true, 0, 100));
    EXPECT_EQ(log, "Terminated by User.\r\n");
    EXPECT_FALSE(go_on);
  }

  // Both field count and record count must match first. The ASSERTs return from this helper only.
  // The copy's fields are looked up by name, so their order in the copy does not matter. Both
  // tables are walked in their current order, which is why callers set the same index name on
  // both. Null flags and text are compared field by field.
  static void ExpectSameRows(TQVXTable& live, TQVXTable& copy) {
    ASSERT_EQ(live.FieldCount(), copy.FieldCount()) << live.TableName();
    ASSERT_EQ(live.RecordCount(), copy.RecordCount()) << live.TableName();
    live.First();
    copy.First();
    while (!live.Eof()) {
      for (int32_t i = 0; i < live.FieldCount(); ++i) {
        const data::TField& a = live.Fields()[i];
        const data::TField& b = copy.FieldByName(a.FieldName());
        EXPECT_EQ(a.IsNull(), b.IsNull()) << live.TableName() << "." << a.FieldName();
        EXPECT_EQ(a.AsString(), b.AsString()) << live.TableName() << "." << a.FieldName();
      }
      live.Next();
      copy.Next();
    }
  }

  // Declared first, so it is constructed before backup_db_ and destroyed after it.
  rtl::ScopedFormatSettings settings_;
  // Holds the opened backup database, so the name "Backup" stays usable by OpenShip until the
  // fixture ends or ConnectBackup replaces it.
  std::unique_ptr<TQVXDatabase> backup_db_;
};

// Each table is copied with the short form while it stays open; Active is checked after each copy.
// The backup is then read back table by table. Beyond the rows, the test checks that the copy
// keeps the BySampleUnit index, the autoinc counter and the exact BLOB and largeint values.
TEST_F(TableOperationsTest, BackupCopiesEveryTableRowIndexAndCounter) {
  CreateBackupDatabase();
  for (const char* name : BackupTableOrder()) {
    TQVXTable table;
    OpenShip(table, name);
    table.CopyTable(name, BackupPath(), "");
    EXPECT_TRUE(table.Active());
  }
  ConnectBackup();
  for (const char* name : BackupTableOrder()) {
    TQVXTable live, copy;
    OpenShip(live, name);
    OpenShip(copy, name, "Backup");
    ExpectSameRows(live, copy);
  }
  TQVXTable measured, engines, lubricants;
  OpenShip(measured, "MeasuredData", "Backup");
  EXPECT_TRUE(measured.IndexDefs().IndexOf("BySampleUnit") >= 0);
  // (1, 1) is already among the six copied MeasuredData rows, so the unique index in the copy must
  // refuse it.
  EXPECT_THROW(AddRow(measured, {{"SampleID", "1"}, {"UnitNo", "1"}}), std::exception);
  measured.Cancel();
  OpenShip(engines, "ShipEngine", "Backup");
  AddRow(engines, {{"EngineDesignation", "AUX ENGINE 2"}});
  // Two engine rows were copied, so the new row gets 3 only if the copy carried the counter along.
  EXPECT_EQ(engines.GetLastAutoincValue("EngineID"), 3);
  OpenShip(lubricants, "Lubricant", "Backup");
  lubricants.First();
  EXPECT_EQ(lubricants.FieldByName("DataSheet").AsString(), std::string("PDF\0\x01\x02", 6));
  EXPECT_EQ(lubricants.FieldByName("StockLitres").AsLargeInt(), int64_t{5} << 33);
}

// Enough rows for trees of more than one level, with BLOB and memo values, nulls in every
// nullable column, an autoinc key and indexes of every kind (primary, unique over two columns,
// descending, case-insensitive): the copy reads back the same row by row and in every index key
// by key, and its counters and unique keys work on.
TEST_F(TableOperationsTest, ABackupReadsBackRowByRowAndKeyByKeyInEveryIndex) {
  CreateShipTable("OilAnalysis",
                  {{"AnalysisID", data::ftAutoInc},
                   {"OilName", data::ftString, 40},
                   {"UnitNo", data::ftInteger},
                   {"Viscosity", data::ftFloat},
                   {"Report", data::ftBlob},
                   {"Remarks", data::ftMemo}},
                  {{"PK_OilAnalysis", "AnalysisID", {data::ixPrimary}},
                   {"ByOilUnit", "OilName;UnitNo", {data::ixUnique}},
                   {"ByViscosity", "Viscosity", {data::ixDescending}},
                   {"ByOilName", "OilName", {data::ixCaseInsensitive}}});
  // 1500 rows minus the one deleted below leaves 1499 rows, the count the copy must show in every
  // index.
  constexpr int kRows = 1500;
  {
    TQVXTable analyses;
    OpenShip(analyses, "OilAnalysis");
    for (int row = 0; row < kRows; ++row) {
      analyses.Insert();
      // Every eleventh row (0, 11, 22 and so on) has no OilName. Rows alternate between lower and
      // upper case with the suffix row % 97. Row 1 gives "korvex cl 1" and row 98 gives "KORVEX CL
      // 1", which are equal keys in the case-insensitive index.
      if (row % 11 != 0)
        analyses.FieldByName("OilName").SetAsString((row % 2 ? "korvex cl " : "KORVEX CL ") +
                                                    std::to_string(row % 97));
      analyses.FieldByName("UnitNo").SetAsInteger(row);
      // Every seventh row has no Viscosity. Otherwise the value is 100 + ((row × 37) % 211) / 4.0;
      // row 1 gives 100 + 37 / 4.0 = 109.25. With only 211 residues the values repeat, so the
      // descending index holds equal keys.
      if (row % 7 != 0) analyses.FieldByName("Viscosity").SetAsFloat(100.0 + (row * 37) % 211 / 4.0);
      // Every fifth row gets a BLOB. Multiples of 15 get 9000 bytes and the rest get 20 bytes,
      // each filled with the byte row % 251. Row 15 gives 9000 bytes of value 15, and row 5 gives
      // 20 bytes of value 5.
      if (row % 5 == 0)
        analyses.FieldByName("Report").SetAsString(
            std::string(row % 3 == 0 ? 9000 : 20, static_cast<char>(row % 251)));
      if (row % 3 != 0)
        analyses.FieldByName("Remarks").SetAsString("Drain oil sample " + std::to_string(row));
      analyses.Post();
    }
    // A gap in the counter: the copy keeps the ids and goes on after the highest one.
    analyses.First();
    analyses.Delete();
  }
  CreateBackupDatabase();
  {
    TQVXTable analyses;
    OpenShip(analyses, "OilAnalysis");
    analyses.CopyTable("OilAnalysis", BackupPath(), "");
  }
  ConnectBackup();
  // The empty name walks the default order; each named index is then walked key by key in both
  // tables.
  for (const char* index : {"", "PK_OilAnalysis", "ByOilUnit", "ByViscosity", "ByOilName"}) {
    SCOPED_TRACE(index);
    TQVXTable live, copy;
    live.SetIndexName(index);
    copy.SetIndexName(index);
    OpenShip(live, "OilAnalysis");
    OpenShip(copy, "OilAnalysis", "Backup");
    ASSERT_EQ(copy.RecordCount(), kRows - 1);
    ExpectSameRows(live, copy);
  }
  TQVXTable copy;
  OpenShip(copy, "OilAnalysis", "Backup");
  // Row 2 holds "KORVEX CL 2" with UnitNo 2 (2 is even, so upper case, and 2 % 97 = 2). The unique
  // index ByOilUnit in the copy must therefore refuse this row.
  EXPECT_THROW(AddRow(copy, {{"OilName", "KORVEX CL 2"}, {"UnitNo", "2"}}), std::exception);
  copy.Cancel();
  // UnitNo -1 makes the pair new. The id kRows + 1 = 1501 comes after every id handed out in the
  // live table, even though one row was deleted.
  AddRow(copy, {{"OilName", "KORVEX CL 2"}, {"UnitNo", "-1"}});
  EXPECT_EQ(copy.GetLastAutoincValue("AnalysisID"), kRows + 1);
}

// A restructure that adds a unique index over values that repeat fails at the repeated row, as
// a copy row by row does, and leaves the table as it was; over distinct values the index is
// built and refuses a repeated key afterwards.
TEST_F(TableOperationsTest, ARestructureAddingAUniqueIndexChecksTheRowsAgainstIt) {
  // Silent mode keeps dialogs out of the restructure. Both sample rows have EngineID 1, so a
  // unique ByEngine index must fail. A false return and an exception naming the duplicate are both
  // accepted.
  ship_db_->SetSilentMode(true);
  TQVXTable samples;
  samples.SetDatabaseName("ShipData");
  samples.SetTableName("SampleData");
  samples.InitFieldDefs();
  TQVXAdvIndexDef& by_engine = samples.AdvIndexDefs().AddIndexDef();
  by_engine.Name = "ByEngine";
  by_engine.Fields = "EngineID";
  by_engine.Options = {data::ixUnique};
  std::string log;
  bool restructured = true;
  try {
    restructured = samples.RestructureTable(log);
  } catch (const std::exception& error) {
    restructured = false;
    EXPECT_NE(std::string(error.what()).find("Duplicate found"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(restructured);
  samples.Open();
  EXPECT_EQ(samples.RecordCount(), 2);
  EXPECT_LT(samples.IndexDefs().IndexOf("ByEngine"), 0);
  samples.Close();

  // The definitions are reloaded from the table. The test relies on the refused ByEngine
  // definition being dropped here, or the second restructure would fail again.
  samples.InitFieldDefs();
  TQVXAdvIndexDef& by_port = samples.AdvIndexDefs().AddIndexDef();
  by_port.Name = "ByPort";
  by_port.Fields = "Port";
  by_port.Options = {data::ixUnique};
  log.clear();
  EXPECT_TRUE(samples.RestructureTable(log)) << log;
  samples.SetIndexName("ByPort");
  samples.Open();
  std::vector<std::string> ports;
  for (samples.First(); !samples.Eof(); samples.Next())
    ports.push_back(samples.FieldByName("Port").AsString());
  // The rows come back in ByPort order, which shows the index was built over the existing rows.
  EXPECT_EQ(ports, (std::vector<std::string>{"ROTTERDAM", "SINGAPORE"}));
  EXPECT_THROW(AddRow(samples, {{"EngineID", "2"}, {"Port", "SINGAPORE"}, {"EngineRunningHours", "1"}}),
               std::exception);
  samples.Cancel();
}

TEST_F(TableOperationsTest, TheLiveFileUnderAnotherSpellingIsNoBackup) {
  // This path names the live file with an extra "./". The database is closed before the read so
  // the bytes compared at the end are a settled state of the file.
  const std::string other_spelling = folder_.File("./ShipData.qvx");
  ship_db_->Close();
  const std::string before = FileBytesOf(ShipDataPath());
  ship_db_->Open();
  TQVXDatabase backup;
  backup.SetDatabaseName("BackupCreate");
  backup.SetDatabaseFileName(other_spelling);
  // Creating a database over the live file is refused with 20092.
  EXPECT_EQ(NativeErrorOfTableCall([&] { backup.CreateDatabase(); }), 20092);
  TQVXTable engines;
  OpenShip(engines, "ShipEngine");
  EXPECT_EQ(NativeErrorOfTableCall([&] { engines.CopyTable("ShipEngine", other_spelling, ""); }), 30447);
  std::string log;
  bool go_on = true;
  // In the long form, a lower-case table name over the live file is refused too. The refusal is
  // logged and the call returns false.
  EXPECT_FALSE(engines.CopyTable("shipengine", log, go_on, other_spelling, "", true, true, true, 0, 100));
  EXPECT_EQ(log, "Cannot copy table '" + other_spelling + ".shipengine' into it self\r\n");
  // An empty database path is refused with the same code as the live file's other spelling.
  EXPECT_EQ(NativeErrorOfTableCall([&] { engines.CopyTable("ShipEngine", "", ""); }), 30447);
  EXPECT_EQ(engines.RecordCount(), 2);
  engines.Close();
  ship_db_->Close();
  EXPECT_EQ(FileBytesOf(ShipDataPath()), before);
}

// The first two copies succeed into the backup and into "MEMORY". Repeating them, now that the
// table exists, fails with 30448 and 10515 respectively.
TEST_F(TableOperationsTest, CopyOntoAnExistingTableAndOverwrite) {
  CreateBackupDatabase();
  TQVXTable engines;
  OpenShip(engines, "ShipEngine");
  engines.CopyTable("ShipEngine", BackupPath(), "");
  engines.CopyTable("ShipEngine", "MEMORY", "");
  EXPECT_EQ(NativeErrorOfTableCall([&] { engines.CopyTable("ShipEngine", BackupPath(), ""); }), 30448);
  EXPECT_EQ(NativeErrorOfTableCall([&] { engines.CopyTable("ShipEngine", "MEMORY", ""); }), 10515);
  std::string log;
  bool go_on = true;
  // With these two flags the existing table is not replaced: the call logs the clash and returns
  // false.
  EXPECT_FALSE(engines.CopyTable("ShipEngine", log, go_on, BackupPath(), "", true, false, true, 0, 100));
  EXPECT_EQ(log, "Table '" + BackupPath() + ".ShipEngine' already exists\r\n");
  // Overwrite replaces the table: a row added to the live table arrives, no row is doubled.
  AddRow(engines, {{"EngineDesignation", "AUX ENGINE 2"}});
  log.clear();
  // With the flags turned the other way the copy replaces the table: the call returns true and
  // leaves the log empty, and the record count of 3 shows nothing was doubled.
  EXPECT_TRUE(engines.CopyTable("ShipEngine", log, go_on, BackupPath(), "", false, true, true, 0, 100));
  EXPECT_EQ(log, "");
  ConnectBackup();
  TQVXTable copy;
  OpenShip(copy, "ShipEngine", "Backup");
  EXPECT_EQ(copy.RecordCount(), 3);
}

TEST_F(TableOperationsTest, AnAbortInTheWaitDialogStopsTheCopy) {
  CreateBackupDatabase();
  TQVXTable measured;
  OpenShip(measured, "MeasuredData");
  // 0 stops the copy at the dialog's first event. The wait dialog is still opened first and closed
  // last, as the two prompts show.
  CopyStoppedByTheUser(measured, 0);
  ASSERT_GE(dialogs_.Prompts().size(), 2u);
  EXPECT_EQ(dialogs_.Prompts().front(), "wait:Copy Table...");
  EXPECT_EQ(dialogs_.Prompts().back(), "wait closed");
  // The short form does not pass a stopped copy off as a backup.
  EXPECT_EQ(NativeErrorOfTableCall([&] { measured.CopyTable("MeasuredCopy", BackupPath(), ""); }), 20199);
  // With SilentMode no dialog shows, and nothing stops the copy.
  ship_db_->SetSilentMode(true);
  // Records how many prompts there were before the silent copy, so the check after it shows the
  // copy added none.
  const size_t prompts = dialogs_.Prompts().size();
  measured.CopyTable("MeasuredQuiet", BackupPath(), "");
  EXPECT_EQ(dialogs_.Prompts().size(), prompts);

  // The rows the stopped copy made stay, each with its key.
  ConnectBackup();
  // The stopped copy's rows are walked through its unique index. The walk must agree with
  // RecordCount, and an existing key must be refused.
  TQVXTable partial;
  partial.SetIndexName("BySampleUnit");
  OpenShip(partial, "MeasuredData", "Backup");
  int64_t walked = 0;
  for (partial.First(); !partial.Eof(); partial.Next()) ++walked;
  EXPECT_GE(walked, 1);
  EXPECT_EQ(walked, partial.RecordCount());
  partial.First();
  const std::string sample = partial.FieldByName("SampleID").AsString();
  const std::string unit = partial.FieldByName("UnitNo").AsString();
  EXPECT_THROW(AddRow(partial, {{"SampleID", sample}, {"UnitNo", unit}}), std::exception);
  partial.Cancel();
}

// A copy stopped halfway keeps the rows it made with the counters of the last one: the count,
// and the auto-increment key, which goes on after the highest id copied, also once the file is
// opened anew.
TEST_F(TableOperationsTest, ACopyStoppedHalfwaySavesTheCountersOfItsLastRow) {
  CreateShipTable("Analyses",
                  {{"AnalysisID", data::ftAutoInc}, {"UnitNo", data::ftInteger}, {"Remarks", data::ftMemo}},
                  {{"PK_Analyses", "AnalysisID", {data::ixPrimary}}});
  // The loop adds one extra row with a memo every fourth row, giving 300 + 75 = 375 rows. A stop
  // at event 40 must leave fewer than kRows.
  constexpr int kRows = 300;
  {
    TQVXTable analyses;
    OpenShip(analyses, "Analyses");
    for (int row = 1; row <= kRows; ++row) {
      AddRow(analyses, {{"UnitNo", std::to_string(row)}});
      if (row % 4 == 0) AddRow(analyses, {{"UnitNo", "0"}, {"Remarks", "Rings free " + std::to_string(row)}});
    }
  }
  CreateBackupDatabase();
  {
    TQVXTable analyses;
    OpenShip(analyses, "Analyses");
    CopyStoppedByTheUser(analyses, 40);
  }
  // Pass 0 adds a row and closes both the table and the backup file. Pass 1 opens the file anew.
  // Its walk now includes that row, so the stored counter must equal the highest id found.
  for (int reopened = 0; reopened < 2; ++reopened) {
    SCOPED_TRACE(reopened);
    ConnectBackup();
    TQVXTable copy;
    OpenShip(copy, "Analyses", "Backup");
    int64_t walked = 0;
    int64_t highest = 0;
    for (copy.First(); !copy.Eof(); copy.Next()) {
      ++walked;
      highest = std::max<int64_t>(highest, copy.FieldByName("AnalysisID").AsInteger());
    }
    ASSERT_GT(walked, 1);
    ASSERT_LT(walked, kRows);
    EXPECT_EQ(copy.RecordCount(), walked);
    if (reopened == 0) {
      AddRow(copy, {{"UnitNo", "-1"}});
      EXPECT_EQ(copy.GetLastAutoincValue("AnalysisID"), highest + 1);
      copy.Close();
      backup_db_->Close();
    } else {
      // The row added before shows, with its key after the copied ones.
      EXPECT_EQ(copy.GetLastAutoincValue("AnalysisID"), highest);
      AddRow(copy, {{"UnitNo", "-2"}});
      EXPECT_EQ(copy.GetLastAutoincValue("AnalysisID"), highest + 1);
    }
  }
}

TEST_F(TableOperationsTest, TheWaitDialogLetsEventsRunAtMostEveryFiftyMilliseconds) {
  CreateBackupDatabase();
  // The clock stands still: the whole copy falls into one event interval.
  rtl::FakeClock still_clock(5000);
  dialogs_.UseWaitForm(still_clock);
  TQVXTable measured;
  OpenShip(measured, "MeasuredData");
  std::string log;
  bool go_on = true;
  // Silent mode is off in this test. The copy runs to the end through the wait form bound to the
  // frozen clock.
  ASSERT_TRUE(measured.CopyTable("MeasuredEvents", log, go_on, BackupPath(), "", false, false, true, 0, 100))
      << log;
  ConnectBackup();
  TQVXTable copied;
  OpenShip(copied, "MeasuredEvents", "Backup");
  // Below 100 rows every row reports progress, yet the messages ran once.
  ASSERT_GT(copied.RecordCount(), 1);
  EXPECT_EQ(dialogs_.ProcessEventsCount(), 1);
}

TEST_F(TableOperationsTest, ARestructureFailingAtOneRowLeavesTheTableAsItWas) {
  {
    TQVXTable inspection;
    inspection.SetDatabaseName("ShipData");
    inspection.SetTableName("LinerInspection");
    inspection.FieldDefs().Add("UnitNo", data::ftInteger);
    inspection.FieldDefs().Add("Reading", data::ftString, 10);
    inspection.CreateTable();
    inspection.Open();
    for (const char* reading : {"12", "15", "worn", "18"}) {
      inspection.Append();
      inspection.FieldByName("UnitNo").SetAsInteger(inspection.RecordCount() + 1);
      inspection.FieldByName("Reading").SetAsString(reading);
      inspection.Post();
    }
  }
  // The table names taken before the restructure must come back unchanged, so a failed restructure
  // leaves no extra table in the database.
  std::vector<std::string> names_before;
  ship_db_->GetTableNames(names_before);
  ship_db_->SetSilentMode(true);

  // The third row's reading is no number: the copy into the new structure fails there.
  TQVXTable inspection;
  inspection.SetDatabaseName("ShipData");
  inspection.SetTableName("LinerInspection");
  inspection.InitFieldDefs();
  // Find returns the definition to edit in place. Turning Reading into an integer makes the row
  // holding "worn" fail to convert.
  inspection.AdvFieldDefs().Find("Reading")->FieldType = qftInteger;
  std::string log;
  bool restructured = true;
  try {
    restructured = inspection.RestructureTable(log);
  } catch (const std::exception&) {
    restructured = false;
  }
  EXPECT_FALSE(restructured);

  EXPECT_EQ(inspection.TableName(), "LinerInspection");
  std::vector<std::string> names_after;
  ship_db_->GetTableNames(names_after);
  EXPECT_EQ(names_after, names_before);
  inspection.Open();
  // The field is still a string and the four readings keep their order, which shows nothing of the
  // new structure was put in place.
  EXPECT_EQ(inspection.FieldByName("Reading").DataType(), data::ftString);
  ASSERT_EQ(inspection.RecordCount(), 4);
  std::vector<std::string> readings;
  for (inspection.First(); !inspection.Eof(); inspection.Next())
    readings.push_back(inspection.FieldByName("Reading").AsString());
  EXPECT_EQ(readings, (std::vector<std::string>{"12", "15", "worn", "18"}));
}

// A restructure is refused as a rename of the table would be: in a transaction, and while another
// data set has the table open; neither leaves a table of its own behind.
TEST_F(TableOperationsTest, ARestructureIsRefusedAsARenameWouldBeAndLeavesNoTableBehind) {
  std::vector<std::string> names_before;
  ship_db_->GetTableNames(names_before);
  ship_db_->SetSilentMode(true);
  TQVXTable cylinders;
  cylinders.SetDatabaseName("ShipData");
  cylinders.SetTableName("Cylinder");
  cylinders.InitFieldDefs();
  cylinders.AdvFieldDefs().Find("LinerWear")->Name = "Wear";
  std::string log;
  ship_db_->StartTransaction();
  // In a transaction the restructure fails with 20181, the same code a table rename gets.
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.RestructureTable(log); }), 20181);
  ship_db_->Rollback();
  {
    TQVXTable reader;
    reader.SetDatabaseName("ShipData");
    reader.SetTableName("Cylinder");
    reader.Open();
    // While reader holds the table open, the restructure and the rename must fail with the same
    // code.
    EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.RestructureTable(log); }),
              NativeErrorOfTableCall([&] { cylinders.RenameTable("Liners"); }));
  }
  EXPECT_EQ(log, "");
  std::vector<std::string> names_after;
  ship_db_->GetTableNames(names_after);
  EXPECT_EQ(names_after, names_before);
  // Once reader has closed, the same restructure succeeds.
  EXPECT_TRUE(cylinders.RestructureTable(log)) << log;
}

TEST_F(TableOperationsTest, SchemaOperationsAndTheirRefusals) {
  TQVXTable cylinders;
  cylinders.SetDatabaseName("ShipData");
  cylinders.SetTableName("Cylinder");
  // Inside the transaction, CreateTable, DeleteTable, RenameTable and AddIndex are each refused
  // with their own code, while EmptyTable goes through. The later count of two rows shows the rows
  // survive it.
  ship_db_->StartTransaction();
  TQVXTable newer;
  newer.SetDatabaseName("ShipData");
  newer.SetTableName("Inspection");
  newer.FieldDefs().Add("UnitNo", data::ftInteger);
  EXPECT_EQ(NativeErrorOfTableCall([&] { newer.CreateTable(); }), 20182);
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.DeleteTable(); }), 20183);
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.RenameTable("Liners"); }), 20181);
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.AddIndex("ByWear", "LinerWear", {}); }), 20175);
  cylinders.EmptyTable();
  ship_db_->Rollback();

  // AddIndex checks an empty name first (20046), then empty fields (20047), then an unknown field
  // (20050).
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.AddIndex("", "LinerWear", {}); }), 20046);
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.AddIndex("ByWear", "", {}); }), 20047);
  EXPECT_EQ(NativeErrorOfTableCall([&] { cylinders.AddIndex("ByWear", "Wear", {}); }), 20050);
  // The fourth argument makes LinerWear a descending field. UpdateIndexDefs rereads the index
  // definitions, which AddIndex and DeleteIndex mark as not updated.
  cylinders.AddIndex("ByWear", "LinerWear", {}, "LinerWear");
  cylinders.UpdateIndexDefs();
  ASSERT_GE(cylinders.IndexDefs().IndexOf("ByWear"), 0);
  cylinders.DeleteIndex("ByWear");
  cylinders.UpdateIndexDefs();
  EXPECT_EQ(cylinders.IndexDefs().IndexOf("ByWear"), -1);

  // RenameField is called on a closed table. It opens and closes the table itself, so the test
  // opens it again to check the new name.
  cylinders.RenameField("Inspector", "InspectedBy");
  cylinders.Open();
  EXPECT_NE(cylinders.FindField("InspectedBy"), nullptr);
  cylinders.Close();
  cylinders.RenameTable("Liners");
  EXPECT_EQ(cylinders.TableName(), "Liners");
  cylinders.Open();
  EXPECT_EQ(cylinders.RecordCount(), 2);
  cylinders.Close();
  cylinders.EmptyTable();
  cylinders.Open();
  EXPECT_EQ(cylinders.RecordCount(), 0);
  cylinders.DeleteTable();
  EXPECT_FALSE(cylinders.Exists());
}

TEST_F(TableOperationsTest, CreateTableChecksTheFieldDefinitions) {
  struct Case {
    const char* name;
    TQVXFieldType type;
    int32_t size;
    uint8_t algorithm, mode;
    int32_t native_error;
  };
  // An empty name, strings or var bytes of size 0, and a BLOB with compression mode 0 or 10 are
  // refused; mode 9 with algorithm 1 succeeds. The successful case must stay last, because a
  // created "Checked" table would stand in the way of any case after it.
  const Case cases[] = {
      {"", qftInteger, 0, 0, 0, 30499},       {"Port", qftString, 0, 0, 0, 30453},
      {"Sheet", qftVarBytes, 0, 0, 0, 30453}, {"Photo", qftBlob, 0, 1, 0, 20257},
      {"Photo", qftBlob, 0, 1, 10, 20257},    {"Photo", qftBlob, 0, 1, 9, 0},
  };
  for (const Case& c : cases) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName("Checked");
    TQVXAdvFieldDef& def = table.CurrentAdvFieldDefs().AddFieldDef();
    def.Name = c.name;
    def.FieldType = c.type;
    def.Size = c.size;
    def.BlobCompressionAlgorithm = c.algorithm;
    def.BlobCompressionMode = c.mode;
    EXPECT_EQ(NativeErrorOfTableCall([&] { table.CreateTable(); }), c.native_error) << c.name;
  }
  // Normalising: an integer column's size goes, an empty default is no default.
  TQVXTable table;
  table.SetDatabaseName("ShipData");
  table.SetTableName("Normalised");
  TQVXAdvFieldDef& count = table.CurrentAdvFieldDefs().AddFieldDef();
  count.Name = "Cylinders";
  count.FieldType = qftInteger;
  count.Size = 12;
  count.DefaultValue.SetAsString("6");
  count.MaxValue.SetAsString("14");
  table.CreateTable();
  EXPECT_EQ(table.CurrentAdvFieldDefs().GetItem(0).Size, 0);
  table.Open();
  table.Insert();
  EXPECT_EQ(table.FieldByName("Cylinders").AsInteger(), 6);
  table.FieldByName("Cylinders").SetAsInteger(15);
  EXPECT_THROW(table.Post(), std::exception);
  table.Cancel();
}

TEST_F(TableOperationsTest, ImportFromAnotherKindOfDataSetLogsItsExpressionIndex) {
  data::testing::TRowVectorDataSet lab;
  lab.AddColumn("SampleNo", data::ftInteger);
  lab.AddColumn("Lab", data::ftString, 20);
  lab.Open();
  for (int i = 1; i <= 3; ++i) {
    lab.Append();
    lab.FieldByName("SampleNo").SetAsInteger(i);
    lab.FieldByName("Lab").SetAsString(i == 2 ? "" : "SHORE LAB");
    lab.Post();
  }
  // The unnamed primary index is imported as idxPrimaryKey. The index without fields is logged and
  // skipped, and that skip makes ImportTable return false even though all three rows arrive.
  data::TIndexDefs source_indexes(nullptr);
  source_indexes.Add("", "SampleNo", {data::ixPrimary});
  source_indexes.Add("ByExpression", "", {});
  TQVXTable imported;
  imported.SetDatabaseName("ShipData");
  imported.SetTableName("LabImport");
  std::string log;
  EXPECT_FALSE(imported.ImportTable(lab, log, &source_indexes));
  EXPECT_EQ(log, "Cannot import index 'ByExpression'. Index type is not supported, index skipped");
  // The imported table is left closed. The last row in primary-key order has SampleNo 3.
  EXPECT_FALSE(imported.Active());
  imported.Open();
  EXPECT_EQ(imported.RecordCount(), 3);
  EXPECT_GE(imported.IndexDefs().IndexOf("idxPrimaryKey"), 0);
  imported.SetIndexName("idxPrimaryKey");
  imported.Last();
  EXPECT_EQ(imported.FieldByName("SampleNo").AsInteger(), 3);
}

TEST_F(TableOperationsTest, RestructureKeepsRenamedColumnsAndAStopLeavesTheTable) {
  TQVXTable cylinders;
  cylinders.SetDatabaseName("ShipData");
  cylinders.SetTableName("Cylinder");
  cylinders.InitFieldDefs();
  cylinders.AdvFieldDefs().Find("LinerWear")->Name = "Wear";
  TQVXAdvFieldDef& added = cylinders.AdvFieldDefs().AddFieldDef();
  added.Name = "Remark";
  added.FieldType = qftString;
  added.Size = 40;

  // Stopped in the progress event: name, structure and rows stay.
  cylinders.SetOnRestructureProgress([](data::TComponent&, int32_t, bool& more) { more = false; });
  std::string log;
  EXPECT_FALSE(cylinders.RestructureTable(log));
  EXPECT_EQ(log, "Terminated by User.\r\n");
  EXPECT_EQ(cylinders.TableName(), "Cylinder");
  cylinders.Open();
  EXPECT_NE(cylinders.FindField("LinerWear"), nullptr);
  EXPECT_EQ(cylinders.FindField("Remark"), nullptr);
  EXPECT_EQ(cylinders.RecordCount(), 2);
  std::vector<std::string> names;
  ship_db_->GetTableNames(names);
  EXPECT_EQ(names.size(), 6u);
  cylinders.Close();

  cylinders.SetOnRestructureProgress(nullptr);
  // The edits are made again on freshly loaded definitions. On success the table is left closed,
  // the renamed Wear column keeps the old value "0.25", and the new Remark column is null.
  cylinders.InitFieldDefs();
  cylinders.AdvFieldDefs().Find("LinerWear")->Name = "Wear";
  TQVXAdvFieldDef& again = cylinders.AdvFieldDefs().AddFieldDef();
  again.Name = "Remark";
  again.FieldType = qftString;
  again.Size = 40;
  log.clear();
  ship_db_->SetSilentMode(true);
  EXPECT_TRUE(cylinders.RestructureTable(log)) << log;
  EXPECT_FALSE(cylinders.Active());
  cylinders.Open();
  EXPECT_EQ(cylinders.FindField("LinerWear"), nullptr);
  cylinders.First();
  EXPECT_EQ(cylinders.FieldByName("Wear").AsString(), "0.25");
  EXPECT_TRUE(cylinders.FieldByName("Remark").IsNull());
  names.clear();
  ship_db_->GetTableNames(names);
  EXPECT_EQ(names.size(), 6u);
}

}  // namespace
}  // namespace qvx::testing

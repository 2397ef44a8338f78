// The table definitions kept across the closes of a database: a table is read with the
// definitions its file stores now, whether this process restructured it, dropped it and made a
// new one under its name, or another process changed it while the database was closed here.

#include "engine/disk/table_definitions_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/local/database_data_list.h"
#include "engine/storage/testing/forked_peer_test_support.h"

namespace qvx::testing {
namespace {

// Tests the cache of table definitions that the database list keeps, first on its own and then
// through a ship-data database that is closed and reopened. The unit test shows entries are keyed
// by exact stored bytes, unpacked size and compression, that an equal key replaces its entry, and
// that a size limit is kept. The fixture's helpers use a fresh TQVXTable for every read and write,
// so each one opens the table again. The tests check columns and rows after reopening,
// restructuring, dropping and recreating, a change made by a forked process, and an encrypted
// database.
TQVXStoredContent StoredOf(std::vector<uint8_t> bytes, int32_t file_size) {
  TQVXStoredContent stored;
  stored.Bytes = std::move(bytes);
  stored.FileSize = file_size;
  stored.Compression = caZlib;
  return stored;
}

// Only Stored is set, so in these tests Find can match on nothing but the stored content.
std::shared_ptr<TQVXKeptTableDefinitions> EntryOf(TQVXStoredContent stored) {
  auto entry = std::make_shared<TQVXKeptTableDefinitions>();
  entry->Stored = std::move(stored);
  return entry;
}

TEST(TableDefinitionsCacheTest, AnEntryIsFoundOnlyByExactlyItsStoredBytes) {
  constexpr size_t kKept = 8;
  TQVXTableDefinitionsCache cache;
  cache.Keep(EntryOf(StoredOf({1, 2, 3, 4}, 40)), kKept);
  EXPECT_NE(cache.Find(StoredOf({1, 2, 3, 4}, 40)), nullptr);
  // Each probe from here differs from the kept key in exactly one attribute: a byte, the length,
  // the unpacked size, or the compression.
  EXPECT_EQ(cache.Find(StoredOf({1, 2, 3, 5}, 40)), nullptr) << "one byte other";
  EXPECT_EQ(cache.Find(StoredOf({1, 2, 3}, 40)), nullptr) << "shorter";
  EXPECT_EQ(cache.Find(StoredOf({1, 2, 3, 4}, 41)), nullptr) << "another unpacked size";
  TQVXStoredContent plain = StoredOf({1, 2, 3, 4}, 40);
  plain.Compression = caNone;
  EXPECT_EQ(cache.Find(plain), nullptr) << "stored without compression";

  // The same bytes again replace their entry; past the limit the entry kept longest goes.
  cache.Keep(EntryOf(StoredOf({1, 2, 3, 4}, 40)), kKept);
  // Keeping the same key again leaves one entry, not two.
  EXPECT_EQ(cache.Count(), 1u);
  // Eight new keys on top of the first make nine distinct keys against a limit of eight. The first
  // key is dropped, and {9, 0} becomes the oldest one left.
  for (uint8_t i = 0; i < kKept; ++i) cache.Keep(EntryOf(StoredOf({9, i}, 2)), kKept);
  EXPECT_EQ(cache.Count(), kKept);
  EXPECT_EQ(cache.Find(StoredOf({1, 2, 3, 4}, 40)), nullptr);
  EXPECT_NE(cache.Find(StoredOf({9, 0}, 2)), nullptr);
}

class TableDefinitionsAcrossOpensTest : public ShipDataTest {
 protected:
  // Close and Open on the same database object; the cache lives in the globals' database list, so
  // it survives this.
  void ReopenDatabase() {
    ship_db_->Close();
    ship_db_->Open();
  }

  // The table's columns as an open of it shows them, and the rows' first column.
  std::vector<std::string> ColumnsOf(const std::string& name,
                                     std::vector<std::string>* first_column = nullptr) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    table.Open();
    std::vector<std::string> columns;
    for (const auto& field : table.Fields()) columns.push_back(field->FieldName());
    if (first_column != nullptr) {
      // Rows are read only when the caller asks for them, and only their first column as text.
      for (table.First(); !table.Eof(); table.Next()) first_column->push_back(table.Fields()[0].AsString());
    }
    return columns;
  }

  static void AddRow(const std::string& table_name, const std::string& field, const std::string& value) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(table_name);
    table.Open();
    table.Insert();
    table.FieldByName(field).SetAsString(value);
    table.Post();
  }

  static void AddColumn(const std::string& table_name, const std::string& column) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(table_name);
    // Loads the table's current definitions, so the new field is appended to the existing ones
    // rather than replacing them.
    table.InitFieldDefs();
    TQVXAdvFieldDef& added = table.AdvFieldDefs().AddFieldDef();
    added.Name = column;
    added.FieldType = qftString;
    added.Size = 40;
    std::string log;
    // A failed restructure throws with the engine's log text, so the test shows why it failed.
    if (!table.RestructureTable(log)) throw std::runtime_error("restructure failed: " + log);
  }

  static std::vector<std::string> NamesOf(const std::vector<ShipColumn>& columns) {
    std::vector<std::string> names;
    for (const ShipColumn& column : columns) names.emplace_back(column.name);
    return names;
  }

  TQVXTableDefinitionsCache& Cache() { return globals_->DatabaseList().DefinitionsCache(); }
};

TEST_F(TableDefinitionsAcrossOpensTest, AReopenedDatabaseReadsItsTablesAsBefore) {
  AddRow("MeasuredData", "SampleID", "7");
  ReopenDatabase();
  const std::vector<std::string> columns = ColumnsOf("MeasuredData");
  // Counted once the table has been opened after a reopen. Later reopens that only add rows must
  // leave this count unchanged.
  const size_t kept = Cache().Count();
  EXPECT_GE(kept, 1u);
  std::vector<std::string> expected_rows = {"7"};
  for (int reopen = 0; reopen < 3; ++reopen) {
    ReopenDatabase();
    std::vector<std::string> rows;
    EXPECT_EQ(ColumnsOf("MeasuredData", &rows), columns);
    EXPECT_EQ(rows, expected_rows);
    // Each pass checks the rows so far and then adds "8", "9" and "10" in turn; the last reopen
    // must show all four.
    expected_rows.push_back(std::to_string(8 + reopen));
    AddRow("MeasuredData", "SampleID", expected_rows.back());
  }
  EXPECT_EQ(Cache().Count(), kept) << "the same stored definitions make no new entry";
  ReopenDatabase();
  std::vector<std::string> rows;
  ColumnsOf("MeasuredData", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"7", "8", "9", "10"}));
}

TEST_F(TableDefinitionsAcrossOpensTest, ARestructuredTableShowsItsNewColumn) {
  AddRow("MeasuredData", "SampleID", "7");
  ReopenDatabase();
  std::vector<std::string> expected = NamesOf(MeasuredDataColumns());
  ASSERT_EQ(ColumnsOf("MeasuredData"), expected);
  // Restructured while the database is open; the new column must show now and after the reopen,
  // with row "7" intact.
  AddColumn("MeasuredData", "Remark");
  expected.push_back("Remark");
  EXPECT_EQ(ColumnsOf("MeasuredData"), expected);
  ReopenDatabase();
  std::vector<std::string> rows;
  EXPECT_EQ(ColumnsOf("MeasuredData", &rows), expected);
  EXPECT_EQ(rows, std::vector<std::string>{"7"});
}

TEST_F(TableDefinitionsAcrossOpensTest, ATableDroppedAndMadeAgainUnderItsNameShowsTheNewColumns) {
  ReopenDatabase();
  ASSERT_EQ(ColumnsOf("MeasuredData"), NamesOf(MeasuredDataColumns()));
  ReopenDatabase();
  {
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.DeleteTable();
  }
  const std::vector<ShipColumn> new_columns = {{"Reading", data::ftString, 20}, {"UnitNo", data::ftInteger}};
  // Same name as before but other columns, so the new table must not be read with the definitions
  // kept for the dropped one.
  CreateShipTable("MeasuredData", new_columns, {});
  AddRow("MeasuredData", "Reading", "KORVEX CL 70");
  EXPECT_EQ(ColumnsOf("MeasuredData"), NamesOf(new_columns));
  ReopenDatabase();
  std::vector<std::string> rows;
  EXPECT_EQ(ColumnsOf("MeasuredData", &rows), NamesOf(new_columns));
  EXPECT_EQ(rows, std::vector<std::string>{"KORVEX CL 70"});
}

TEST_F(TableDefinitionsAcrossOpensTest, AnotherProcessChangingATableIsSeenAtTheNextOpen) {
  AddRow("MeasuredData", "SampleID", "7");
  ReopenDatabase();
  std::vector<std::string> expected = NamesOf(MeasuredDataColumns());
  ASSERT_EQ(ColumnsOf("MeasuredData"), expected);
  ship_db_->Close();
  {
    // The other process has an engine of its own; nothing of this one is open in it.
    ForkedPeer peer([this]() -> ForkedPeer::Handler {
      // The child drops the parent's database and globals, so it starts with no engine state, then
      // builds its own globals for each command.
      ship_db_.reset();
      globals_.reset();
      return [this](const std::string& command) -> std::string {
        try {
          if (command != "add remark") return "unknown";
          TQVXEngineGlobals globals(hooks_, nullptr);
          TQVXDatabase database;
          database.SetDatabaseName("ShipData");
          database.SetDatabaseFileName(ShipDataPath());
          database.Open();
          // The helpers name "ShipData", which in the child resolves to the database opened just
          // above.
          AddColumn("MeasuredData", "Remark");
          AddRow("MeasuredData", "SampleID", "8");
          database.Close();
          return "ok";
        } catch (const std::exception& error) {
          return error.what();
        }
      };
    });
    // The peer answers "ok" or the error text, so a failure shows its message in the assertion.
    ASSERT_EQ(peer.Ask("add remark"), "ok");
  }
  // This process still holds the definitions from before the child's restructure, yet it must see
  // Remark and row "8".
  ship_db_->Open();
  expected.push_back("Remark");
  std::vector<std::string> rows;
  EXPECT_EQ(ColumnsOf("MeasuredData", &rows), expected);
  EXPECT_EQ(rows, (std::vector<std::string>{"7", "8"}));
}

TEST_F(TableDefinitionsAcrossOpensTest, AnEncryptedDatabaseLeavesNoDefinitionsBehind) {
  TQVXDatabase vault;
  vault.SetDatabaseName("Vault");
  vault.SetDatabaseFileName(folder_.File("Vault.qvx"));
  vault.SetPassword("Kiel-2009");
  vault.CreateDatabase();
  vault.Open();
  TQVXTable readings;
  readings.SetDatabaseName("Vault");
  readings.SetTableName("Readings");
  readings.FieldDefs().Add("Reading", data::ftString, 20);
  readings.CreateTable();
  vault.Close();
  // Taken after the table is made and the database closed; opening it again and writing a row must
  // add no entry.
  const size_t kept = Cache().Count();
  vault.Open();
  readings.Open();
  readings.Insert();
  readings.FieldByName("Reading").SetAsString("KORVEX CL 70");
  readings.Post();
  readings.Close();
  vault.Close();
  EXPECT_EQ(Cache().Count(), kept);
}

}  // namespace
}  // namespace qvx::testing

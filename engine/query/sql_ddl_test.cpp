// DROP TABLE, TRUNCATE, ALTER TABLE, RENAME TABLE, CREATE INDEX and DROP INDEX on the vessel
// database: their parsing errors with natives and places, and what each does to a table with
// rows.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/data/index_defs.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Each helper opens its own TQVXTable of ShipData by name, so it reads the table as the last
// statement left it.
class SqlDdlTest : public ShipDataTest {
 protected:
  SqlDdlTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void RunSQL(const std::string& text) { RunShipDataSql(text); }

  // Three rows; two share SampleID 1, but each (SampleID, UnitNo) pair differs, which the unique
  // BySampleUnit index needs.
  void FillMeasuredData() {
    RunSQL(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron, Bn) VALUES (1, 1, 12.5, 40), (1, 2, 30, 55), "
        "(2, 1, 8, 61)");
  }

  // Asks whether the table exists without opening it, so a dropped or renamed table can be
  // checked.
  bool TableExists(const std::string& name) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(name);
    return table.Exists();
  }

  // Names in the table's field order, so tests that compare whole lists also check where ALTER put
  // new columns.
  std::vector<std::string> FieldNames(const std::string& table_name) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(table_name);
    table.Open();
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.Fields().Count(); ++i) names.push_back(table.Fields()[i].FieldName());
    return names;
  }

  // Each row's values of the columns as text ("" for null), in the order of the key index.
  std::vector<std::string> Rows(const std::string& table_name, const std::vector<std::string>& columns) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(table_name);
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (const std::string& column : columns) {
        if (!row.empty()) row += "|";
        data::TField& field = table.FieldByName(column);
        // A null cell adds nothing, so "1|1|12.5|" means the last column is null.
        row += field.IsNull() ? std::string() : field.AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The index's definition as "fields/desc/caseins/unique", or "" when the table has none of that
  // name.
  std::string IndexOf(const std::string& table_name, const std::string& index_name) {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName(table_name);
    table.Open();
    // Update reads the current index definitions before the lookup; IndexOf gives a negative
    // position for an unknown name.
    table.IndexDefs().Update();
    const int32_t at = table.IndexDefs().IndexOf(index_name);
    if (at < 0) return {};
    const data::TIndexDef& def = table.IndexDefs()[at];
    // Fields are joined by ';', e.g. BySampleUnit gives "SampleID;UnitNo///unique": no descending
    // or case-insensitive fields.
    return def.Fields() + "/" + def.DescFields() + "/" + def.CaseInsFields() + "/" +
           (def.Options().Contains(data::ixUnique) ? "unique" : "");
  }

  rtl::ScopedFormatSettings settings_;
};

// Each case expects a native code (0 for a statement that is taken) and a piece of the message; an
// empty piece matches any message, since find of "" returns 0.
TEST_F(SqlDdlTest, ParsingErrorsGiveTheirNativeCodesAndPlaces) {
  struct TCase {
    const char* sql;
    int32_t native;
    const char* place;  // a part of the message, or ""
  };
  const TCase cases[] = {
      {"DROP TABLE", 30251, "Blank SQL command"},
      {"DROP TABLE IF MeasuredData", 30485, "'EXISTS' expected, but 'MeasuredData'"},
      {"DROP TABLE MeasuredData m Bn", 30246, "'Bn' found at line 1, column 27"},
      {"TRUNCATE", 30490, "Blank SQL command"},
      {"TRUNCATE TABLE MeasuredData WHERE", 30246, "'WHERE'"},
      {"ALTER TABLE", 30261, "Blank SQL command"},
      {"ALTER TABLE MeasuredData SELECT (Lube INTEGER)", 30252, "'SELECT' found at line 1, column 26"},
      {"ALTER TABLE MeasuredData (Lube INTEGER)", 30253, "'(' found"},
      {"ALTER TABLE MeasuredData ADD Lube INTEGER", 30226, "'(' expected, but 'Lube'"},
      // The token after DROP is passed over: no column name is left.
      {"ALTER TABLE MeasuredData DROP Water", 10408, "Field name expected"},
      {"ALTER TABLE MeasuredData RENAME COLUMN Iron Fe", 30352, "'TO' expected, but 'Fe'"},
      {"RENAME", 30353, "line 1, column 1"},
      {"RENAME TABLE", 30354, "Blank SQL command"},
      {"RENAME TABLE MeasuredData Readings", 30355, "'TO' expected"},
      {"CREATE UNIQUE ByIron ON MeasuredData (Iron)", 30267, "'ByIron'"},
      {"CREATE UNIQUE KEY ByIron ON MeasuredData (Iron)", 30268, "'KEY'"},
      {"CREATE INDEX", 30269, "index name expected"},
      {"CREATE INDEX ByIron MeasuredData (Iron)", 30271, "'ON' keyword expected, but 'MeasuredData'"},
      {"CREATE INDEX ByIron ON MeasuredData", 30273, "'(' symbol expected"},
      {"CREATE INDEX ByIron ON MeasuredData (Iron Bn)", 30276, "'Bn'"},
      {"CREATE INDEX ByIron ON MeasuredData (Iron) PASSWORD secret", 0, ""},
      {"CREATE INDEX ByBn ON MeasuredData (Bn, PASSWORD secret)", 30275, "Quoted password expected"},
      {"DROP INDEX", 30278, "Unexpected end"},
      {"DROP INDEX BySampleUnit", 30498, "'BySampleUnit' found at line 1, column 12"},
      {"DROP INDEX MeasuredData.", 30281, "Unexpected end"},
      // A parameter never stands for a table or a column name.
      {"DROP TABLE :victim", 30230, "Table name expected"},
      {"TRUNCATE TABLE :victim", 30230, "Table name expected"},
      {"ALTER TABLE :victim DROP COLUMN Iron", 30230, "Table name expected"},
      {"ALTER TABLE MeasuredData RENAME TO :newname", 30230, "Table name expected"},
      {"ALTER TABLE MeasuredData RENAME COLUMN :old TO Fe", 30227, "Field name expected"},
      {"ALTER TABLE MeasuredData DROP (:column)", 10408, "Field name expected"},
      {"RENAME TABLE MeasuredData TO :newname", 30230, "Table name expected"},
      {"CREATE INDEX ByIron ON :victim (Iron)", 30230, "Table name expected"},
      {"CREATE INDEX ByBn ON MeasuredData (:column)", 30274, "Field name expected"},
      {"DROP INDEX :victim.BySampleUnit", 30498, "Table name expected"},
  };
  // The SQL text and message are shown beside each failed expectation, so one bad case is easy to
  // find among many.
  for (const TCase& c : cases) {
    const TSqlFailure failure = SqlFailureOf([&] { RunSQL(c.sql); });
    EXPECT_EQ(failure.native, c.native) << c.sql << ": " << failure.message;
    EXPECT_NE(failure.message.find(c.place), std::string::npos) << c.sql << ": " << failure.message;
  }
  // MeasuredData must still exist with its seven columns: no failing statement changed it.
  EXPECT_TRUE(TableExists("MeasuredData"));
  EXPECT_EQ(FieldNames("MeasuredData").size(), 7u);
}

TEST_F(SqlDdlTest, DropTableDropsAndAMissingTableIsNoError) {
  FillMeasuredData();
  RunSQL("DROP TABLE MeasuredData");
  EXPECT_FALSE(TableExists("MeasuredData"));
  // Dropping the missing table again, with or without IF EXISTS, raises nothing; lowercase
  // keywords are read the same.
  RunSQL("DROP TABLE MeasuredData");
  RunSQL("DROP TABLE IF EXISTS MeasuredData");
  RunSQL("drop table if exists SampleData");
  EXPECT_FALSE(TableExists("SampleData"));
  // Only the named tables go; ShipEngine stays.
  EXPECT_TRUE(TableExists("ShipEngine"));

  // Dropping is refused inside a transaction, in the statement's own message.
  RunSQL("START TRANSACTION");
  // ROLLBACK runs before the expectations, so the transaction is closed even when a check fails.
  const TSqlFailure in_transaction = SqlFailureOf([&] { RunSQL("DROP TABLE ShipEngine"); });
  RunSQL("ROLLBACK");
  EXPECT_EQ(in_transaction.native, 30250) << in_transaction.message;
  EXPECT_NE(in_transaction.message.find("Error dropping table: '"), std::string::npos);
  EXPECT_TRUE(TableExists("ShipEngine"));
}

// TRUNCATE with and without the TABLE keyword removes the rows but keeps the table and its unique
// index.
TEST_F(SqlDdlTest, TruncateEmptiesTheTableAndKeepsIt) {
  FillMeasuredData();
  RunSQL("TRUNCATE TABLE MeasuredData");
  EXPECT_TRUE(Rows("MeasuredData", {"SampleID"}).empty());
  EXPECT_EQ(IndexOf("MeasuredData", "BySampleUnit"), "SampleID;UnitNo///unique");
  FillMeasuredData();
  RunSQL("TRUNCATE MeasuredData");
  EXPECT_TRUE(Rows("MeasuredData", {"SampleID"}).empty());

  // Unlike DROP TABLE, truncating a missing table is an error.
  const TSqlFailure missing = SqlFailureOf([&] { RunSQL("TRUNCATE TABLE LubeOilRuns"); });
  EXPECT_EQ(missing.native, 30491) << missing.message;
  EXPECT_NE(missing.message.find("Error truncating table: '"), std::string::npos);
}

TEST_F(SqlDdlTest, AlterTableAddsDropsAndModifiesColumnsKeepingTheRows) {
  FillMeasuredData();
  RunSQL(
      "ALTER TABLE MeasuredData ADD (Vanadium FLOAT, Remark VARCHAR(20) DEFAULT 'none', INDEX ByIron "
      "(Iron))");
  // ADD appends the new columns after the existing ones, in the order given.
  EXPECT_EQ(FieldNames("MeasuredData"),
            (std::vector<std::string>{"SampleID", "UnitNo", "ProductID", "Iron", "Bn", "Water",
                                      "CylOilFeedRate", "Vanadium", "Remark"}));
  // The old rows keep their values and get null in the new Vanadium column.
  EXPECT_EQ(Rows("MeasuredData", {"SampleID", "UnitNo", "Iron", "Vanadium"}),
            (std::vector<std::string>{"1|1|12.5|", "1|2|30|", "2|1|8|"}));
  // An INDEX clause inside ADD makes a plain index.
  EXPECT_EQ(IndexOf("MeasuredData", "ByIron"), "Iron///");
  EXPECT_EQ(IndexOf("MeasuredData", "BySampleUnit"), "SampleID;UnitNo///unique") << "the loaded indexes stay";

  // Adding an existing column fails; with IF NOT EXISTS that column is passed over while Sodium is
  // still added, giving ten columns.
  const TSqlFailure twice = SqlFailureOf([&] { RunSQL("ALTER TABLE MeasuredData ADD (Iron INTEGER)"); });
  EXPECT_EQ(twice.native, 30351) << twice.message;
  EXPECT_NE(twice.message.find("Field by name 'Iron' already exists"), std::string::npos);
  RunSQL("ALTER TABLE MeasuredData ADD (IF NOT EXISTS Iron INTEGER, Sodium FLOAT)");
  EXPECT_EQ(FieldNames("MeasuredData").size(), 10u);

  // Both DROP COLUMN and a parenthesised DROP list remove columns, leaving the original seven.
  RunSQL("ALTER TABLE MeasuredData DROP COLUMN Vanadium");
  RunSQL("ALTER TABLE MeasuredData DROP (Remark, Sodium)");
  EXPECT_EQ(FieldNames("MeasuredData"), (std::vector<std::string>{"SampleID", "UnitNo", "ProductID", "Iron",
                                                                  "Bn", "Water", "CylOilFeedRate"}));
  // Dropping an unknown column fails and names it in the message.
  const TSqlFailure no_column = SqlFailureOf([&] { RunSQL("ALTER TABLE MeasuredData DROP COLUMN Sulphur"); });
  EXPECT_EQ(no_column.native, 30265) << no_column.message;
  EXPECT_NE(no_column.message.find("Sulphur"), std::string::npos) << no_column.message;

  // MODIFY changes the given settings of an existing column only.
  RunSQL("ALTER TABLE MeasuredData MODIFY (Bn INTEGER NOT NULL)");
  // Changing Bn's type and making it required keeps every row and its Bn value.
  EXPECT_EQ(Rows("MeasuredData", {"UnitNo", "Bn", "Iron"}),
            (std::vector<std::string>{"1|40|12.5", "2|55|30", "1|61|8"}));
  // An insert that leaves Bn empty is now refused.
  EXPECT_NE(SqlFailureOf([&] { RunSQL("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (3, 1)"); }).native,
            0)
      << "Bn is required now";
  const TSqlFailure modify_missing =
      SqlFailureOf([&] { RunSQL("ALTER TABLE MeasuredData MODIFY (Sulphur FLOAT)"); });
  // MODIFY of an unknown column fails.
  EXPECT_EQ(modify_missing.native, 30259) << modify_missing.message;
}

TEST_F(SqlDdlTest, RenamesOfColumnsAndTables) {
  FillMeasuredData();
  // RENAME COLUMN and RENAME without COLUMN both rename, and the values stay with the renamed
  // column.
  RunSQL("ALTER TABLE MeasuredData RENAME COLUMN Iron TO Fe");
  RunSQL("ALTER TABLE MeasuredData RENAME Bn TO BaseNumber");
  EXPECT_EQ(Rows("MeasuredData", {"Fe", "BaseNumber"}),
            (std::vector<std::string>{"12.5|40", "30|55", "8|61"}));

  // ALTER TABLE RENAME TO, RENAME TABLE and a bare RENAME all rename; after three renames the
  // table is back under its first name with its rows.
  RunSQL("ALTER TABLE MeasuredData RENAME TO Readings");
  EXPECT_FALSE(TableExists("MeasuredData"));
  RunSQL("RENAME TABLE Readings TO UnitReadings");
  RunSQL("RENAME UnitReadings TO MeasuredData");
  EXPECT_EQ(Rows("MeasuredData", {"SampleID", "UnitNo"}), (std::vector<std::string>{"1|1", "1|2", "2|1"}));

  // As with DROP TABLE, ROLLBACK runs before the checks; the table must keep its name.
  RunSQL("START TRANSACTION");
  const TSqlFailure in_transaction = SqlFailureOf([&] { RunSQL("RENAME TABLE MeasuredData TO Readings"); });
  RunSQL("ROLLBACK");
  EXPECT_EQ(in_transaction.native, 30265) << in_transaction.message;
  EXPECT_TRUE(TableExists("MeasuredData"));
}

TEST_F(SqlDdlTest, CreateAndDropIndex) {
  FillMeasuredData();
  // DESC marks Iron and NOCASE marks Bn, so IndexOf gives "Iron;Bn/Iron/Bn/unique".
  RunSQL("CREATE UNIQUE INDEX ByIronBn ON MeasuredData (Iron DESC, Bn NOCASE)");
  EXPECT_EQ(IndexOf("MeasuredData", "ByIronBn"), "Iron;Bn/Iron/Bn/unique");
  // A table alias is accepted, and ASC CASE marks nothing, giving "Water///".
  RunSQL("CREATE INDEX ByWater ON MeasuredData m (Water ASC CASE)");
  EXPECT_EQ(IndexOf("MeasuredData", "ByWater"), "Water///");

  // This repeats Iron 8 and Bn 61 of a filled row under a new (SampleID, UnitNo) pair, so only
  // ByIronBn can refuse it.
  const TSqlFailure repeat = SqlFailureOf(
      [&] { RunSQL("INSERT INTO MeasuredData (SampleID, UnitNo, Iron, Bn) VALUES (3, 1, 8, 61)"); });
  EXPECT_NE(repeat.native, 0) << "the unique index refuses a repeat of (Iron, Bn)";

  RunSQL("DROP INDEX MeasuredData.ByIronBn");
  EXPECT_EQ(IndexOf("MeasuredData", "ByIronBn"), "");
  // With the unique index dropped, the same insert is taken.
  RunSQL("INSERT INTO MeasuredData (SampleID, UnitNo, Iron, Bn) VALUES (3, 1, 8, 61)");
  // A PASSWORD clause is accepted on DROP INDEX.
  RunSQL("DROP INDEX MeasuredData.ByWater PASSWORD 'unused'");
  EXPECT_EQ(IndexOf("MeasuredData", "ByWater"), "");

  // In another database file, named before the table.
  const std::string backup_path = folder_.File("Backup.qvx");
  {
    // The database object lives only in this block; the later statements reach the file it creates
    // by its quoted path.
    TQVXDatabase backup;
    backup.SetDatabaseName("Backup");
    backup.SetDatabaseFileName(backup_path);
    backup.CreateDatabase();
  }
  // The quoted file path followed by '.' names the database in front of each table name below.
  const std::string backup = "'" + backup_path + "'.";
  RunSQL("CREATE TABLE " + backup + "LubeOilRuns (RunNo INTEGER, Oil VARCHAR(20))");
  RunSQL("CREATE INDEX ByOil ON " + backup + "LubeOilRuns (Oil NOCASE)");
  RunSQL("INSERT INTO " + backup + "LubeOilRuns VALUES (1, 'Taro')");
  RunSQL("DROP INDEX " + backup + "LubeOilRuns.ByOil");
  RunSQL("TRUNCATE " + backup + "LubeOilRuns");
  RunSQL("DROP TABLE " + backup + "LubeOilRuns");
  // Every statement went to the other file, so MeasuredData keeps its seven columns.
  EXPECT_EQ(FieldNames("MeasuredData").size(), 7u) << "nothing reached the query's own database";

  // Dropping an index the table lacks fails.
  EXPECT_NE(SqlFailureOf([&] { RunSQL("DROP INDEX MeasuredData.ByNothing"); }).native, 0);
}

}  // namespace
}  // namespace qvx::testing

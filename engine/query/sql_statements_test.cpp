// The SQL processor with the statements that stand without the relational operators: INSERT ...
// VALUES, the transaction statements, the dispatch of the first keyword and the query component
// that runs them, on the vessel database.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// One MeasuredData row as the tests compare it; the defaulted == compares all three fields, so
// Iron must match as the exact text the engine formats, and a null Iron is held as "".
struct TMeasuredRow {
  int32_t sample_id = 0;
  int32_t unit_no = 0;
  std::string iron;  // as text, "" for null
  bool operator==(const TMeasuredRow&) const = default;
};

// gtest finds this through argument-dependent lookup in the same namespace, so a failed row
// comparison prints the rows' fields.
void PrintTo(const TMeasuredRow& row, std::ostream* out) {
  *out << "{" << row.sample_id << ", " << row.unit_no << ", '" << row.iron << "'}";
}

class SqlStatementsTest : public ShipDataTest {
 protected:
  // Invariant settings give Iron's AsString a point as decimal separator whatever the machine's
  // locale; the expected texts "12.5" and "31.5" rely on it.
  SqlStatementsTest() : settings_(rtl::FormatSettings::Invariant()) {}

  // Runs the text through a query of its own; the rows it affected.
  int64_t ExecSQL(const std::string& text) { return RunShipDataSql(text); }

  // Opens a fresh table on the BySampleUnit index, so rows come back in SampleID then UnitNo order
  // whatever order they went in; the expected vectors below are written in that order.
  std::vector<TMeasuredRow> MeasuredRows() {
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.SetIndexName("BySampleUnit");
    measured.Open();
    std::vector<TMeasuredRow> rows;
    for (measured.First(); !measured.Eof(); measured.Next()) {
      data::TField& iron = measured.FieldByName("Iron");
      rows.push_back({measured.FieldByName("SampleID").AsInteger(),
                      measured.FieldByName("UnitNo").AsInteger(),
                      iron.IsNull() ? std::string() : iron.AsString()});
    }
    return rows;
  }

  rtl::ScopedFormatSettings settings_;
};

// Each case names the native code and a part of the message that shows where parsing stopped.
TEST_F(SqlStatementsTest, ParsingErrorsGiveTheirNativeCodesAndPlaces) {
  struct TCase {
    const char* sql;
    int32_t native;
    const char* place;  // a part of the message, or ""
  };
  // The 20259 places point at a row's opening parenthesis: in "INSERT INTO MeasuredData (SampleID,
  // UnitNo) VALUES (1)" 51 characters precede it, so it sits at column 52; "2 <> 1" is two listed
  // columns against one value, and "7 <> 8" is the table's seven columns against eight values at
  // column 33.
  const TCase cases[] = {
      {"  /* nothing to run */ ", 30145, ""},
      {"CREATE VIEW SampleView", 30147, "'VIEW' found at line 1, column 8"},
      {"CREATE", 30148, "line 1, column 1"},
      {"DROP SEQUENCE s", 30149, "'SEQUENCE'"},
      {"DROP", 30150, ""},
      {"ALTER INDEX ix", 30151, "'INDEX'"},
      {"ALTER", 30152, ""},
      {"Vessel", 30154, "'Vessel' found at line 1, column 1"},
      {"INSERT", 30205, ""},
      {"INSERT MeasuredData VALUES (1, 2)", 30206, "'INTO' expected, but 'MeasuredData'"},
      {"INSERT INTO MeasuredData", 30209, ""},
      {"INSERT INTO MeasuredData VALUES 1", 30214, "'1' found"},
      {"INSERT INTO MeasuredData (SampleID UnitNo) VALUES (1, 2)", 30212, "'UnitNo'"},
      {"INSERT INTO MeasuredData (SampleID, 7) VALUES (1, 2)", 2156, "'7'"},
      {"INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (1)", 20259, "2 <> 1. Found at line 1, column 52"},
      // Every row is checked, not only the first.
      {"INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (1, 1),\n (2)", 20259,
       "2 <> 1. Found at line 2, column 2"},
      {"INSERT INTO MeasuredData VALUES (1, 2, 3, 4, 5, 6, 7, 8)", 20259,
       "7 <> 8. Found at line 1, column 33"},
      {"INSERT INTO MeasuredData VALUES (1, 2", 30059, "Missing symbol ')'"},
      {"INSERT INTO MeasuredData VALUES (1, 2) (3, 4)", 30212, "'('"},
      // A parameter never names the database file or the table.
      {"INSERT INTO :target VALUES (1, 2)", 30207, "Table name expected"},
      {"INSERT INTO :file.MeasuredData VALUES (1, 2)", 30207, "Table name expected"},
      {"INSERT INTO Backup.:target VALUES (1, 2)", 30493, "Table name expected"},
      {"INSERT INTO MeasuredData PASSWORD secret VALUES (1, 2)", 30210, "Quoted password expected"},
      {"START", 30459, ""},
      {"START WORK", 30460, "'TRANSACTION' expected, but 'WORK'"},
  };
  for (const TCase& c : cases) {
    const TSqlFailure failure = SqlFailureOf([&] { ExecSQL(c.sql); });
    EXPECT_EQ(failure.native, c.native) << c.sql << ": " << failure.message;
    // An empty place always matches, since find("") returns 0, so those cases check the code
    // alone.
    EXPECT_NE(failure.message.find(c.place), std::string::npos) << c.sql << ": " << failure.message;
  }
  // No case, however far it got, may have stored a row.
  EXPECT_TRUE(MeasuredRows().empty());
}

// Without a column list the values fill the table's columns from the first, so 12.5 lands in the
// fourth column, Iron; listed columns may come in any order, and columns left out stay null.
TEST_F(SqlStatementsTest, InsertValuesFillsTheListedOrLeadingColumns) {
  EXPECT_EQ(ExecSQL("INSERT INTO MeasuredData VALUES (7, 1, 3, 12.5)"), 1);
  EXPECT_EQ(ExecSQL("insert into MeasuredData (UnitNo, SampleID) values (2, 7), (3, 7)"), 2);
  EXPECT_EQ(ExecSQL("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (7, 4, NULL), (8, 1, 2 * 4)"),
            2);
  // 2 * 4 is evaluated before storing and reads back as "8".
  const std::vector<TMeasuredRow> expected = {
      {7, 1, "12.5"}, {7, 2, ""}, {7, 3, ""}, {7, 4, ""}, {8, 1, "8"}};
  EXPECT_EQ(MeasuredRows(), expected);
}

// The key (1, 1) already stands, so the third row of the statement collides with it.
TEST_F(SqlStatementsTest, AFailingRowLeavesTheTableUnchanged) {
  ExecSQL("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (1, 1)");
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  // The third row repeats the key of the first: the two before it go too.
  query.SetSQL("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (2, 1), (2, 2), (1, 1)");
  const TSqlFailure failure = SqlFailureOf([&] { query.ExecSQL(); });
  EXPECT_NE(failure.native, 0) << failure.message;
  // The whole statement is undone, not only the failing row: (2, 1) and (2, 2) are gone as well.
  EXPECT_EQ(MeasuredRows(), (std::vector<TMeasuredRow>{{1, 1, ""}}));
  // The same rows without the repeat go in afterwards: nothing of the failed run was left behind.
  EXPECT_EQ(ExecSQL("INSERT INTO MeasuredData (SampleID, UnitNo) VALUES (2, 1), (2, 2)"), 2);
  EXPECT_EQ(MeasuredRows().size(), 3u);
}

// The statements of one text run in order; the third repeats (1, 1) and fails, so the fourth never
// runs while the first two stay stored.
TEST_F(SqlStatementsTest, StatementsBeforeAFailureKeepTheirEffects) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL(
      "INSERT INTO MeasuredData VALUES (1, 1); INSERT INTO MeasuredData VALUES (1, 2);"
      " INSERT INTO MeasuredData VALUES (1, 1); INSERT INTO MeasuredData VALUES (1, 3)");
  EXPECT_NE(SqlFailureOf([&] { query.ExecSQL(); }).native, 0);
  EXPECT_EQ(MeasuredRows(), (std::vector<TMeasuredRow>{{1, 1, ""}, {1, 2, ""}}));
}

TEST_F(SqlStatementsTest, TransactionsSpanTheStatementsOfATextAndOfLaterQueries) {
  // The text still reports the one row its INSERT affected, though ROLLBACK removes it.
  EXPECT_EQ(ExecSQL("START TRANSACTION; INSERT INTO MeasuredData VALUES (1, 1); ROLLBACK"), 1);
  EXPECT_TRUE(MeasuredRows().empty());

  ExecSQL("START TRANSACTION");
  EXPECT_TRUE(ship_db_->InTransaction());
  ExecSQL("INSERT INTO MeasuredData VALUES (1, 1), (1, 2)");
  ExecSQL("COMMIT WORK FLUSH");
  EXPECT_FALSE(ship_db_->InTransaction());
  EXPECT_EQ(MeasuredRows().size(), 2u);

  // Inside a transaction a failing row fails the statement; the transaction decides the rest.
  ExecSQL("START TRANSACTION; INSERT INTO MeasuredData VALUES (2, 1)");
  // The duplicate (1, 1) fails only this statement; COMMIT keeps (2, 1) from the same transaction,
  // giving 2 + 1 = 3 rows.
  EXPECT_NE(SqlFailureOf([&] { ExecSQL("INSERT INTO MeasuredData VALUES (1, 1)"); }).native, 0);
  ExecSQL("COMMIT");
  EXPECT_EQ(MeasuredRows().size(), 3u);

  // The second START inside one text is refused because the first already opened a transaction.
  const TSqlFailure nested = SqlFailureOf([&] { ExecSQL("START TRANSACTION; START TRANSACTION"); });
  EXPECT_NE(nested.message.find("already in transaction"), std::string::npos) << nested.message;
  // Ends the transaction the first START left open.
  ExecSQL("ROLLBACK");
}

// The backup file is made and its objects released inside the block before the INSERT names the
// file by its quoted path ahead of the table.
TEST_F(SqlStatementsTest, AStatementReachesATableOfAnotherDatabaseFile) {
  const std::string backup_path = folder_.File("Backup.qvx");
  {
    TQVXDatabase backup;
    backup.SetDatabaseName("Backup");
    backup.SetDatabaseFileName(backup_path);
    backup.CreateDatabase();
    backup.Open();
    TQVXTable runs;
    runs.SetDatabaseName("Backup");
    runs.SetTableName("LubeOilRuns");
    runs.FieldDefs().Add("RunNo", data::ftInteger);
    runs.FieldDefs().Add("Oil", data::ftString, 20);
    runs.CreateTable();
  }
  EXPECT_EQ(ExecSQL("INSERT INTO '" + backup_path +
                    "'.LubeOilRuns (RunNo, Oil) VALUES (1, 'Axenor 50'), (2, 'Taro')"),
            2);

  // Fresh objects reopen the same file to read what the statement stored there.
  TQVXDatabase backup;
  backup.SetDatabaseName("Backup");
  backup.SetDatabaseFileName(backup_path);
  TQVXTable runs;
  runs.SetDatabaseName("Backup");
  runs.SetTableName("LubeOilRuns");
  runs.Open();
  EXPECT_EQ(runs.RecordCount(), 2);
  runs.Last();
  EXPECT_EQ(runs.FieldByName("Oil").AsString(), "Taro");
  EXPECT_TRUE(MeasuredRows().empty()) << "nothing went into the query's own database";
}

// RowsAffected is -1 until a run; executing with no SQL text fails with 20034.
TEST_F(SqlStatementsTest, QueryCountsRowsAndRefusesToOpenAStatementWithoutResult) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  EXPECT_EQ(query.RowsAffected(), -1);
  EXPECT_EQ(SqlFailureOf([&] { query.ExecSQL(); }).native, 20034);
  query.SetSQL("INSERT INTO MeasuredData VALUES (5, 1), (5, 2), (5, 3)");
  EXPECT_EQ(query.RowsAffected(), -1);
  query.ExecSQL();
  EXPECT_FALSE(query.Prepared()) << "the run gives the database and the processor back";
  EXPECT_EQ(query.RowsAffected(), 3);

  query.SetSQL("INSERT INTO MeasuredData VALUES (6, 1)");
  // Setting new text does not reset the count of the last run.
  EXPECT_EQ(query.RowsAffected(), 3) << "kept until the next run prepares the query";
  const TSqlFailure open = SqlFailureOf([&] { query.Open(); });
  EXPECT_EQ(open.native, 20001) << open.message;
  EXPECT_FALSE(query.Active());
  // 3 rows from the earlier run plus the one Open executed make 4, though Open then refused with
  // 20001 and left the query inactive.
  EXPECT_EQ(MeasuredRows().size(), 4u) << "opening ran the statement before it found no result";

  query.SetSQL("C");
  // A lone unknown word fails already at Prepare, with 30142.
  EXPECT_EQ(SqlFailureOf([&] { query.Prepare(); }).native, 30142);
}

// Parameters are scanned when the text is set, one per distinct name.
TEST_F(SqlStatementsTest, ParametersAreScannedCarriedByNameAndPassedAsValues) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (:Sample, :Unit, :Iron)");
  ASSERT_EQ(query.Params().Count(), 3);
  query.Params().ParamByName("Sample").SetAsInteger(9);
  query.Params().ParamByName("Unit").SetAsInteger(2);
  query.Params().ParamByName("Iron").SetAsFloat(31.5);
  query.ExecSQL();

  // Same names in another text keep their values; a colon between double quotes is text.
  query.SetSQL(
      "INSERT INTO MeasuredData (UnitNo, SampleID, Iron, ProductID) VALUES (:Unit + 1, :Sample, "
      "LENGTH(\":\"), :Product)");
  // The new text names Unit, Sample and Product: Iron is dropped and Product added, still 3,
  // listed by first appearance, and Sample keeps its value 9.
  ASSERT_EQ(query.Params().Count(), 3);
  EXPECT_EQ(query.Params()[0].Name(), "Unit");
  EXPECT_EQ(query.Params().ParamByName("Sample").AsInteger(), 9);
  query.Params().ParamByName("Product").SetAsInteger(4);
  query.ExecSQL();
  // :Unit + 1 gives 3, and LENGTH(":") gives 1 as Iron, since the quoted colon starts no
  // parameter.
  EXPECT_EQ(MeasuredRows(), (std::vector<TMeasuredRow>{{9, 2, "31.5"}, {9, 3, "1"}}));

  // With ParamCheck off, SetSQL leaves the earlier list of three parameters in place.
  query.SetParamCheck(false);
  query.SetSQL("INSERT INTO MeasuredData VALUES (:Sample, 4)");
  EXPECT_EQ(query.Params().Count(), 3) << "without ParamCheck the list is left alone";
}

}  // namespace
}  // namespace qvx::testing

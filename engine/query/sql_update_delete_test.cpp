// UPDATE and DELETE on the vessel database: their parsing errors with natives and places, the
// rows they change and count, values computed from the rows as they were, and the statement's
// own transaction that a failure takes back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Each test starts with the six MeasuredData rows SetUp inserts, samples 1, 2 and 7 with units 1
// and 2, and checks the table through Readings.
class SqlUpdateDeleteTest : public ShipDataTest {
 protected:
  SqlUpdateDeleteTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    // The (2, 2) row gets a null Water, which Readings shows as an empty last field,
    // "2/2:4,30,38,".
    Run("INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn, Water) VALUES "
        "(1, 1, 3, 12, 40, 0.5), (1, 2, 3, 8, 55, 0.25), (2, 1, 4, 5, 61, 1), (2, 2, 4, 30, 38, NULL), "
        "(7, 1, 3, 9, 50, 0), (7, 2, 3, 11, 52, 0)");
  }

  // Runs the text; the rows it affected.
  int64_t Run(const std::string& text) { return RunShipDataSql(text); }

  // "SampleID/UnitNo:ProductID,Iron,Bn,Water" per row in key order; "" for a null.
  std::vector<std::string> Readings() {
    // A fresh table component on each call reads what the statements left in the table, ordered by
    // the BySampleUnit index.
    TQVXTable measured;
    measured.SetDatabaseName("ShipData");
    measured.SetTableName("MeasuredData");
    measured.SetIndexName("BySampleUnit");
    measured.Open();
    std::vector<std::string> rows;
    for (measured.First(); !measured.Eof(); measured.Next()) {
      std::string row =
          measured.FieldByName("SampleID").AsString() + "/" + measured.FieldByName("UnitNo").AsString();
      // The separator is ":" before ProductID and "," after it, giving "1/1:3,12,40,0.5" for the
      // first row.
      const char* separator = ":";
      for (const char* column : {"ProductID", "Iron", "Bn", "Water"}) {
        data::TField& field = measured.FieldByName(column);
        row += separator + (field.IsNull() ? std::string() : field.AsString());
        separator = ",";
      }
      rows.push_back(row);
    }
    return rows;
  }

  // SetUp's rows in Readings' format; tests that expect no change compare against it.
  const std::vector<std::string> kInitialReadings = {"1/1:3,12,40,0.5", "1/2:3,8,55,0.25", "2/1:4,5,61,1",
                                                     "2/2:4,30,38,",    "7/1:3,9,50,0",    "7/2:3,11,52,0"};
  // Invariant format settings are held for the fixture's lifetime, so decimals such as 0.25 come
  // out as in these strings.
  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlUpdateDeleteTest, ParsingErrorsGiveTheirNativeCodesAndPlaces) {
  struct TCase {
    const char* sql;
    int32_t native;
    const char* place;  // a part of the message, or ""
  };
  // Columns count from 1: "UPDATE MeasuredData SET Iron " takes 29 characters, so in the 30221
  // case the '1' stands at column 30.
  const TCase cases[] = {
      {"UPDATE", 30217, "Table name expected"},
      {"UPDATE MeasuredData Iron = 1", 30220, "'SET' expected, but '='"},
      {"UPDATE MeasuredData SET", 30223, "Unexpected end"},
      {"UPDATE MeasuredData SET Iron 1", 30221, "'=' expected, but '1' found at line 1, column 30"},
      {"UPDATE MeasuredData SET Iron = 1 Bn = 2", 30222, "',' expected, but 'Bn'"},
      {"UPDATE MeasuredData SET Iron = 1,", 30223, "Unexpected end"},
      {"UPDATE MeasuredData SET MeasuredData.Iron = 1 WHERE SampleID = 1 Bn", 20260, "'Bn'"},
      // The table's name may qualify a column, its alias may not.
      {"UPDATE MeasuredData m SET m.Iron = 1", 30221, "'=' expected, but '.'"},
      {"UPDATE MeasuredData SET (Iron, Bn = 1)", 30494, "')' expected, but '='"},
      {"UPDATE MeasuredData SET (Iron, Bn) (SELECT 1, 2)", 30495, "'=' expected, but '('"},
      {"DELETE", 30224, "Unexpected end"},
      {"DELETE MeasuredData", 30184, "'FROM' expected, but 'MeasuredData'"},
      {"DELETE FROM MeasuredData WHERE SampleID = 1 UnitNo", 20260, "'UnitNo'"},
      // A parameter never stands for the table or a column.
      {"UPDATE :victim SET Iron = 1", 30217, "Table name expected"},
      {"UPDATE :file.MeasuredData SET Iron = 1", 30217, "Table name expected"},
      {"UPDATE MeasuredData SET :column = 1", 2156, "Field name expected"},
      {"UPDATE MeasuredData SET (Iron, :column) = (SELECT 1, 2)", 2156, "Field name expected"},
      {"DELETE FROM :victim", 30180, "Table name expected"},
      {"DELETE FROM Backup.:victim", 30180, "Table name expected"},
      // Only rows of one table can go.
      {"DELETE FROM MeasuredData m JOIN SampleData s ON m.SampleID = s.SampleID", 30225, "cannot be changed"},
      {"DELETE FROM MeasuredData, SampleData", 30225, "cannot be changed"},
  };
  // Every case must fail with its own native code; for "SET m.Iron" the alias m is not the table's
  // name, so the current token stays on the dot and 30221 is raised there.
  for (const TCase& c : cases) {
    const TSqlFailure failure = SqlFailureOf([&] { Run(c.sql); });
    EXPECT_EQ(failure.native, c.native) << c.sql << ": " << failure.message;
    EXPECT_NE(failure.message.find(c.place), std::string::npos) << c.sql << ": " << failure.message;
  }
  // None of the failing statements changed a row.
  EXPECT_EQ(Readings(), kInitialReadings);
}

TEST_F(SqlUpdateDeleteTest, UpdateChangesOnlyTheMatchingRowsAndCountsThem) {
  // The empty string leaves Water showing empty in Readings, as a null does.
  EXPECT_EQ(Run("UPDATE MeasuredData SET ProductID = 5, Water = '' WHERE SampleID = 1 AND UnitNo = 2"), 1);
  // Lower-case keywords and a column qualified by the table's name are accepted; sample 7's Iron
  // goes from 9 and 11 to 18 and 22.
  EXPECT_EQ(Run("update MeasuredData set MeasuredData.Iron = Iron * 2 where SampleID = 7"), 2);
  // No matching row counts 0 and is not an error.
  EXPECT_EQ(Run("UPDATE MeasuredData SET Bn = 0 WHERE SampleID = 99"), 0);
  EXPECT_EQ(Readings(), (std::vector<std::string>{"1/1:3,12,40,0.5", "1/2:5,8,55,", "2/1:4,5,61,1",
                                                  "2/2:4,30,38,", "7/1:3,18,50,0", "7/2:3,22,52,0"}));

  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  // The alias qualifies a WHERE column; with Iron > 20 only 2/2 (30) and 7/2 (22 after the
  // doubling) match, hence 2.
  query.SetSQL("UPDATE MeasuredData m SET Water = :Water WHERE m.Iron > :Iron");
  query.Params().ParamByName("Water").SetAsFloat(2.5);
  query.Params().ParamByName("Iron").SetAsInteger(20);
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 2);
  EXPECT_EQ(Readings()[3], "2/2:4,30,38,2.5");
}

TEST_F(SqlUpdateDeleteTest, ValuesComeFromTheRowAsItWasAndEachRowChangesOnce) {
  // The values of a row are computed before any of its columns change: a swap.
  EXPECT_EQ(Run("UPDATE MeasuredData SET Iron = Bn, Bn = Iron WHERE SampleID = 1"), 2);
  // Row 1/1 had Iron 12 and Bn 40; both values read the old row, so the swap gives 40 and 12.
  EXPECT_EQ(Readings()[0], "1/1:3,40,12,0.5");
  EXPECT_EQ(Readings()[1], "1/2:3,55,8,0.25");

  // The rows are found before they change: a change that moves a row forward in the index the
  // search runs on does not meet it again.
  Run("CREATE INDEX ByIron ON MeasuredData (Iron)");
  // The range holds Iron 5, 9 and 11 (rows 2/1, 7/1 and 7/2), giving 15, 19 and 21; 19 still falls
  // in the range, yet 7/1 changes only once.
  EXPECT_EQ(Run("UPDATE MeasuredData SET Iron = Iron + 10 WHERE Iron >= 5 AND Iron < 20"), 3);
  EXPECT_EQ(Readings(), (std::vector<std::string>{"1/1:3,40,12,0.5", "1/2:3,55,8,0.25", "2/1:4,15,61,1",
                                                  "2/2:4,30,38,", "7/1:3,19,50,0", "7/2:3,21,52,0"}));
  // The key column itself changes on all six rows, each once.
  EXPECT_EQ(Run("UPDATE MeasuredData SET SampleID = SampleID + 100"), 6);
  EXPECT_EQ(Readings()[0], "101/1:3,40,12,0.5");
}

TEST_F(SqlUpdateDeleteTest, AFailingChangeLeavesTheTableUnchanged) {
  // The second row of sample 1 would take the key of the first.
  const TSqlFailure repeat = SqlFailureOf([&] { Run("UPDATE MeasuredData SET UnitNo = 1, Iron = 0"); });
  EXPECT_NE(repeat.native, 0) << repeat.message;
  // Unchanged readings mean the rows already posted before the collision are taken back too.
  EXPECT_EQ(Readings(), kInitialReadings);

  // Iron cannot take 'heavy'; this failure too leaves every row as it was.
  const TSqlFailure text =
      SqlFailureOf([&] { Run("UPDATE MeasuredData SET Iron = 'heavy' WHERE UnitNo = 2"); });
  EXPECT_NE(text.native, 0) << text.message;
  EXPECT_EQ(Readings(), kInitialReadings);
}

TEST_F(SqlUpdateDeleteTest, DeleteRemovesTheMatchingRows) {
  // A SELECT before the DELETE is run and its rows are not counted.
  EXPECT_EQ(Run("SELECT * FROM MeasuredData; DELETE FROM MeasuredData WHERE SampleID = 7"), 2);
  EXPECT_EQ(Run("DELETE FROM MeasuredData WHERE SampleID = 7"), 0) << "DELETE of no row succeeds";
  // 1/1 matches by Iron 12 and 2/2 by both Iron 30 and its null Water, so 2 rows go.
  EXPECT_EQ(Run("DELETE FROM MeasuredData m WHERE m.Iron > 10 OR Water IS NULL"), 2);
  EXPECT_EQ(Readings(), (std::vector<std::string>{"1/2:3,8,55,0.25", "2/1:4,5,61,1"}));
  EXPECT_EQ(Run("DELETE FROM MeasuredData"), 2);
  EXPECT_TRUE(Readings().empty());
}

TEST_F(SqlUpdateDeleteTest, SubqueriesGiveValuesAndFindRows) {
  // A correlated subquery reads the row being changed as it was; the values may name the table
  // by its alias.
  EXPECT_EQ(Run("UPDATE MeasuredData m SET Bn = (SELECT MAX(m2.Bn) FROM MeasuredData m2 WHERE m2.SampleID = "
                "m.SampleID), Water = m.Water WHERE UnitNo = 1"),
            3);
  // Per sample the maximum Bn is 55, 61 and 52; the three UnitNo = 1 rows take it, so only 1/1 and
  // 7/1 show a change.
  EXPECT_EQ(Readings(), (std::vector<std::string>{"1/1:3,12,55,0.5", "1/2:3,8,55,0.25", "2/1:4,5,61,1",
                                                  "2/2:4,30,38,", "7/1:3,9,52,0", "7/2:3,11,52,0"}));
  // Only 2/2 has Iron above 25, so both rows of sample 2 go.
  EXPECT_EQ(
      Run("DELETE FROM MeasuredData WHERE SampleID IN (SELECT SampleID FROM MeasuredData WHERE Iron > 25)"),
      2);
  // Rows with a next unit in the same sample go: 1/1 and 7/1.
  EXPECT_EQ(Run("DELETE FROM MeasuredData m WHERE EXISTS (SELECT * FROM MeasuredData m2 WHERE m2.SampleID = "
                "m.SampleID AND m2.UnitNo = m.UnitNo + 1)"),
            2);
  EXPECT_EQ(Readings(), (std::vector<std::string>{"1/2:3,8,55,0.25", "7/2:3,11,52,0"}));
}

TEST_F(SqlUpdateDeleteTest, TheRowFormTakesTheColumnsOfOneRow) {
  // Both rows of sample 1 take 7/1's Iron 9 and Bn 50; the list accepts MeasuredData.Bn because
  // the table's own name qualifies it.
  EXPECT_EQ(
      Run("UPDATE MeasuredData SET (Iron, MeasuredData.Bn) = (SELECT Iron, Bn FROM MeasuredData m2 WHERE "
          "m2.SampleID = 7 AND m2.UnitNo = 1) WHERE SampleID = 1"),
      2);
  EXPECT_EQ(Readings()[0], "1/1:3,9,50,0.5");
  EXPECT_EQ(Readings()[1], "1/2:3,9,50,0.25");
  // No row gives nulls.
  EXPECT_EQ(
      Run("UPDATE MeasuredData SET (Iron, Bn) = (SELECT Iron, Bn FROM MeasuredData m2 WHERE m2.SampleID = "
          "99) WHERE SampleID = 2 AND UnitNo = 1"),
      1);
  // 2/1 keeps ProductID 4 and Water 1 while Iron and Bn become null.
  EXPECT_EQ(Readings()[2], "2/1:4,,,1");

  // A subquery narrower than the list is refused before any row changes.
  const std::vector<std::string> before = Readings();
  const TSqlFailure narrow = SqlFailureOf([&] {
    Run("UPDATE MeasuredData SET (Iron, Bn, Water) = (SELECT Iron, Bn FROM MeasuredData m2 WHERE m2.SampleID "
        "= 7 "
        "AND m2.UnitNo = 2)");
  });
  // The message carries the subquery's width as FieldCount=2 against three targets.
  EXPECT_EQ(narrow.native, 20246) << narrow.message;
  EXPECT_NE(narrow.message.find("FieldCount=2"), std::string::npos) << narrow.message;
  EXPECT_EQ(Readings(), before);
  // The same refusal inside a transaction, with a subquery one column narrower than its two
  // targets.
  Run("START TRANSACTION");
  EXPECT_EQ(
      SqlFailureOf([&] {
        Run("UPDATE MeasuredData SET (Iron, Bn) = (SELECT Iron FROM MeasuredData m2 WHERE m2.SampleID = 7 "
            "AND m2.UnitNo = 2)");
      }).native,
      20246);
  Run("COMMIT");
  EXPECT_EQ(Readings(), before) << "inside a transaction too, no row changed";
}

TEST_F(SqlUpdateDeleteTest, InsideATransactionTheChangesWaitForItsEnd) {
  // The script's count is 6 updated rows plus 3 deleted ones with UnitNo = 1, 9 in all; ROLLBACK
  // then takes all of them back.
  EXPECT_EQ(Run("START TRANSACTION; UPDATE MeasuredData SET Iron = 0; DELETE FROM MeasuredData WHERE "
                "UnitNo = 1; ROLLBACK"),
            9);
  EXPECT_EQ(Readings(), kInitialReadings);

  Run("START TRANSACTION");
  Run("UPDATE MeasuredData SET Bn = 1 WHERE SampleID = 2");
  // The failed statement is taken back alone; the transaction goes on and its other changes
  // commit.
  EXPECT_NE(SqlFailureOf([&] { Run("UPDATE MeasuredData SET UnitNo = 1 WHERE SampleID = 7"); }).native, 0);
  Run("DELETE FROM MeasuredData WHERE SampleID = 1");
  Run("COMMIT");
  // Sample 2 has Bn 1, sample 7 is as it was and sample 1 is gone.
  EXPECT_EQ(Readings(),
            (std::vector<std::string>{"2/1:4,5,1,1", "2/2:4,30,1,", "7/1:3,9,50,0", "7/2:3,11,52,0"}));
}

TEST_F(SqlUpdateDeleteTest, AStatementReachesATableOfAnotherDatabaseFile) {
  // A quoted file name and a dot in front of a table name reach a table of that file rather than
  // of ShipData.
  const std::string backup = "'" + folder_.File("Backup.qvx") + "'.";
  {
    TQVXDatabase database;
    database.SetDatabaseName("Backup");
    database.SetDatabaseFileName(folder_.File("Backup.qvx"));
    // The block ends the component's life once the file exists; later statements reach the file
    // through its path.
    database.CreateDatabase();
  }
  Run("CREATE TABLE " + backup + "LubeOilRuns (RunNo INTEGER, Oil VARCHAR(20))");
  Run("INSERT INTO " + backup + "LubeOilRuns VALUES (1, 'Axenor 50'), (2, 'Taro'), (3, 'Korvex Cl')");
  EXPECT_EQ(Run("UPDATE " + backup + "LubeOilRuns SET Oil = 'Tern Special' WHERE RunNo = 2"), 1);
  // Runs 1 and 3 go; r aliases a table of the other file.
  EXPECT_EQ(Run("DELETE FROM " + backup + "LubeOilRuns r WHERE r.RunNo <> 2"), 2);
  EXPECT_EQ(Run("DELETE FROM " + backup + "LubeOilRuns WHERE Oil = 'Tern Special'"), 1);
  EXPECT_EQ(Readings(), kInitialReadings) << "nothing changed in the query's own database";
}

}  // namespace
}  // namespace qvx::testing

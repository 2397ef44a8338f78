// The statement forms the program and its reports send through TQVXQuery, written as they build
// them (runs of blanks, trailing blanks, keywords and identifiers in any letter case), with the
// results they rely on. SQLite runs the same text where the two dialects agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/contract/testing/contract_fixture.h"
#include "platform/rtl/date_time.h"

namespace app::contract {
namespace {

using StatementFormsTest = TContractFixture;

// Opens the text; a statement the engine refuses fails the calling test with its message.
#define OPEN_CHECKED(query, text)                                \
  do {                                                           \
    (query).SetDatabaseName("ShipData");                         \
    (query).SetSQL(text);                                        \
    ASSERT_EQ(MessageOf([&] { (query).Open(); }), "") << (text); \
  } while (false)

// A macro rather than a function, because ASSERT_EQ only returns from the function it is written
// in; here that is the calling test, so a refused statement ends that test.
#define EXEC_CHECKED(text) ASSERT_EQ(MessageOf([&] { Exec(text); }), "") << (text)

// Names one SELECT case for SCOPED_TRACE, holds its expected rows as AsString texts, and records
// whether SQLite's result is checked too. That flag is false for the null comparisons, the cases
// that order or compare dates, and the number joined with text.
struct TSelectCase {
  const char* form;
  std::string sql;
  TRows rows;
  bool sqlite_agrees;
};

TEST_F(StatementFormsTest, SelectFormsGiveTheRowsTheProgramReliesOn) {
  // The expected rows follow the fixture fleet. The joins drop sample 4, whose engine 9 is not in
  // ShipEngine, and the MeasuredData row of sample 3, whose oil 7 is not in Lubricant. "Bn = null"
  // finds sample 1 unit 3 and sample 5 unit 1, the two rows stored without Bn. Dates read back in
  // the invariant M/d/yyyy form the fixture sets.
  const std::vector<TSelectCase> cases = {
      {"engine list, ORDER BY a position",
       "SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1",
       {{"AUX ENGINE 1", "2"}, {"ME PORT", "1"}, {"ME STBD", "3"}},
       true},
      {"oil list",
       "SELECT ProductName, ProductID FROM Lubricant ORDER BY 1",
       {{"AXENOR S4", "3"}, {"KORVEX CL 70", "1"}, {"TERN SPECIAL HT 70", "2"}},
       true},
      {"SELECT * by an integer literal, no row", "SELECT * FROM SampleData WHERE SampleID = 42", {}, true},
      {"lower-case where, two blanks, identifiers in another case",
       "SELECT EngineId  FROM SampleData where EngineId = 1",
       {{"1"}, {"1"}},
       true},
      {"the same on ShipEngine, no row", "SELECT EngineId  FROM ShipEngine where EngineId = 7", {}, true},
      {"the same on Cylinder with ProductId",
       "SELECT ProductId  FROM Cylinder where ProductId = 2",
       {{"2"}, {"2"}},
       true},
      {"inner join in WHERE drops the sample whose engine is gone",
       "SELECT a.SampleID, b.EngineDesignation FROM SampleData a, ShipEngine b WHERE a.EngineID = b.EngineID "
       "ORDER BY a.SampleID",
       {{"1", "ME PORT"}, {"2", "AUX ENGINE 1"}, {"3", "ME PORT"}, {"5", "ME STBD"}},
       true},
      {"join with integer and quoted text literals, ORDER BY b.UnitNo ASC",
       "SELECT b.UnitNo, a.ProductName FROM Lubricant a, Cylinder b WHERE a.ProductID = b.ProductID AND "
       "b.EngineID = 1 AND b.TestUnit = 'Y' ORDER BY b.UnitNo ASC",
       {{"1", "KORVEX CL 70"}, {"2", "KORVEX CL 70"}},
       true},
      {"measured rows drop the unit whose oil is gone",
       "SELECT a.SampleID, a.UnitNo, b.ProductName FROM MeasuredData a, Lubricant b WHERE a.ProductID = "
       "b.ProductID ORDER BY a.SampleID, a.UnitNo",
       {{"1", "1", "KORVEX CL 70"},
        {"1", "2", "KORVEX CL 70"},
        {"1", "3", "TERN SPECIAL HT 70"},
        {"5", "1", "AXENOR S4"}},
       true},
      {"IN list written In",
       "SELECT a.SampleID FROM SampleData a WHERE a.SampleID In (1,3,5) ORDER BY a.SampleID",
       {{"1"}, {"3"}, {"5"}},
       true},
      {"<> null reads as IS NOT NULL in an OR group",
       "SELECT a.UnitNo, b.ProductName FROM MeasuredData a, Lubricant b WHERE (a.Iron <> null or a.Bn <> "
       "null "
       "or a.Water <> null) and a.ProductID = b.ProductID and a.SampleID = 1 ORDER BY a.UnitNo",
       {{"1", "KORVEX CL 70"}, {"2", "KORVEX CL 70"}},
       false},
      {"= null reads as IS NULL",
       "SELECT SampleID, UnitNo FROM MeasuredData WHERE Bn = null ORDER BY 1",
       {{"1", "3"}, {"5", "1"}},
       false},
      {"sample list, newest first",
       "SELECT a.SampleID, b.EngineDesignation , a.DateSampled FROM SampleData a, ShipEngine b Where "
       "a.EngineID "
       "= b.EngineID  ORDER BY a.DateSampled DESC",
       {{"3", "ME PORT", "4/2/2009"},
        {"1", "ME PORT", "3/7/2009"},
        {"5", "ME STBD", "3/7/2009"},
        {"2", "AUX ENGINE 1", "11/30/2008"}},
       false},
      {"three tables, ordered by designation, then date",
       "SELECT c.EngineDesignation, a.DateSampled, b.ProductName FROM SampleData a, Lubricant b, ShipEngine "
       "c "
       "WHERE a.EngineID = c.EngineID AND c.ProductID = b.ProductID ORDER BY c.EngineDesignation ASC, "
       "a.DateSampled ASC",
       {{"AUX ENGINE 1", "11/30/2008", "TERN SPECIAL HT 70"},
        {"ME PORT", "3/7/2009", "KORVEX CL 70"},
        {"ME PORT", "4/2/2009", "KORVEX CL 70"},
        {"ME STBD", "3/7/2009", "AXENOR S4"}},
       false},
      {"dates against quoted date text, both bounds included",
       "SELECT a.SampleID FROM SampleData a WHERE a.EngineID = 1 AND a.DateSampled >= '3/7/2009' AND "
       "a.DateSampled <= '4/2/2009' ORDER BY a.SampleID",
       {{"1"}, {"3"}},
       false},
      {"a date range across a year end compares dates, not texts",
       "SELECT a.SampleID FROM SampleData a WHERE a.DateSampled >= '11/30/2008' AND a.DateSampled <= "
       "'3/7/2009' ORDER BY a.SampleID",
       {{"1"}, {"2"}, {"5"}},
       false},
      {"a range between two samples finds none",
       "SELECT a.SampleID FROM SampleData a WHERE a.EngineID = 1 AND a.DateSampled >= '3/8/2009' AND "
       "a.DateSampled <= '4/1/2009' ",
       {},
       false},
      {"a number joined with text: its plain text form",
       "SELECT a.EngineRunningHours || ' Hrs' as 'Running Hours', a.EngineRunningHours || ' Hrs ' || a.Port "
       "FROM SampleData a WHERE a.SampleID = 1",
       {{"12500 Hrs", "12500 Hrs ROTTERDAM"}},
       false},
  };
  // Each case gets a fresh query, so no state carries over between statements.
  for (const TSelectCase& c : cases) {
    SCOPED_TRACE(c.form);
    qvx::TQVXQuery query;
    OPEN_CHECKED(query, c.sql);
    // Checked straight after Open and before any move: an empty result must already be at its end.
    EXPECT_EQ(query.Eof(), c.rows.empty()) << "the end-of-data flag at once";
    EXPECT_EQ(query.RecordCount(), static_cast<int32_t>(c.rows.size()));
    // RowsOf starts from First, so this compares every row in result order, not just the current
    // one.
    EXPECT_EQ(RowsOf(query), c.rows);
    if (c.sqlite_agrees) {
      // Runs the identical text against the SQLite copy of the fleet; a real number there reads as
      // an integer when it has no fraction, so 2 and 2.0 compare equal.
      EXPECT_EQ(SqliteSelect(c.sql), c.rows) << "SQLite";
    }
  }
}

TEST_F(StatementFormsTest, ResultColumnsCarryTheNamesTheProgramFindsThemBy) {
  {
    // An unqualified column that one joined table has; the name as written, found in any case.
    qvx::TQVXQuery query;
    // SampleID is left unqualified in WHERE; only SampleData has it, so the join stays
    // unambiguous. The select list writes it as "SampleId", the name the field keeps.
    OPEN_CHECKED(query,
                 "SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = "
                 "b.EngineID  and SampleID = 3");
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.Fields()[0].FieldName(), "SampleId");
    // Field lookup ignores case, so "SAMPLEID" finds the field named "SampleId".
    EXPECT_EQ(query.FieldByName("SAMPLEID").AsString(), "3");
    EXPECT_EQ(query.FieldByName("EngineDesignation").AsString(), "ME PORT");
    // The table alias is not part of the field name, so the qualified form finds nothing and
    // raises.
    EXPECT_THROW(query.FieldByName("a.SampleID"), data::EDatabaseError);
  }
  {
    // A column named twice: the first keeps the bare name, the second gets "_1".
    qvx::TQVXQuery query;
    OPEN_CHECKED(query,
                 "SELECT a.SampleID, a.ActualSpeed, a.ActualSpeed FROM SampleData a WHERE a.SampleID = 1");
    // The repeated column still makes a field of its own, giving three fields in all.
    ASSERT_EQ(query.FieldCount(), 3);
    EXPECT_EQ(query.Fields()[1].FieldName(), "ActualSpeed");
    EXPECT_EQ(query.Fields()[2].FieldName(), "ActualSpeed_1");
    // The lowercase name finds the first ActualSpeed, which holds sample 1's 92.5.
    EXPECT_EQ(query.FieldByName("actualspeed").AsString(), "92.5");
  }
  {
    // A quoted alias with blanks names its column; the same stored value gives the same text.
    qvx::TQVXQuery query;
    OPEN_CHECKED(
        query,
        "SELECT a.DateSampled as 'Date Sampled', a.EngineRunningHours, a.Port FROM SampleData a WHERE "
        "a.SampleID = 1 ");
    // The quoted alias, blanks included, becomes the field name, and the date reads as for an
    // unaliased column.
    EXPECT_EQ(query.FieldByName("Date Sampled").AsString(), "3/7/2009");
    qvx::TQVXQuery star;
    OPEN_CHECKED(star, "SELECT * FROM SampleData WHERE SampleID = 1");
    // The engine's SampleData has 26 columns, far more than the twelve the SQLite copy declares,
    // so this case is not compared with SQLite.
    EXPECT_EQ(star.FieldCount(), 26);
    EXPECT_EQ(star.FieldByName("DateSampled").AsString(), "3/7/2009");
    // The same stored number gives the same text whether it is reached through * or named in the
    // list.
    EXPECT_EQ(star.FieldByName("EngineRunningHours").AsString(),
              query.FieldByName("EngineRunningHours").AsString());
    EXPECT_EQ(star.FieldByName("DateLanded").AsString(), "") << "null reads empty";
    EXPECT_EQ(star.FieldByName("Remarks").AsString(), "Liner wear normal");
  }
  {
    // The search dialog's live request on a join whose columns are expressions opens, read-only use.
    qvx::TQVXQuery query;
    // Requests a live result, as the search dialog does, on a join whose columns are expressions;
    // the test only needs it to open and read.
    query.SetRequestLive(true);
    OPEN_CHECKED(
        query,
        "SELECT a.SampleID, c.EngineDesignation || ' SAMPLE FOR ' as 'Sample', a.EngineRunningHours || "
        "' Hrs' as 'Running Hours' FROM SampleData a, ShipEngine c WHERE a.EngineID = c.EngineID ORDER BY "
        "a.SampleID");
    // Four rows, because the join drops sample 4, whose engine is not in ShipEngine.
    EXPECT_EQ(query.RecordCount(), 4);
    // The first row is sample 1, whose 12500 hours carry no fraction in their text.
    EXPECT_EQ(query.FieldByName("Running Hours").AsString(), "12500 Hrs");
  }
}

TEST_F(StatementFormsTest, ShipDetailsSelectWithoutWhereReturnsEveryRow) {
  // A positional insert of all three ShipDetails columns, since the fixture leaves that table
  // empty.
  EXEC_CHECKED("INSERT INTO ShipDetails VALUES ('NORDIC STAR', '9321483', '07-Mar-2009')");
  qvx::TQVXQuery query;
  // Built from two pieces and ending in a blank, as the program's own text is.
  OPEN_CHECKED(query, std::string("SELECT ShipName, LloydsNo ") + "FROM ShipDetails ");
  EXPECT_EQ(RowsOf(query), (TRows{{"NORDIC STAR", "9321483"}}));
  // Close ends the result; a new text runs on the same query.
  query.Close();
  // Setting new text is only done after Close; the same query then runs it.
  query.SetSQL("SELECT BackupDate FROM ShipDetails");
  query.Open();
  EXPECT_EQ(RowsOf(query), (TRows{{"07-Mar-2009"}}));
}

TEST_F(StatementFormsTest, InsertWithoutColumnListTakesTheColumnOrder) {
  // Values in the Cylinder column order: EngineID 3, ProductID 3, UnitNo 1, TestUnit 'Y'.
  const std::string insert = "INSERT INTO Cylinder VALUES (3,3,1,'Y')";
  EXEC_CHECKED(insert);
  SqliteExec(insert);
  const std::string all = "SELECT EngineID, ProductID, UnitNo, TestUnit FROM Cylinder ORDER BY 1, 3";
  // The same insert ran on both sides, so the whole table, ordered by engine and unit, must match
  // SQLite.
  EXPECT_EQ(Select(all), SqliteSelect(all));
  EXPECT_EQ(Select("SELECT * FROM Cylinder WHERE EngineID = 3"), (TRows{{"3", "3", "1", "Y"}}));
}

TEST_F(StatementFormsTest, UpdateChangesExactlyTheMatchingRowAndEmptiesTheText) {
  // Targets engine 1 unit 2, which holds (1, 1, 2, 'Y') in the fixture.
  const std::string update =
      "UPDATE Cylinder SET ProductId = 3,TestUnit = '' WHERE EngineID = 1 AND UnitNo = 2";
  EXEC_CHECKED(update);
  SqliteExec(update);
  const std::string all = "SELECT EngineID, ProductID, UnitNo, TestUnit FROM Cylinder ORDER BY 1, 3";
  // Ordered by EngineID, then UnitNo. Only the second row changed, to ProductID 3 with an empty
  // TestUnit.
  EXPECT_EQ(Select(all),
            (TRows{{"1", "1", "1", "Y"}, {"1", "3", "2", ""}, {"1", "2", "3", ""}, {"2", "2", "1", "Y"}}));
  EXPECT_EQ(Select(all), SqliteSelect(all));
  // Running the same update again still reports one row. The count covers the row the WHERE
  // matches, even though its values already equal the new ones.
  EXPECT_EQ(Exec(update), 1);
}

TEST_F(StatementFormsTest, DeleteOfNoRowIsNoErrorAndARollbackUndoesADelete) {
  // Sample 42 does not exist; deleting no rows is not an error.
  EXEC_CHECKED("DELETE FROM MeasuredData WHERE SampleID = 42");
  // Engine 1 has units 1 to 3 in Cylinder.
  EXPECT_EQ(Exec("DELETE FROM Cylinder WHERE EngineID = 1"), 3);
  SqliteExec("DELETE FROM Cylinder WHERE EngineID = 1");
  const std::string cylinders = "SELECT EngineID, UnitNo FROM Cylinder ORDER BY 1, 2";
  EXPECT_EQ(Select(cylinders), SqliteSelect(cylinders));

  const std::string samples = "SELECT SampleID FROM SampleData ORDER BY 1";
  const std::string measured = "SELECT SampleID, UnitNo FROM MeasuredData ORDER BY 1, 2";
  const TRows samples_before = Select(samples);
  const TRows measured_before = Select(measured);
  ship_db_.StartTransaction();
  // Sample 1 has three measured units; the children go first, then the sample itself.
  EXPECT_EQ(Exec("DELETE FROM MeasuredData WHERE SampleID = 1"), 3);
  EXPECT_EQ(Exec("DELETE FROM SampleData WHERE SampleID = 1"), 1);
  EXPECT_EQ(Select(samples).size(), samples_before.size() - 1) << "the transaction sees its deletion";
  // Rollback brings back both tables' rows, as the comparisons with the earlier snapshots check.
  ship_db_.Rollback();
  EXPECT_EQ(Select(samples), samples_before);
  EXPECT_EQ(Select(measured), measured_before);
}

// The trend chart sends its dates as date parameters: both bounds included, across a year end,
// as the same statement with quoted date texts gives.
TEST_F(StatementFormsTest, DateParametersActAsTheirQuotedDates) {
  const std::string samples =
      "SELECT a.SampleID FROM SampleData a WHERE a.DateSampled >= :DateFrom AND a.DateSampled <= :DateTo "
      "ORDER BY a.SampleID";
  // The same three ranges as the quoted-date SELECT cases: both bounds included, a range across
  // the year end, and a range between samples that finds none.
  const struct {
    const char* From;
    const char* To;
  } ranges[] = {{"3/7/2009", "4/2/2009"}, {"11/30/2008", "3/7/2009"}, {"3/8/2009", "4/1/2009"}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::string(range.From) + " to " + range.To);
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(samples);
    // StrToDate parses with the fixture's invariant settings, so "3/7/2009" means March 7.
    query.Params().ParamByName("DateFrom").SetAsDate(rtl::StrToDate(range.From));
    query.Params().ParamByName("DateTo").SetAsDate(rtl::StrToDate(range.To));
    query.Open();
    // Compared with the same statement written with quoted dates rather than with fixed rows, so
    // both forms must agree.
    EXPECT_EQ(RowsOf(query), Select("SELECT a.SampleID FROM SampleData a WHERE a.DateSampled >= '" +
                                    std::string(range.From) + "' AND a.DateSampled <= '" + range.To +
                                    "' ORDER BY a.SampleID"));
  }
}

// The forms send identifiers as parameters: an integer parameter, or a large integer past the
// integer range, in a join's WHERE, a SELECT *, an UPDATE and an INSERT gives what the same
// statement with the identifier's literal gives.
TEST_F(StatementFormsTest, IdentifierParametersActAsTheirLiterals) {
  // Runs a query with the given parameters and returns its rows. Values above INT32_MAX go as
  // large integers; the rest go as 32-bit integers.
  auto rows = [](const std::string& text, const std::vector<std::pair<const char*, int64_t>>& values) {
    qvx::TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    for (const auto& [name, value] : values) {
      if (value > INT32_MAX) {
        query.Params().ParamByName(name).SetAsLargeInt(value);
      } else {
        query.Params().ParamByName(name).SetAsInteger(static_cast<int32_t>(value));
      }
    }
    query.Open();
    return RowsOf(query);
  };
  const std::string units = "SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE ";
  EXPECT_EQ(
      rows(units + "a.EngineID = :EngineID AND a.ProductID = b.ProductID  ORDER BY 1", {{"EngineID", 1}}),
      Select(units + "a.EngineID = 1 AND a.ProductID = b.ProductID  ORDER BY 1"));
  // Equality alone would pass if both sides were empty, so the count of engine 1's three units is
  // checked too.
  EXPECT_EQ(
      rows(units + "a.EngineID = :EngineID AND a.ProductID = b.ProductID  ORDER BY 1", {{"EngineID", 1}})
          .size(),
      3u);
  EXPECT_EQ(rows("SELECT * FROM SampleData WHERE SampleID = :SampleID", {{"SampleID", 3}}),
            Select("SELECT * FROM SampleData WHERE SampleID = 3"));
  // INT32_MAX + 1 goes in as a large integer; the statement runs and matches no sample.
  EXPECT_TRUE(
      rows("SELECT * FROM SampleData WHERE SampleID = :SampleID", {{"SampleID", int64_t{INT32_MAX} + 1}})
          .empty());

  qvx::TQVXQuery update;
  update.SetDatabaseName("ShipData");
  // The same update as the literal UPDATE test, written with parameters.
  update.SetSQL(
      "UPDATE Cylinder SET ProductId = :ProductID,TestUnit = '' WHERE EngineID = :EngineID AND UnitNo = "
      ":UnitNo");
  update.Params().ParamByName("ProductID").SetAsInteger(3);
  update.Params().ParamByName("EngineID").SetAsInteger(1);
  update.Params().ParamByName("UnitNo").SetAsInteger(2);
  update.ExecSQL();
  // One row: engine 1 unit 2.
  EXPECT_EQ(update.RowsAffected(), 1);
  qvx::TQVXQuery insert;
  insert.SetDatabaseName("ShipData");
  // Positional parameters in the Cylinder column order.
  insert.SetSQL("INSERT INTO Cylinder VALUES (:EngineID, :ProductID, :UnitNo, :TestUnit)");
  insert.Params().ParamByName("EngineID").SetAsInteger(3);
  insert.Params().ParamByName("ProductID").SetAsInteger(3);
  insert.Params().ParamByName("UnitNo").SetAsInteger(1);
  insert.Params().ParamByName("TestUnit").SetAsString("Y");
  insert.ExecSQL();
  // The parameterized update changed engine 1 unit 2, and the insert added (3, 3, 1, 'Y'). Both
  // match what the literal statements gave in the tests above.
  EXPECT_EQ(Select("SELECT EngineID, ProductID, UnitNo, TestUnit FROM Cylinder ORDER BY 1, 3"),
            (TRows{{"1", "1", "1", "Y"},
                   {"1", "3", "2", ""},
                   {"1", "2", "3", ""},
                   {"2", "2", "1", "Y"},
                   {"3", "3", "1", "Y"}}));
}

}  // namespace
}  // namespace app::contract

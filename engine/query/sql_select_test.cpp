// SELECT through the query component on the vessel database: the statements the program sends,
// the rows and column names it reads, the result cursor as a data set (fields by name,
// navigation, counts, Locate, read-only), and the errors of the SELECT grammar.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/query/query_component.h"
#include "engine/statements/expr_node_subquery.h"
#include "engine/statements/query_nodes.h"
#include "engine/statements/statement_nodes.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// Runs call and turns its outcome into a number the tests compare: 0 when nothing is thrown, the
// native code of an EQVXException, and -1 for any other std::exception. A test that expects 0
// therefore proves the statement ran, and a case listed with -1 only needs some failure.
// Exceptions of any other type are not caught here and pass on to the test.
int32_t SelectNativeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQVXException& error) {
    return error.NativeError();
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

// One outer row of a test: a column "s.SampleID" whose value the test sets.
class TSampleRow final : public TQVXColumnSource {
 public:
  // The value GetColumnValue hands out. Tests set it before each evaluation, so one expression can
  // be asked again under a new outer row.
  int32_t SampleID = 0;
  // Answers only the exact, case-sensitive pair "s" and "SampleID", as field 0, an integer of 4
  // bytes. Every other name gets false, and the unnamed bool is not read.
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool,
                  TQVXColumnInfo& info) override {
    if (table_name != "s" || field_name != "SampleID") return false;
    info.FieldNo = 0;
    info.OutputName = "SampleID";
    info.FieldType = qftInteger;
    info.DataSize = 4;
    return true;
  }
  // There is no record buffer. Reads go through GetColumnValue, which ignores the field number
  // because the row has one column.
  const uint8_t* CurrentRecordBuffer() override { return nullptr; }
  void GetColumnValue(TQVXVariant& value, int32_t) override { value.SetAsInteger(SampleID); }
  // The row has no BLOB column, so an empty text is all this gives.
  std::string ReadBlob(int32_t, const uint8_t*) override { return {}; }
};

// Four samples of two engines, their unit readings, and the engines.
class SqlSelectTest : public ShipDataTest {
 protected:
  // Each test runs while invariant format settings are held in settings_ for the fixture's life.
  // Expected texts such as '3/1/2026', 96.5 and 12500 are compared under them.
  SqlSelectTest() : settings_(rtl::FormatSettings::Invariant()) {}

  // The query nodes and the options pointer go into hooks_ before the base set-up and the Exec
  // calls below, so every statement sees them. options_ is a member, so the pointer stays valid,
  // and tests that change its fields later are read through it.
  void SetUp() override {
    InstallQueryNodes(hooks_);
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    // EngineID is not given. The expected rows elsewhere ("Aux Engine|2", "Main Engine|1") show
    // that the engines take 1 and 2 in insertion order.
    Exec(
        "INSERT INTO ShipEngine (EngineDesignation, EngineMake, NoOfCylinders, ProductID) VALUES "
        "('Main Engine', 'NORDHAV', 6, 3), ('Aux Engine', 'Vestland', 4, 5)");
    // The samples take SampleID 1 to 4 in this order. Sample 3 is the only one on engine 2 and has
    // a null ActualSpeed. Engine 1 has three samples, with speeds 96.5, 97 and 95.
    Exec(
        "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) VALUES "
        "(1, 'Rotterdam', '3/1/2026', 12500, 96.5), (1, 'Hamburg', '4/2/2026', 12900, 97),"
        "(2, 'Antwerp', '3/15/2026', 800, null), (1, 'Santos', '5/20/2026', 13400, 95)");
    // Sample 2 unit 1 is null in Iron, Bn and Water, and sample 1 unit 1 has a null Water. Iron
    // above 30 occurs only for samples 1 (31), 2 (44) and 4 (52). Later cases rely on these
    // values.
    Exec(
        "INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn, Water) VALUES "
        "(1, 1, 3, 25, 40, null), (1, 2, 3, 31, 38, 0.2), (2, 1, 3, null, null, null),"
        "(2, 2, 3, 44, 35, 0.1), (3, 1, 5, 12, null, null), (4, 1, 3, 52, 30, 0.3)");
  }

  // A new query for each statement. A failure surfaces as an exception from ExecSQL, which
  // SelectNativeOf can turn into its native code.
  void Exec(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // The rows of a SELECT as text: cells joined by '|', null as "NULL".
  std::vector<std::string> Rows(const std::string& text, std::vector<std::string>* names = nullptr) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    // Names are cleared and filled only when the caller asks for them, in field order, as the
    // result reports them.
    if (names != nullptr) {
      names->clear();
      for (int32_t i = 0; i < query.Fields().Count(); ++i) names->push_back(query.Fields()[i].FieldName());
    }
    std::vector<std::string> rows;
    // Rows are read from First until Eof, so a result with no row gives an empty vector.
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.Fields().Count(); ++i) {
        const data::TField& field = query.Fields()[i];
        // A null cell shows as "NULL" and any other cell through AsString. A text cell holding
        // "NULL" would look the same as a null.
        row += (i ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  rtl::ScopedFormatSettings settings_;
  // The options that hooks_ points at. Tests flip fields such as SubqueryValueSet or
  // SetMergeDropsRepeats between statements, and the next statement reads the new value.
  TQVXEngineOptions options_;
};

TEST_F(SqlSelectTest, OneTableListsOrderByPositionAndWhere) {
  std::vector<std::string> names;
  // ORDER BY 1 sorts by designation, so "Aux Engine" (EngineID 2) comes before "Main Engine"
  // (EngineID 1).
  EXPECT_EQ(Rows("SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1", &names),
            (std::vector<std::string>{"Aux Engine|2", "Main Engine|1"}));
  EXPECT_EQ(names, (std::vector<std::string>{"EngineDesignation", "EngineID"}));
  // Lower-case "where", the column written as "EngineId" and trailing blanks are all accepted.
  // Only sample 3 has engine 2.
  EXPECT_EQ(Rows("SELECT EngineId  FROM SampleData where EngineId = 2 "), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Rows("SELECT SampleID, Port FROM SampleData WHERE SampleID = 3"),
            (std::vector<std::string>{"3|Antwerp"}));
  // A WHERE that matches nothing gives an empty vector rather than an error.
  EXPECT_TRUE(Rows("SELECT * FROM SampleData WHERE SampleID = 99").empty());
}

TEST_F(SqlSelectTest, JoinsWrittenInWhereWithAliasesAndRepeatedColumns) {
  std::vector<std::string> names;
  EXPECT_EQ(Rows("SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = "
                 "b.EngineID  and SampleID = 3",
                 &names),
            (std::vector<std::string>{"3|Aux Engine"}));
  // The result name keeps the spelling of the select list ("SampleId"), not the table's.
  EXPECT_EQ(names, (std::vector<std::string>{"SampleId", "EngineDesignation"}));
  // The engine 1 samples are ordered by DateSampled descending: 4 (5/20), 2 (4/2), then 1 (3/1),
  // after Aux Engine's single sample 3.
  EXPECT_EQ(Rows("SELECT a.SampleID, b.EngineDesignation FROM SampleData a, ShipEngine b WHERE a.EngineID = "
                 "b.EngineID ORDER BY b.EngineDesignation ASC, a.DateSampled DESC"),
            (std::vector<std::string>{"3|Aux Engine", "4|Main Engine", "2|Main Engine", "1|Main Engine"}));
  EXPECT_EQ(Rows("SELECT a.SampleID, a.ActualSpeed, a.ActualSpeed FROM SampleData a WHERE a.SampleID In "
                 "(1,3,4) ORDER BY a.SampleID",
                 &names),
            (std::vector<std::string>{"1|96.5|96.5", "3|NULL|NULL", "4|95|95"}));
  // The same column listed twice gets the suffix _1 on its second occurrence. Sample 3's null
  // speed shows as NULL in both columns.
  EXPECT_EQ(names, (std::vector<std::string>{"SampleID", "ActualSpeed", "ActualSpeed_1"}));
  EXPECT_EQ(
      Rows("SELECT a.SampleID, a.UnitNo, b.EngineDesignation, c.Port FROM MeasuredData a, ShipEngine b, "
           "SampleData c WHERE a.SampleID = c.SampleID AND c.EngineID = b.EngineID AND b.EngineID = 2"),
      (std::vector<std::string>{"3|1|Aux Engine|Antwerp"}));
}

// Outer joins whose ON is a single equality: the pair becomes the join's key and nothing else of the
// ON is left to test, so each row of the preserved side keeps its matches or its one null row.
TEST_F(SqlSelectTest, OuterJoinsOnASingleEqualityKeepTheUnmatchedRows) {
  // Boiler has no samples, so every outer join that keeps ShipEngine's rows gives it one null
  // partner.
  Exec(
      "INSERT INTO ShipEngine (EngineDesignation, EngineMake, NoOfCylinders, ProductID) VALUES "
      "('Boiler', 'Alfa Laval', 0, 5)");
  struct TOuterJoinCase {
    const char* text;
    std::vector<std::string> rows;
  };
  // LEFT, RIGHT with the sides swapped, and FULL give the same five rows. Every sample has an
  // engine, so FULL adds nothing on the SampleData side. No Port equals a designation, so each of
  // the four samples keeps a single null row. The self-join on the key matches each row once.
  const std::vector<TOuterJoinCase> cases = {
      {"SELECT e.EngineDesignation, s.SampleID FROM ShipEngine e LEFT JOIN SampleData s ON e.EngineID = "
       "s.EngineID ORDER BY 1, 2",
       {"Aux Engine|3", "Boiler|NULL", "Main Engine|1", "Main Engine|2", "Main Engine|4"}},
      {"SELECT e.EngineDesignation, s.SampleID FROM SampleData s RIGHT OUTER JOIN ShipEngine e ON "
       "s.EngineID = e.EngineID ORDER BY 1, 2",
       {"Aux Engine|3", "Boiler|NULL", "Main Engine|1", "Main Engine|2", "Main Engine|4"}},
      {"SELECT e.EngineDesignation, s.SampleID FROM ShipEngine e FULL JOIN SampleData s ON e.EngineID = "
       "s.EngineID ORDER BY 1, 2",
       {"Aux Engine|3", "Boiler|NULL", "Main Engine|1", "Main Engine|2", "Main Engine|4"}},
      {"SELECT s.Port, e.EngineID FROM SampleData s LEFT JOIN ShipEngine e ON s.Port = e.EngineDesignation "
       "ORDER BY 1",
       {"Antwerp|NULL", "Hamburg|NULL", "Rotterdam|NULL", "Santos|NULL"}},
      {"SELECT a.SampleID, b.SampleID FROM SampleData a LEFT JOIN SampleData b ON a.SampleID = b.SampleID "
       "ORDER BY 1",
       {"1|1", "2|2", "3|3", "4|4"}},
  };
  for (const TOuterJoinCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> rows;
    // The lambda fills rows by reference. The native 0 also checks that no exception left Rows.
    EXPECT_EQ(SelectNativeOf([&] { rows = Rows(c.text); }), 0);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(SqlSelectTest, NullComparisonsConcatenationAndQuotedAliases) {
  // Sample 2 unit 1 is all null and fails the three "<> null" tests, while unit 2 passes. In this
  // dialect "x <> null" holds for a value that is not null.
  EXPECT_EQ(Rows("SELECT a.SampleID, a.UnitNo FROM MeasuredData a, SampleData b WHERE (a.Iron <> null or "
                 "a.Bn <> null or a.Water <> null) and a.SampleID = b.SampleID and b.SampleID = 2"),
            (std::vector<std::string>{"2|2"}));
  // "Iron = null" matches the row whose Iron is null (sample 2 unit 1), so it acts as IS NULL
  // here.
  EXPECT_EQ(Rows("SELECT SampleID FROM MeasuredData WHERE Iron = null"), (std::vector<std::string>{"2"}));
  std::vector<std::string> names;
  // The integer 12500 is joined as text, giving "12500 Hrs" followed by the port. The second alias
  // is a quoted text without AS.
  EXPECT_EQ(Rows("SELECT a.EngineRunningHours || ' Hrs' || a.Port as 'Running Hours', a.DateSampled 'Date "
                 "Sampled' FROM SampleData a WHERE a.SampleID = 1",
                 &names),
            (std::vector<std::string>{"12500 HrsRotterdam|3/1/2026"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Running Hours", "Date Sampled"}));
}

TEST_F(SqlSelectTest, DatesAgainstLocaleDateText) {
  // The bounds are inclusive: 3/1 and 4/2 pass, and 5/20 (sample 4) fails. Ordered by date, the
  // result is 1 (3/1), 3 (3/15), 2 (4/2).
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData a WHERE a.DateSampled >= '3/1/2026' AND a.DateSampled <= "
                 "'4/2/2026' ORDER BY a.DateSampled"),
            (std::vector<std::string>{"1", "3", "2"}));
}

TEST_F(SqlSelectTest, DistinctGroupingTopAndParameters) {
  EXPECT_EQ(Rows("SELECT DISTINCT EngineID FROM SampleData ORDER BY EngineID"),
            (std::vector<std::string>{"1", "2"}));
  // Engine 1 has three samples with a top speed of 97. Engine 2 has one, so HAVING COUNT(*) > 1
  // drops it.
  EXPECT_EQ(Rows("SELECT EngineID, COUNT(*) AS Samples, MAX(ActualSpeed) FROM SampleData GROUP BY EngineID "
                 "HAVING COUNT(*) > 1"),
            (std::vector<std::string>{"1|3|97"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM MeasuredData"), (std::vector<std::string>{"6"}));
  // TOP 2 after the descending date sort keeps 5/20 and 4/2.
  EXPECT_EQ(Rows("SELECT TOP 2 SampleID, DateSampled FROM SampleData ORDER BY DateSampled DESC"),
            (std::vector<std::string>{"4|5/20/2026", "2|4/2/2026"}));
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData ORDER BY 1 DESC"),
            (std::vector<std::string>{"4", "3", "2", "1"}));

  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  // The :Sample parameter is bound by name before Open. Sample 1 has units 1 and 2.
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Params().ParamByName("Sample").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  // FieldByName finds "Iron" when asked for "iron".
  EXPECT_EQ(query.FieldByName("iron").AsInteger(), 25);
  query.Next();
  EXPECT_EQ(query.FieldByName("UnitNo").AsInteger(), 2);
  // Locate moves back from the second row to UnitNo 1, whose Iron is 25, with no locate options
  // given.
  EXPECT_TRUE(query.Locate("UnitNo", rtl::Variant(int32_t{1}), {}));
  EXPECT_EQ(query.FieldByName("Iron").AsInteger(), 25);
  EXPECT_FALSE(query.CanModify()) << "a result that is not live is read-only";
}

TEST_F(SqlSelectTest, WhereOfOneCopiedTableReadsShownAndUnshownColumns) {
  // The rows of one table are copied into the result: WHERE reads the columns the list shows and
  // those it does not show by their own names, plain or qualified.
  struct TCase {
    const char* sql;
    std::vector<std::string> rows;
  };
  const TCase cases[] = {
      {"SELECT Iron, Bn FROM MeasuredData WHERE Bn > 37 ORDER BY Iron", {"25|40", "31|38"}},
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE Water IS NULL AND SampleID < 3 ORDER BY Iron",
       {"1|NULL", "1|25"}},
      {"SELECT m.UnitNo, m.Iron FROM MeasuredData m WHERE m.SampleID = 2 ORDER BY m.UnitNo",
       {"1|NULL", "2|44"}},
      {"SELECT iron FROM MeasuredData WHERE IRON > 40 ORDER BY Iron", {"44", "52"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Rows(c.sql), c.rows) << c.sql;
}

TEST_F(SqlSelectTest, SelectListsOfOneCopiedTableShowTheirColumnsUnderTheirNames) {
  // A copied table's select list: names given to other columns, columns shown twice, letter case,
  // qualifiers, DISTINCT and ORDER BY by a shown name; the columns and their names as shown.
  struct TCase {
    const char* sql;
    std::vector<std::string> names;
    std::vector<std::string> rows;
  };
  const TCase cases[] = {
      {"SELECT b.UnitNo, b.Iron, b.Bn FROM MeasuredData b WHERE b.SampleID = 1 ORDER BY b.UnitNo ASC",
       {"UnitNo", "Iron", "Bn"},
       {"1|25|40", "2|31|38"}},
      {"SELECT UnitNo AS Iron, Iron AS UnitNo FROM MeasuredData WHERE SampleID = 1 ORDER BY Iron",
       {"Iron", "UnitNo"},
       {"1|25", "2|31"}},
      {"SELECT Iron AS Bn, Bn FROM MeasuredData WHERE SampleID = 1 ORDER BY 1",
       {"Bn", "Bn_1"},
       {"25|40", "31|38"}},
      {"SELECT Bn, Iron AS Bn FROM MeasuredData WHERE SampleID = 1 ORDER BY Bn",
       {"Bn", "Bn_1"},
       {"38|31", "40|25"}},
      {"SELECT iron, IRON, UnitNo FROM MeasuredData WHERE SampleID = 2 ORDER BY UnitNo",
       {"iron", "IRON_1", "UnitNo"},
       {"NULL|NULL|1", "44|44|2"}},
      {"SELECT m.unitno, M.IRON AS w FROM MeasuredData m WHERE m.SampleID = 1 ORDER BY w DESC",
       {"unitno", "w"},
       {"2|31", "1|25"}},
      {"SELECT DISTINCT ProductID, SampleID AS ProductID FROM MeasuredData ORDER BY 2",
       {"ProductID", "ProductID_1"},
       {"3|1", "3|2", "5|3", "3|4"}},
      {"SELECT DISTINCT UnitNo FROM MeasuredData ORDER BY UnitNo", {"UnitNo"}, {"1", "2"}},
      {"SELECT UnitNo AS x, Iron AS x FROM MeasuredData WHERE SampleID = 4", {"x", "x_1"}, {"1|52"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(Rows(c.sql, &names), c.rows) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

TEST_F(SqlSelectTest, LiveRequestsAndReadOnlyResults) {
  {
    // The search dialog asks a join with computed columns for a live result and reads it.
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    // The join with a computed column is asked for as live but opens read-only, as CanModify
    // shows.
    query.SetRequestLive(true);
    query.SetSQL(
        "SELECT a.SampleID, b.EngineDesignation || ' / ' || a.Port AS Place FROM SampleData a, ShipEngine b "
        "WHERE a.EngineID = b.EngineID ORDER BY a.SampleID");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 4);
    EXPECT_EQ(query.FieldByName("Place").AsString(), "Main Engine / Rotterdam");
    EXPECT_FALSE(query.CanModify());
  }
  {
    // One table without computed columns is the table itself: a change goes to the table.
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetRequestLive(true);
    query.SetSQL("SELECT SampleID, Port FROM SampleData WHERE EngineID = 1 ORDER BY SampleID");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    // One table without computed columns gives a result that can be edited. Edit, set and Post
    // write to SampleData, and the Rows call below reads the change back.
    ASSERT_TRUE(query.CanModify());
    query.Edit();
    query.FieldByName("Port").SetAsString("Rotterdam Europoort");
    query.Post();
  }
  EXPECT_EQ(Rows("SELECT Port FROM SampleData WHERE SampleID = 1"),
            (std::vector<std::string>{"Rotterdam Europoort"}));
  // The database is closed before it is marked read-only. A live request after that still gives a
  // read-only result.
  ship_db_->Close();
  ship_db_->SetReadOnly(true);
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetRequestLive(true);
  query.SetSQL("SELECT SampleID, Port FROM SampleData");
  query.Open();
  EXPECT_FALSE(query.CanModify()) << "a read-only database gives a read-only result";
}

TEST_F(SqlSelectTest, SubqueriesScalarInExistsAndQuantified) {
  struct TCase {
    const char* sql;
    std::vector<std::string> rows;
  };
  const TCase cases[] = {
      {"SELECT SampleID FROM SampleData WHERE EngineID IN (SELECT EngineID FROM ShipEngine WHERE "
       "NoOfCylinders = 4)",
       {"3"}},
      {"SELECT SampleID FROM SampleData WHERE SampleID NOT IN (SELECT SampleID FROM MeasuredData WHERE Iron "
       "> 30) "
       "ORDER BY SampleID",
       {"3"}},
      // Correlated: the inner WHERE reads the outer row.
      {"SELECT s.SampleID FROM SampleData s WHERE EXISTS (SELECT * FROM MeasuredData m WHERE m.SampleID = "
       "s.SampleID AND m.UnitNo = 2) ORDER BY s.SampleID",
       {"1", "2"}},
      {"SELECT s.SampleID, (SELECT MAX(Iron) FROM MeasuredData m WHERE m.SampleID = s.SampleID) AS MaxIron "
       "FROM "
       "SampleData s ORDER BY s.SampleID",
       {"1|31", "2|44", "3|12", "4|52"}},
      {"SELECT SampleID FROM MeasuredData WHERE Iron > ALL (SELECT Iron FROM MeasuredData WHERE SampleID = "
       "1) "
       "ORDER BY SampleID",
       {"2", "4"}},
      {"SELECT SampleID FROM MeasuredData WHERE Iron < ANY (SELECT Iron FROM MeasuredData WHERE SampleID = "
       "3) "
       "ORDER BY SampleID",
       {}},
      // No row of an empty subquery violates x op ALL.
      {"SELECT COUNT(*) FROM MeasuredData WHERE UnitNo > ALL (SELECT UnitNo FROM MeasuredData WHERE SampleID "
       "= 99)",
       {"6"}},
      {"SELECT COUNT(*) FROM MeasuredData WHERE UnitNo > ANY (SELECT UnitNo FROM MeasuredData WHERE SampleID "
       "= 99)",
       {"0"}},
      {"SELECT EngineDesignation FROM ShipEngine WHERE EngineID = (SELECT EngineID FROM SampleData WHERE "
       "SampleID = "
       "3)",
       {"Aux Engine"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Rows(c.sql), c.rows) << c.sql;
}

TEST_F(SqlSelectTest, SubqueryErrorsGiveTheirNatives) {
  struct TCase {
    const char* sql;
    int32_t native;
  };
  // In order: an IN subquery with two columns, a scalar subquery over both engines' rows, and a
  // scalar subquery that finds no row. Each gives its own native code.
  const TCase cases[] = {
      {"SELECT SampleID FROM SampleData WHERE EngineID IN (SELECT EngineID, NoOfCylinders FROM ShipEngine)",
       20246},
      {"SELECT SampleID FROM SampleData WHERE EngineID = (SELECT EngineID FROM ShipEngine)", 20247},
      {"SELECT SampleID FROM SampleData WHERE EngineID = (SELECT EngineID FROM ShipEngine WHERE EngineID = "
       "9)",
       20249},
  };
  for (const TCase& c : cases) EXPECT_EQ(SelectNativeOf([&] { Rows(c.sql); }), c.native) << c.sql;
}

TEST_F(SqlSelectTest, SubqueriesRunAsOftenAsTheirOuterRowsNeed) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  // Nodes are built directly on the query, so expressions can be parsed and evaluated outside a
  // statement.
  TQVXStatementNodes nodes(query, 0);
  TSampleRow row;
  // Each condition reads s.SampleID from row through Bind, so setting row.SampleID before
  // GetBooleanValue chooses the outer value.
  const auto condition = [&](TQVXLexer& lexer) {
    lexer.NextCommand();
    std::unique_ptr<TQVXExpression> expression = nodes.NewExpression();
    expression->ParseCondition(lexer);
    expression->Bind(&row, nullptr);
    return expression;
  };
  // The subquery is the root's last operand, both for IN and for EXISTS. dynamic_cast gives null
  // for any other node, which the ASSERT_NE calls catch.
  const auto subquery_of = [](TQVXExpression& expression) {
    return dynamic_cast<TQVXExprNodeSubquery*>(
        &expression.Root()->Operand(expression.Root()->OperandCount() - 1));
  };

  // With its values hashed and without: the probes of IN search the result only without.
  std::string answers;
  for (const bool value_set : {true, false}) {
    options_.SubqueryValueSet = value_set;
    TQVXLexer in_lexer("s.SampleID IN (SELECT SampleID FROM MeasuredData WHERE Iron > 30)", nullptr);
    std::unique_ptr<TQVXExpression> in = condition(in_lexer);
    TQVXExprNodeSubquery* in_node = subquery_of(*in);
    ASSERT_NE(in_node, nullptr);
    EXPECT_FALSE(in_node->IsCorrelated());
    answers.clear();
    // The samples with Iron above 30 are 1, 2 and 4, so the probes 1,1,1,3,3,4 answer T,T,T,F,F,T.
    // Without the hashed set, only the changes of value (1, 3, 4) search the result, which makes 3
    // searches. With the set there are none.
    for (int32_t sample : {1, 1, 1, 3, 3, 4}) {
      row.SampleID = sample;
      answers += in->GetBooleanValue() ? "T" : "F";
    }
    EXPECT_EQ(answers, "TTTFFT");
    EXPECT_EQ(in_node->RunCount(), 1) << "an uncorrelated subquery runs once";
    EXPECT_EQ(in_node->ValueSet() != nullptr, value_set);
    EXPECT_EQ(in_node->SearchCount(), value_set ? 0 : 3)
        << "an equal value asked again is answered from the last answer";
  }

  // Run per outer row, or once for every row and answered by the row's key.
  for (const bool keyed : {false, true}) {
    options_.SubqueryKeyedAnswers = keyed;
    TQVXLexer exists_lexer(
        "EXISTS (SELECT * FROM MeasuredData m WHERE m.SampleID = s.SampleID AND m.UnitNo = 2)", nullptr);
    std::unique_ptr<TQVXExpression> exists = condition(exists_lexer);
    TQVXExprNodeSubquery* exists_node = subquery_of(*exists);
    ASSERT_NE(exists_node, nullptr);
    EXPECT_TRUE(exists_node->IsCorrelated());
    answers.clear();
    // Unit 2 exists for samples 1 and 2, so the answers are T,T,F,F,T. Unkeyed, the five probes
    // cause four runs, one per distinct value 1 to 4, because the second 2 is not run again.
    // Keyed, there is one run for all of them.
    for (int32_t sample : {1, 2, 3, 4, 2}) {
      row.SampleID = sample;
      answers += exists->GetBooleanValue() ? "T" : "F";
    }
    EXPECT_EQ(answers, "TTFFT");
    EXPECT_EQ(exists_node->RunCount(), keyed ? 1 : 4)
        << "a correlated subquery runs once per distinct outer value, or once keyed by it";
  }

  // A qualifier that is the real name of the table the subquery reads under an alias may name an
  // enclosing row: bound to a plain row, not an operator, whether the subquery reads it is
  // settled when first asked, and the answers are those of the forms above.
  options_.SubqueryKeyedAnswers = false;
  // The row binding answers only "s", so MeasuredData.Iron stays the inner table's. The subquery
  // is therefore uncorrelated and runs once.
  TQVXLexer aliased_in_lexer(
      "s.SampleID IN (SELECT m.SampleID FROM MeasuredData m WHERE MeasuredData.Iron > 30)", nullptr);
  std::unique_ptr<TQVXExpression> aliased_in = condition(aliased_in_lexer);
  TQVXExprNodeSubquery* aliased_in_node = subquery_of(*aliased_in);
  ASSERT_NE(aliased_in_node, nullptr);
  answers.clear();
  for (int32_t sample : {1, 3, 4}) {
    row.SampleID = sample;
    answers += aliased_in->GetBooleanValue() ? "T" : "F";
  }
  EXPECT_EQ(answers, "TFT");
  EXPECT_FALSE(aliased_in_node->IsCorrelated());
  EXPECT_EQ(aliased_in_node->RunCount(), 1);

  // Correlated through s.SampleID, while MeasuredData.UnitNo is read from the inner table. The
  // four distinct samples cause four runs.
  TQVXLexer aliased_exists_lexer(
      "EXISTS (SELECT * FROM MeasuredData m WHERE m.SampleID = s.SampleID AND MeasuredData.UnitNo = 2)",
      nullptr);
  std::unique_ptr<TQVXExpression> aliased_exists = condition(aliased_exists_lexer);
  TQVXExprNodeSubquery* aliased_exists_node = subquery_of(*aliased_exists);
  ASSERT_NE(aliased_exists_node, nullptr);
  EXPECT_TRUE(aliased_exists_node->IsCorrelated());
  answers.clear();
  for (int32_t sample : {1, 2, 3, 4}) {
    row.SampleID = sample;
    answers += aliased_exists->GetBooleanValue() ? "T" : "F";
  }
  EXPECT_EQ(answers, "TTFF");
  EXPECT_EQ(aliased_exists_node->RunCount(), 4);
}

TEST_F(SqlSelectTest, SetOperationsCombineBlocks) {
  // UNION merges engines {1, 2} from both sides without repeats. UNION ALL keeps all 4 + 2 rows.
  EXPECT_EQ(Rows("SELECT EngineID FROM SampleData UNION SELECT EngineID FROM ShipEngine ORDER BY EngineID"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Rows("SELECT EngineID FROM SampleData UNION ALL SELECT EngineID FROM ShipEngine").size(), 6u);
  // The samples {1, 2, 3, 4} minus {1, 2, 4} (Iron above 30) leave 3.
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData EXCEPT SELECT SampleID FROM MeasuredData WHERE Iron > 30"),
            (std::vector<std::string>{"3"}));
  // The operations run left to right. The samples intersected with those having a unit 2 give {1,
  // 2}, and the union with Iron = 12 adds 3.
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData INTERSECT SELECT SampleID FROM MeasuredData WHERE UnitNo = "
                 "2 UNION "
                 "SELECT SampleID FROM MeasuredData WHERE Iron = 12"),
            (std::vector<std::string>{"1", "2", "3"}));
  // INTO is refused on a set operation and gives a native code instead of a table.
  EXPECT_EQ(SelectNativeOf([&] {
              Rows("SELECT SampleID INTO PortList FROM SampleData UNION SELECT UnitNo FROM MeasuredData");
            }),
            20272);
}

TEST_F(SqlSelectTest, SetOperationsTakeRepeatsWithinASideOnce) {
  // Repeats within one side, nulls among them (equal to one another here), and texts that differ
  // only in case.
  Exec("CREATE TABLE Calls (Port VARCHAR(20), Berth INTEGER)");
  // Calls repeats rows within itself: 'Santos' twice, (NULL, NULL) twice, and 'Houston' twice.
  // Visits repeats 'Houston' as well.
  Exec(
      "INSERT INTO Calls VALUES ('Santos', 4), ('santos', 4), ('Santos', 4), (NULL, 4), (NULL, NULL), "
      "(NULL, NULL), ('Houston', NULL), ('Houston', NULL)");
  Exec("CREATE TABLE Visits (Port VARCHAR(20), Berth INTEGER)");
  Exec("INSERT INTO Visits VALUES ('Houston', NULL), ('Houston', NULL), (NULL, NULL), ('Hamburg', 2)");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"SELECT Port, Berth FROM Calls UNION SELECT Port, Berth FROM Visits",
       {"Hamburg|2", "Houston|NULL", "NULL|4", "NULL|NULL", "Santos|4", "santos|4"}},
      {"SELECT Port, Berth FROM Calls WHERE Berth = 4 UNION SELECT Port, Berth FROM Calls WHERE Berth = 4",
       {"NULL|4", "Santos|4", "santos|4"}},
      {"SELECT Port, Berth FROM Calls INTERSECT SELECT Port, Berth FROM Visits",
       {"Houston|NULL", "NULL|NULL"}},
      {"SELECT Port, Berth FROM Calls EXCEPT SELECT Port, Berth FROM Visits",
       {"NULL|4", "Santos|4", "santos|4"}},
      {"SELECT Port FROM Calls UNION SELECT Port FROM Visits",
       {"Hamburg", "Houston", "NULL", "Santos", "santos"}},
  };
  // The repeats go in the merge, or by the result table's unique index.
  for (const bool in_merge : {true, false}) {
    // Both settings must remove the same repeats: in the merge, or through the result table's
    // unique index.
    options_.SetMergeDropsRepeats = in_merge;
    for (const auto& [statement, rows] : cases) {
      std::vector<std::string> got = Rows(statement);
      // The results are sorted because the order of a set operation is not fixed here. A byte-wise
      // sort puts "Hamburg" < "Houston" < "NULL" < "Santos" < "santos", the order of the expected
      // lists.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, rows) << statement << (in_merge ? " (in the merge)" : "");
    }
  }
}

TEST_F(SqlSelectTest, IntoTablesAndTheirDatabases) {
  Exec("SELECT SampleID, Port INTO PortList FROM SampleData WHERE EngineID = 1");
  EXPECT_EQ(Rows("SELECT * FROM PortList ORDER BY SampleID"),
            (std::vector<std::string>{"1|Rotterdam", "2|Hamburg", "4|Santos"}));
  // MEMORY IMMEDIATE creates the table in memory. It is read back through the same MEMORY prefix.
  Exec("SELECT SampleID INTO MEMORY IMMEDIATE Ports FROM SampleData WHERE SampleID > 2");
  EXPECT_EQ(Rows("SELECT SampleID FROM MEMORY Ports ORDER BY SampleID"),
            (std::vector<std::string>{"3", "4"}));
  // TOP materialises above the select list: its rows are copied into the INTO table as well.
  Exec("SELECT TOP 2 SampleID, Port INTO FirstCalls FROM SampleData ORDER BY SampleID");
  EXPECT_EQ(Rows("SELECT * FROM FirstCalls ORDER BY SampleID"),
            (std::vector<std::string>{"1|Rotterdam", "2|Hamburg"}));
  Exec("SELECT TOP 1 SampleID INTO MEMORY IMMEDIATE LastCall FROM SampleData ORDER BY SampleID DESC");
  EXPECT_EQ(Rows("SELECT SampleID FROM MEMORY LastCall"), (std::vector<std::string>{"4"}));
  // Computed columns and aliases: the INTO table has the columns the result shows, under their names.
  Exec("SELECT Port AS Harbour, ActualSpeed * 2 AS Twice INTO SpeedList FROM SampleData WHERE EngineID = 1");
  std::vector<std::string> names;
  // Twice is ActualSpeed * 2: 95 gives 190, 96.5 gives 193, and 97 gives 194, so Santos sorts
  // first.
  EXPECT_EQ(Rows("SELECT * FROM SpeedList ORDER BY Twice", &names),
            (std::vector<std::string>{"Santos|190", "Rotterdam|193", "Hamburg|194"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Harbour", "Twice"}));

  // A database part of INTO names another file, reached as a FROM reference reaches one; the
  // query's own database gets no such table.
  const std::string harbour = folder_.File("Harbour.qvx");
  {
    // A separate database object creates the Harbour file before any statement writes into it.
    TQVXDatabase creator;
    creator.SetDatabaseName("HarbourCreate");
    creator.SetDatabaseFileName(harbour);
    creator.CreateDatabase();
  }
  // The bracketed file path names the database in INTO, the same way a FROM reference does.
  Exec("SELECT SampleID, Port INTO [" + harbour + "].Calls FROM SampleData WHERE EngineID = 2");
  EXPECT_EQ(Rows("SELECT * FROM [" + harbour + "].Calls"), (std::vector<std::string>{"3|Antwerp"}));
  // The plain name is looked up in ShipData, which has no Calls table, so the native code is
  // 10303.
  EXPECT_EQ(SelectNativeOf([&] { Rows("SELECT * FROM Calls"); }), 10303);
}

TEST_F(SqlSelectTest, ParametersNeverNameTablesOrColumns) {
  struct TCase {
    const char* sql;
    int32_t native;
  };
  const TCase cases[] = {
      {"SELECT * FROM :TableName", 30180},
      {"SELECT * FROM SampleData, :TableName", 30181},
      {"SELECT SampleID INTO :TableName FROM SampleData", 30165},
      {"SELECT SampleID FROM SampleData ORDER BY :FieldName", 30187},
      {"SELECT SampleID FROM SampleData ORDER BY a.:FieldName", 30186},
  };
  for (const TCase& c : cases) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(c.sql);
    // Every parameter gets the text "SampleData", so the refusal comes from where the parameter
    // stands, not from a missing value.
    for (int32_t i = 0; i < query.Params().Count(); ++i) query.Params()[i].SetAsString("SampleData");
    EXPECT_EQ(SelectNativeOf([&] { query.Open(); }), c.native) << c.sql;
  }
}

TEST_F(SqlSelectTest, GrammarErrorsGiveTheirNatives) {
  struct TCase {
    const char* sql;
    int32_t native;
  };
  const TCase cases[] = {
      {"SELECT SampleID Port FROM", 30161},
      {"SELECT SampleID", 30161},
      {"SELECT SampleID WHERE", 30184},
      {"SELECT TOP x SampleID FROM SampleData", 30158},
      {"SELECT SampleID FROM SampleData ORDER SampleID", 30188},
      {"SELECT SampleID FROM SampleData GROUP SampleID", 30185},
      {"SELECT SampleID FROM SampleData a LEFT a JOIN ShipEngine b", 30171},
      {"SELECT SampleID FROM SampleData a LEFT OUTER WHERE SampleID = 1", 30175},
      {"SELECT SampleID FROM SampleData WHERE SampleID = 1 Port", 20260},
      {"SELECT SampleID FROM SampleData ORDER BY Nosuch", 30195},
      {"SELECT SampleID FROM SampleData ORDER BY 3", 20243},
      {"SELECT SampleID, COUNT(*) FROM SampleData GROUP BY EngineID", -1},
  };
  for (const TCase& c : cases) {
    const int32_t native = SelectNativeOf([&] { Rows(c.sql); });
    // A native below 0 in the table accepts any failure. The ungrouped SampleID only needs to
    // fail.
    if (c.native < 0) {
      EXPECT_NE(native, 0) << c.sql;
    } else {
      EXPECT_EQ(native, c.native) << c.sql;
    }
  }
}

TEST_F(SqlSelectTest, TheRealNameOfAnAliasedInnerTableMeansTheEnclosingTable) {
  // Inside, SampleData names the enclosing table; the inner one goes by s2.
  EXPECT_EQ(
      Rows("SELECT SampleID FROM SampleData WHERE EXISTS (SELECT * FROM SampleData s2 WHERE s2.EngineID = "
           "SampleData.EngineID AND s2.SampleID <> SampleData.SampleID) ORDER BY SampleID"),
      (std::vector<std::string>{"1", "2", "4"}));
  // Without an enclosing table of that name the qualifier stays the inner table's.
  EXPECT_EQ(
      Rows("SELECT EngineID FROM ShipEngine WHERE EngineID IN (SELECT s2.EngineID FROM SampleData s2 WHERE "
           "SampleData.Port = 'Antwerp')"),
      (std::vector<std::string>{"2"}));
}

TEST_F(SqlSelectTest, InsertSelectCopiesRowsAndChecksColumnCounts) {
  const auto count_rows = [&] { return Rows("SELECT COUNT(*) FROM MeasuredData").front(); };
  const auto rows_affected = [&](const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
    return query.RowsAffected();
  };
  // The UnitNo = 2 rows are sample 1 (Iron 31) and sample 2 (44). They are copied as unit 3 with
  // Iron 32 and 45, so 2 rows are affected.
  EXPECT_EQ(
      rows_affected("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) SELECT SampleID, 3, Iron + 1 FROM "
                    "MeasuredData WHERE UnitNo = 2"),
      2);
  EXPECT_EQ(Rows("SELECT SampleID, Iron FROM MeasuredData WHERE UnitNo = 3 ORDER BY SampleID"),
            (std::vector<std::string>{"1|32", "2|45"}));
  EXPECT_EQ(rows_affected("INSERT INTO MeasuredData SELECT * FROM MeasuredData WHERE 1 = 0"), 0);
  // The parenthesised SELECT copies the two unit 3 rows as unit 4. Together with the inserts
  // above, the count goes from 6 to 10.
  EXPECT_EQ(rows_affected(
                "INSERT INTO MeasuredData (SELECT SampleID, 4, ProductID FROM MeasuredData WHERE UnitNo = "
                "3)"),
            2);
  EXPECT_EQ(count_rows(), "10");

  struct TCase {
    const char* sql;
    int32_t native;
  };
  // A native of 0 in this table accepts any failure. The third case gives eight columns, more than
  // MeasuredData holds.
  const TCase cases[] = {
      // The SELECT must give as many columns as the list names, and no more than the table has.
      {"INSERT INTO MeasuredData (SampleID, UnitNo) SELECT SampleID FROM SampleData", 20259},
      {"INSERT INTO MeasuredData (SampleID) SELECT SampleID, EngineID FROM SampleData", 20259},
      {"INSERT INTO MeasuredData SELECT SampleID, UnitNo, ProductID, Iron, Bn, Water, CylOilFeedRate, UnitNo "
       "FROM "
       "MeasuredData",
       20259},
      // A row that the unique index refuses takes the rows before it back with it.
      {"INSERT INTO MeasuredData (SampleID, UnitNo) SELECT SampleID, 5 - SampleID FROM SampleData", 0},
      {"INSERT INTO MeasuredData SELECT * FROM MeasuredData ORDER BY SampleID UnitNo", 20260},
  };
  for (const TCase& c : cases) {
    const int32_t native = SelectNativeOf([&] { rows_affected(c.sql); });
    if (c.native == 0) {
      EXPECT_NE(native, 0) << c.sql;
    } else {
      EXPECT_EQ(native, c.native) << c.sql;
    }
    // After each failing case the count is still 10, so no row of a refused insert remains.
    EXPECT_EQ(count_rows(), "10") << c.sql;
  }
}

TEST_F(SqlSelectTest, DeepNestingIsRefused) {
  std::string nested = "SELECT EngineID FROM ShipEngine";
  // Twelve IN levels wrapped around the innermost SELECT exceed the nesting limit, native 30606.
  for (int i = 0; i < 12; ++i) nested = "SELECT EngineID FROM ShipEngine WHERE EngineID IN (" + nested + ")";
  EXPECT_EQ(SelectNativeOf([&] { Rows(nested); }), 30606);
  const std::string parentheses =
      "SELECT * FROM " + std::string(300, '(') + "ShipEngine" + std::string(300, ')');
  // Three hundred parentheses around a table name reach the same limit.
  EXPECT_EQ(SelectNativeOf([&] { Rows(parentheses); }), 30606);
  std::string two_levels =
      "SELECT EngineID FROM ShipEngine WHERE EngineID IN (SELECT EngineID FROM SampleData "
      "WHERE SampleID IN (SELECT SampleID FROM MeasuredData WHERE Iron > 40))";
  // Two levels pass. Iron above 40 gives samples 2 and 4, both on engine 1.
  EXPECT_EQ(Rows(two_levels), (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace qvx::testing
namespace qvx::testing {
namespace {
TEST_F(SqlSelectTest, OpenOfAStatementWithoutRowsFails) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("DELETE FROM SampleData WHERE SampleID = 99");
  // A DELETE has no result rows, so Open fails with 20001, even though no row matches SampleID 99.
  EXPECT_EQ(SelectNativeOf([&] { query.Open(); }), 20001);
}
}  // namespace
}  // namespace qvx::testing

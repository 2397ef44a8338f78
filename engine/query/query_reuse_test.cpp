// A query opened again and again: what it keeps between its runs (the tokens of its text) never
// shows in its rows. New parameter values give their own rows, a parameter gone is missed as on
// the first run, a new text is read anew, and every run reads the tables as they are then (after
// DDL, after another session's insert).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/components/testing/multi_user_ship_data.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/data/field.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

class QueryReuseTest : public ShipDataTest {
 protected:
  QueryReuseTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (2, 1, 21), "
        "(3, 3, 33), (3, 1, 31), (3, 2, 32)");
  }

  // The open query's rows, every column as text joined by "|", one text per row.
  static std::vector<std::string> Rows(TQVXQuery& query) { return RowTexts(query); }

  rtl::ScopedFormatSettings settings_;
};

using TRows = std::vector<std::string>;

TEST_F(QueryReuseTest, ParametersSetAnewGiveTheirOwnRowsOnEveryRun) {
  TQVXQuery named;
  named.SetDatabaseName("ShipData");
  named.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  // "?" markers take the parameters by position.
  TQVXQuery positional;
  positional.SetDatabaseName("ShipData");
  positional.SetParamCheck(false);
  positional.Params().CreateParam(data::ftInteger, "Sample");
  positional.Params().CreateParam(data::ftInteger, "Above");
  positional.SetSQL("SELECT UnitNo FROM MeasuredData WHERE SampleID = ? AND UnitNo > ? ORDER BY UnitNo");
  named.Prepare();
  struct TCase {
    int32_t sample;
    TRows named_rows;
    int32_t above;
    TRows positional_rows;
  };
  const TCase cases[] = {{3, {"1|31", "2|32", "3|33"}, 1, {"2", "3"}},
                         {1, {"1|11", "2|12"}, 0, {"1", "2"}},
                         {9, {}, 0, {}},
                         {3, {"1|31", "2|32", "3|33"}, 2, {"3"}}};
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.sample);
    named.Params().ParamByName("Sample").SetAsInteger(run.sample);
    named.Open();
    EXPECT_EQ(Rows(named), run.named_rows);
    EXPECT_EQ(named.RecordCount(), static_cast<int64_t>(run.named_rows.size()));
    named.Close();
    positional.Params()[0].SetAsInteger(run.sample);
    positional.Params()[1].SetAsInteger(run.above);
    positional.Open();
    EXPECT_EQ(Rows(positional), run.positional_rows);
    positional.Close();
  }

  // A value of another type reads as that type: the text compares as a number again.
  named.Params().ParamByName("Sample").SetAsString("2");
  named.Open();
  EXPECT_EQ(Rows(named), (TRows{"1|21"}));
  named.Close();
  named.Params().ParamByName("Sample").Clear();
  named.Open();
  EXPECT_EQ(Rows(named), TRows{}) << "a null parameter matches no row";
  named.Close();
}

TEST_F(QueryReuseTest, AParameterGoneOrANewTextIsReadAsOnTheFirstRun) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetParamCheck(false);
  query.SetSQL("SELECT Iron FROM MeasuredData WHERE SampleID = :Sample AND UnitNo = :Unit");
  query.Params().CreateParam(data::ftInteger, "Sample").SetAsInteger(1);
  query.Params().CreateParam(data::ftInteger, "Unit").SetAsInteger(2);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"12"}));
  query.Close();

  query.Params().Clear();
  query.Params().CreateParam(data::ftInteger, "Sample").SetAsInteger(1);
  const TSqlFailure missing = SqlFailureOf([&] { query.Open(); });
  EXPECT_EQ(missing.native, 30358) << missing.message;
  EXPECT_NE(missing.message.find("Value for parameter 'Unit' not found"), std::string::npos)
      << missing.message;
  EXPECT_FALSE(query.Active());

  query.Params().CreateParam(data::ftInteger, "Unit").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"11"})) << "the run after the failure takes the parameters as they are";
  query.Close();

  query.SetSQL("SELECT Iron FROM MeasuredData WHERE SampleID = :Sample AND UnitNo = :Unit + 2");
  query.Params().ParamByName("Sample").SetAsInteger(3);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"33"})) << "a new text is cut anew";
  query.Close();
}

TEST_F(QueryReuseTest, EveryRunReadsTheTablesAsTheyAreThen) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo DESC");
  query.Params().ParamByName("Sample").SetAsInteger(3);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"3|33", "2|32", "1|31"}));
  query.Close();

  // The index the first run read is gone and the rows changed: the next run plans again.
  RunShipDataSql("DROP INDEX MeasuredData.BySampleUnit");
  RunShipDataSql("UPDATE MeasuredData SET Iron = Iron + 100 WHERE UnitNo = 2");
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"3|33", "2|132", "1|31"}));
  query.Close();
  RunShipDataSql("CREATE INDEX ByUnit ON MeasuredData (UnitNo, SampleID)");
  query.Params().ParamByName("Sample").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"2|112", "1|11"}));
  query.Close();
}

// Prepared by its user, a query keeps its statement through its runs and closes: a close lets
// the run go (its tables), so DDL on the tables it read passes between two runs. A query that
// only a run prepared gives its statement back at the close, as before.
TEST_F(QueryReuseTest, AQueryItsUserPreparedStaysPreparedThroughItsRuns) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Prepare();
  for (const int32_t sample : {3, 1, 3}) {
    query.Params().ParamByName("Sample").SetAsInteger(sample);
    query.Open();
    EXPECT_FALSE(Rows(query).empty());
    query.Close();
    EXPECT_TRUE(query.Prepared()) << "closed after sample " << sample;
  }
  RunShipDataSql("DROP INDEX MeasuredData.BySampleUnit");
  RunShipDataSql("ALTER TABLE MeasuredData ADD (Note VARCHAR(10))");
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"1|31", "2|32", "3|33"}));
  query.Close();
  query.Unprepare();
  EXPECT_FALSE(query.Prepared());

  TQVXQuery change;
  change.SetDatabaseName("ShipData");
  change.SetSQL("UPDATE MeasuredData SET Iron = Iron + 1 WHERE SampleID = :Sample");
  change.Prepare();
  for (const int32_t sample : {1, 3}) {
    change.Params().ParamByName("Sample").SetAsInteger(sample);
    change.ExecSQL();
    EXPECT_TRUE(change.Prepared());
  }
  EXPECT_EQ(change.RowsAffected(), 3);

  TQVXQuery unprepared;
  unprepared.SetDatabaseName("ShipData");
  unprepared.SetSQL("SELECT Iron FROM MeasuredData WHERE SampleID = 2");
  unprepared.Open();
  EXPECT_EQ(Rows(unprepared), (TRows{"21"}));
  unprepared.Close();
  EXPECT_FALSE(unprepared.Prepared());
}

// An import reads an open query's columns from its definitions for restructuring and refreshes
// it, which runs it again and makes its fields anew; a query opened again keeps its field
// definitions, so those definitions must be made then too. Either way the new table has the
// query's columns, under their own names or aliases, and its rows.
TEST_F(QueryReuseTest, AnImportOfAQueryTakesItsColumnsAndRowsOnEveryOpen) {
  struct TCase {
    const char* text;
    bool prepared;
    const char* columns;
  };
  const TCase cases[] = {
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = 3", false, "UnitNo|Iron"},
      {"SELECT UnitNo AS Unit, Iron * 2 AS Twice FROM MeasuredData WHERE SampleID = 3", false, "Unit|Twice"},
      {"SELECT Iron AS Reading FROM MeasuredData WHERE SampleID = 3", true, "Reading"},
  };
  int32_t imports = 0;
  const auto expect_import = [&](TQVXQuery& query, const TCase& c, TRows rows) {
    TQVXTable imported;
    imported.SetDatabaseName("ShipData");
    imported.SetTableName("Imported" + std::to_string(++imports));
    std::string log;
    EXPECT_TRUE(imported.ImportTable(query, log, nullptr)) << log;
    TQVXQuery copy;
    copy.SetDatabaseName("ShipData");
    copy.SetSQL("SELECT * FROM " + imported.TableName());
    copy.Open();
    std::string columns;
    for (int32_t i = 0; i < copy.FieldDefs().Count(); ++i)
      columns += (i > 0 ? "|" : "") + copy.FieldDefs()[i].Name();
    EXPECT_EQ(columns, c.columns);
    TRows copied = Rows(copy);
    std::sort(copied.begin(), copied.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(copied, rows);
  };
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    query.SetSQL(c.text);
    if (c.prepared) query.Prepare();
    query.Open();
    const TRows rows = Rows(query);
    {
      SCOPED_TRACE("first open");
      expect_import(query, c, rows);
    }
    query.Close();
    query.Open();
    {
      SCOPED_TRACE("opened again");
      expect_import(query, c, rows);
    }
    query.Close();
    if (c.prepared) query.Unprepare();
  }
}

// A parameter's value for one run: a number, a text, a float or null.
struct TParamValue {
  enum TKind { kInteger, kText, kFloat, kNull } kind = kNull;
  int32_t integer = 0;
  std::string text;
  double real = 0;
};
TParamValue IntegerValue(int32_t value) {
  return {TParamValue::kInteger, value, {}, 0};
}
TParamValue TextValue(std::string value) {
  return {TParamValue::kText, 0, std::move(value), 0};
}
TParamValue FloatValue(double value) {
  return {TParamValue::kFloat, 0, {}, value};
}
TParamValue NullValue() {
  return {};
}

void SetParam(data::TParam& param, const TParamValue& value) {
  switch (value.kind) {
    case TParamValue::kInteger:
      param.SetAsInteger(value.integer);
      break;
    case TParamValue::kText:
      param.SetAsString(value.text);
      break;
    case TParamValue::kFloat:
      param.SetAsFloat(value.real);
      break;
    case TParamValue::kNull:
      param.Clear();
      break;
  }
}

// The rows of one open, or the native error it raised.
TRows OpenAndRead(TQVXQuery& query, const TParamValue& a, const TParamValue& b) {
  for (const char* name : {"A", "B"})
    if (data::TParam* param = query.Params().FindParam(name))
      SetParam(*param, std::string_view(name) == "A" ? a : b);
  TRows rows;
  const TSqlFailure failure = SqlFailureOf([&] {
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        row += (i > 0 ? "|" : "") + query.Fields()[i].FieldName() + "=" + query.Fields()[i].AsString();
      rows.push_back(row);
    }
    query.Close();
  });
  if (failure.native != 0) rows = {"error " + std::to_string(failure.native)};
  return rows;
}

// A query prepared once and opened with one value after another gives, on every run, what a
// query parsing the text with those values anew gives: values of other types and nulls, markers
// in the select list, in ON, HAVING, LIKE, TOP and set operations, and a subquery's.
TEST_F(QueryReuseTest, APreparedQueryGivesOnEveryRunWhatAFreshParseGives) {
  RunShipDataSql("INSERT INTO SampleData (EngineID, Port) VALUES (1, 'KIEL'), (2, 'KOBE'), (3, 'ORAN')");
  const char* const texts[] = {
      "SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :A ORDER BY UnitNo",
      "SELECT UnitNo, Iron * :A AS Scaled, :B AS Marker FROM MeasuredData WHERE UnitNo >= :B ORDER BY "
      "SampleID, UnitNo",
      "SELECT Iron FROM MeasuredData WHERE SampleID = :A OR :B IS NULL ORDER BY Iron",
      "SELECT SampleID, UnitNo FROM MeasuredData WHERE UnitNo BETWEEN :A AND :B ORDER BY SampleID, UnitNo",
      "SELECT a.SampleID, a.UnitNo FROM MeasuredData a JOIN MeasuredData b ON a.SampleID = b.SampleID AND "
      "b.UnitNo = :A WHERE a.UnitNo <> :B ORDER BY a.SampleID, a.UnitNo",
      "SELECT a.UnitNo, b.Port FROM MeasuredData a LEFT JOIN SampleData b ON a.SampleID = b.SampleID AND "
      "b.EngineID = :A ORDER BY a.SampleID, a.UnitNo",
      "SELECT SampleID, COUNT(*) AS Units FROM MeasuredData GROUP BY SampleID HAVING COUNT(*) >= :A "
      "ORDER BY SampleID",
      "SELECT Port FROM SampleData WHERE Port LIKE :A ORDER BY Port",
      "SELECT TOP :A UnitNo FROM MeasuredData ORDER BY UnitNo",
      "SELECT UnitNo FROM MeasuredData WHERE SampleID = :A UNION SELECT UnitNo + 10 FROM MeasuredData "
      "WHERE SampleID = :B ORDER BY 1",
      "SELECT UnitNo FROM MeasuredData WHERE Iron > (SELECT MIN(Iron) FROM MeasuredData WHERE SampleID = "
      ":A) ORDER BY SampleID, UnitNo",
  };
  // Runs of the same types follow each other, so that the later ones run the kept parse.
  const std::pair<TParamValue, TParamValue> runs[] = {
      {IntegerValue(3), IntegerValue(1)}, {IntegerValue(1), IntegerValue(2)},
      {IntegerValue(9), IntegerValue(3)}, {TextValue("3"), IntegerValue(1)},
      {TextValue("1"), IntegerValue(2)},  {NullValue(), IntegerValue(1)},
      {NullValue(), IntegerValue(2)},     {IntegerValue(3), NullValue()},
      {IntegerValue(1), NullValue()},     {FloatValue(1.0), IntegerValue(2)},
      {FloatValue(3.0), IntegerValue(1)}, {TextValue("K%"), TextValue("2")},
      {TextValue("K"), TextValue("2")},   {TextValue("KOBE"), IntegerValue(3)},
      {TextValue("K"), IntegerValue(3)},  {IntegerValue(2), IntegerValue(1)},
      {IntegerValue(3), IntegerValue(1)},
  };

  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TQVXQuery prepared;
    prepared.SetDatabaseName("ShipData");
    prepared.SetSQL(text);
    prepared.Prepare();
    for (const auto& [a, b] : runs) {
      SCOPED_TRACE(a.text + "/" + std::to_string(a.integer) + "/" + std::to_string(a.kind));
      TQVXQuery fresh;
      fresh.SetDatabaseName("ShipData");
      fresh.SetSQL(text);
      const TRows expected = OpenAndRead(fresh, a, b);
      EXPECT_EQ(OpenAndRead(prepared, a, b), expected);
    }
  }
}

// A query kept in parsed form between its runs names its table only: DDL between two runs, a
// table dropped and made anew with other columns, a column added and one restructured away,
// gives the next run the table as it is then, and the kept form never keeps a DROP out.
TEST_F(QueryReuseTest, DDLBetweenTwoRunsOfAKeptQueryGivesTheTableAsItIsThen) {
  RunShipDataSql("CREATE TABLE VoyageLeg (Leg INTEGER, Port VARCHAR(20))");
  RunShipDataSql("INSERT INTO VoyageLeg VALUES (1, 'KIEL'), (2, 'KOBE')");
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT * FROM VoyageLeg WHERE Leg = :A");
  const auto run = [&](int32_t leg) { return OpenAndRead(query, IntegerValue(leg), NullValue()); };
  EXPECT_EQ(run(1), (TRows{"Leg=1|Port=KIEL"}));

  // Dropped while the query is prepared, and while it is not.
  query.Prepare();
  RunShipDataSql("DROP TABLE VoyageLeg");
  EXPECT_EQ(run(1).front().rfind("error ", 0), 0u) << "the table is gone";
  RunShipDataSql("CREATE TABLE VoyageLeg (Port VARCHAR(20), Hours FLOAT, Leg INTEGER)");
  RunShipDataSql("INSERT INTO VoyageLeg VALUES ('ORAN', 12.5, 2)");
  EXPECT_EQ(run(2), (TRows{"Port=ORAN|Hours=12.5|Leg=2"}));
  RunShipDataSql("DROP TABLE VoyageLeg");
  RunShipDataSql("CREATE TABLE VoyageLeg (Leg INTEGER, Master VARCHAR(20))");
  RunShipDataSql("INSERT INTO VoyageLeg VALUES (2, 'HANSEN')");
  EXPECT_EQ(run(2), (TRows{"Leg=2|Master=HANSEN"}));

  RunShipDataSql("ALTER TABLE VoyageLeg ADD (Cargo VARCHAR(10))");
  EXPECT_EQ(run(2), (TRows{"Leg=2|Master=HANSEN|Cargo="}));
  {
    TQVXTable table;
    table.SetDatabaseName("ShipData");
    table.SetTableName("VoyageLeg");
    table.InitFieldDefs();
    table.AdvFieldDefs().Find("Master")->Name = "Captain";
    std::string log;
    ASSERT_TRUE(table.RestructureTable(log)) << log;
  }
  EXPECT_EQ(run(2), (TRows{"Leg=2|Captain=HANSEN|Cargo="}));
  RunShipDataSql("ALTER TABLE VoyageLeg MODIFY (Leg FLOAT)");
  EXPECT_EQ(run(2), (TRows{"Leg=2|Captain=HANSEN|Cargo="}));
  EXPECT_EQ(query.FieldDefs()[0].DataType(), data::ftFloat) << "the field follows the column's new type";
  RunShipDataSql("DROP TABLE VoyageLeg");
  EXPECT_EQ(run(2).front().rfind("error ", 0), 0u);
}

// A prepared query whose subquery reads another table keeps neither table from a DROP before
// its first run, nor after it.
TEST_F(QueryReuseTest, APreparedSubqueryKeepsNoDropOutOfItsTable) {
  RunShipDataSql("CREATE TABLE VoyageLeg (Leg INTEGER, Port VARCHAR(20))");
  RunShipDataSql("CREATE TABLE VoyageStop (Leg INTEGER)");
  RunShipDataSql("INSERT INTO VoyageLeg VALUES (1, 'KIEL'), (2, 'KOBE')");
  RunShipDataSql("INSERT INTO VoyageStop VALUES (2)");
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT Port FROM VoyageLeg WHERE Leg IN (SELECT Leg FROM VoyageStop) AND Leg > :A");
  const auto run = [&] { return OpenAndRead(query, IntegerValue(0), NullValue()); };
  query.Prepare();
  RunShipDataSql("DROP TABLE VoyageStop");
  EXPECT_EQ(run().front().rfind("error ", 0), 0u) << "the subquery's table is gone";
  RunShipDataSql("CREATE TABLE VoyageStop (Leg INTEGER)");
  RunShipDataSql("INSERT INTO VoyageStop VALUES (1)");
  EXPECT_EQ(run(), (TRows{"Port=KIEL"}));
  query.Unprepare();
  query.Prepare();
  RunShipDataSql("DROP TABLE VoyageStop");
  RunShipDataSql("DROP TABLE VoyageLeg");
}

// Two processes on one multi-user file: the other process adds a row between two runs.
class QueryReuseProcessesTest : public TMultiUserShipData<QueryReuseTest> {
 protected:
  // A peer that runs each command as a statement and answers the rows it changed.
  ForkedPeer::Handler SqlPeer() {
    StartPeer();
    return [](const std::string& command) -> std::string {
      try {
        return std::to_string(RunShipDataSql(command));
      } catch (const std::exception& error) {
        return error.what();
      }
    };
  }
};

TEST_F(QueryReuseProcessesTest, ARunAfterTheOtherProcessesInsertReadsItsRow) {
  ForkedPeer peer([this] { return SqlPeer(); });
  ship_db_->Open();
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Params().ParamByName("Sample").SetAsInteger(2);
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"1|21"}));
  query.Close();
  ASSERT_EQ(peer.Ask("INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (2, 7, 27)"), "1");
  query.Open();
  EXPECT_EQ(Rows(query), (TRows{"1|21", "7|27"}));
  query.Close();
}

}  // namespace
}  // namespace qvx::testing

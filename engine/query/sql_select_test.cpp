// SELECT through the query component on the vessel database: the statements the program sends,
// the rows and column names it reads, the result cursor as a data set (fields by name,
// navigation, counts, Locate, read-only), and the errors of the SELECT grammar.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/query_component.h"
#include "engine/query/query_nodes.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

int32_t SelectNativeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQVXException& error) {
    return error.NativeError();
  }
  return 0;
}

// Four samples of two engines, their unit readings, and the engines.
class SqlSelectTest : public ShipDataTest {
 protected:
  SqlSelectTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    Exec(
        "INSERT INTO ShipEngine (EngineDesignation, EngineMake, NoOfCylinders, ProductID) VALUES "
        "('Main Engine', 'MAN B&W', 6, 3), ('Aux Engine', 'Wartsila', 4, 5)");
    Exec(
        "INSERT INTO SampleData (EngineID, Port, DateSampled, EngineRunningHours, ActualSpeed) VALUES "
        "(1, 'Rotterdam', '3/1/2026', 12500, 96.5), (1, 'Hamburg', '4/2/2026', 12900, 97),"
        "(2, 'Antwerp', '3/15/2026', 800, null), (1, 'Santos', '5/20/2026', 13400, 95)");
    Exec(
        "INSERT INTO MeasuredData (SampleID, UnitNo, ProductID, Iron, Bn, Water) VALUES "
        "(1, 1, 3, 25, 40, null), (1, 2, 3, 31, 38, 0.2), (2, 1, 3, null, null, null),"
        "(2, 2, 3, 44, 35, 0.1), (3, 1, 5, 12, null, null), (4, 1, 3, 52, 30, 0.3)");
  }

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
    if (names != nullptr) {
      names->clear();
      for (int32_t i = 0; i < query.Fields().Count(); ++i) names->push_back(query.Fields()[i].FieldName());
    }
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.Fields().Count(); ++i) {
        const data::TField& field = query.Fields()[i];
        row += (i ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_F(SqlSelectTest, OneTableListsOrderByPositionAndWhere) {
  std::vector<std::string> names;
  EXPECT_EQ(Rows("SELECT EngineDesignation, EngineID FROM ShipEngine ORDER BY 1", &names),
            (std::vector<std::string>{"Aux Engine|2", "Main Engine|1"}));
  EXPECT_EQ(names, (std::vector<std::string>{"EngineDesignation", "EngineID"}));
  EXPECT_EQ(Rows("SELECT EngineId  FROM SampleData where EngineId = 2 "), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Rows("SELECT SampleID, Port FROM SampleData WHERE SampleID = 3"),
            (std::vector<std::string>{"3|Antwerp"}));
  EXPECT_TRUE(Rows("SELECT * FROM SampleData WHERE SampleID = 99").empty());
}

TEST_F(SqlSelectTest, JoinsWrittenInWhereWithAliasesAndRepeatedColumns) {
  std::vector<std::string> names;
  EXPECT_EQ(Rows("SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = "
                 "b.EngineID  and SampleID = 3",
                 &names),
            (std::vector<std::string>{"3|Aux Engine"}));
  EXPECT_EQ(names, (std::vector<std::string>{"SampleId", "EngineDesignation"}));
  EXPECT_EQ(Rows("SELECT a.SampleID, b.EngineDesignation FROM SampleData a, ShipEngine b WHERE a.EngineID = "
                 "b.EngineID ORDER BY b.EngineDesignation ASC, a.DateSampled DESC"),
            (std::vector<std::string>{"3|Aux Engine", "4|Main Engine", "2|Main Engine", "1|Main Engine"}));
  EXPECT_EQ(Rows("SELECT a.SampleID, a.ActualSpeed, a.ActualSpeed FROM SampleData a WHERE a.SampleID In "
                 "(1,3,4) ORDER BY a.SampleID",
                 &names),
            (std::vector<std::string>{"1|96.5|96.5", "3|NULL|NULL", "4|95|95"}));
  EXPECT_EQ(names, (std::vector<std::string>{"SampleID", "ActualSpeed", "ActualSpeed_1"}));
  EXPECT_EQ(
      Rows("SELECT a.SampleID, a.UnitNo, b.EngineDesignation, c.Port FROM MeasuredData a, ShipEngine b, "
           "SampleData c WHERE a.SampleID = c.SampleID AND c.EngineID = b.EngineID AND b.EngineID = 2"),
      (std::vector<std::string>{"3|1|Aux Engine|Antwerp"}));
}

TEST_F(SqlSelectTest, NullComparisonsConcatenationAndQuotedAliases) {
  EXPECT_EQ(Rows("SELECT a.SampleID, a.UnitNo FROM MeasuredData a, SampleData b WHERE (a.Iron <> null or "
                 "a.Bn <> null or a.Water <> null) and a.SampleID = b.SampleID and b.SampleID = 2"),
            (std::vector<std::string>{"2|2"}));
  EXPECT_EQ(Rows("SELECT SampleID FROM MeasuredData WHERE Iron = null"), (std::vector<std::string>{"2"}));
  std::vector<std::string> names;
  EXPECT_EQ(Rows("SELECT a.EngineRunningHours || ' Hrs' || a.Port as 'Running Hours', a.DateSampled 'Date "
                 "Sampled' FROM SampleData a WHERE a.SampleID = 1",
                 &names),
            (std::vector<std::string>{"12500 HrsRotterdam|3/1/2026"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Running Hours", "Date Sampled"}));
}

TEST_F(SqlSelectTest, DatesAgainstLocaleDateText) {
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData a WHERE a.DateSampled >= '3/1/2026' AND a.DateSampled <= "
                 "'4/2/2026' ORDER BY a.DateSampled"),
            (std::vector<std::string>{"1", "3", "2"}));
}

TEST_F(SqlSelectTest, DistinctGroupingTopAndParameters) {
  EXPECT_EQ(Rows("SELECT DISTINCT EngineID FROM SampleData ORDER BY EngineID"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Rows("SELECT EngineID, COUNT(*) AS Samples, MAX(ActualSpeed) FROM SampleData GROUP BY EngineID "
                 "HAVING COUNT(*) > 1"),
            (std::vector<std::string>{"1|3|97"}));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM MeasuredData"), (std::vector<std::string>{"6"}));
  EXPECT_EQ(Rows("SELECT TOP 2 SampleID, DateSampled FROM SampleData ORDER BY DateSampled DESC"),
            (std::vector<std::string>{"4|5/20/2026", "2|4/2/2026"}));
  EXPECT_EQ(Rows("SELECT SampleID FROM SampleData ORDER BY 1 DESC"),
            (std::vector<std::string>{"4", "3", "2", "1"}));

  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Params().ParamByName("Sample").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.FieldByName("iron").AsInteger(), 25);
  query.Next();
  EXPECT_EQ(query.FieldByName("UnitNo").AsInteger(), 2);
  EXPECT_TRUE(query.Locate("UnitNo", rtl::Variant(int32_t{1}), {}));
  EXPECT_EQ(query.FieldByName("Iron").AsInteger(), 25);
  EXPECT_FALSE(query.CanModify()) << "a result that is not live is read-only";
}

TEST_F(SqlSelectTest, LiveRequestsAndReadOnlyResults) {
  {
    // The search dialog asks a join with computed columns for a live result and reads it.
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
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
    ASSERT_TRUE(query.CanModify());
    query.Edit();
    query.FieldByName("Port").SetAsString("Rotterdam Europoort");
    query.Post();
  }
  EXPECT_EQ(Rows("SELECT Port FROM SampleData WHERE SampleID = 1"),
            (std::vector<std::string>{"Rotterdam Europoort"}));
  ship_db_->Close();
  ship_db_->SetReadOnly(true);
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetRequestLive(true);
  query.SetSQL("SELECT SampleID, Port FROM SampleData");
  query.Open();
  EXPECT_FALSE(query.CanModify()) << "a read-only database gives a read-only result";
}

}  // namespace
}  // namespace qvx::testing
namespace qvx::testing {
namespace {
TEST_F(SqlSelectTest, OpenOfAStatementWithoutRowsFails) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("DELETE FROM SampleData WHERE SampleID = 99");
  EXPECT_EQ(SelectNativeOf([&] { query.Open(); }), 20001);
}
}  // namespace
}  // namespace qvx::testing

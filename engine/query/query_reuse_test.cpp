// A query opened again and again: what it keeps between its runs (the tokens of its text) never
// shows in its rows. New parameter values give their own rows, a parameter gone is missed as on
// the first run, a new text is read anew, and every run reads the tables as they are then (after
// DDL, after another session's insert).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/multi_user_ship_data.h"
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
  static std::vector<std::string> Rows(TQVXQuery& query) {
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int32_t i = 0; i < query.Fields().Count(); ++i)
        row += (i > 0 ? "|" : "") + query.Fields()[i].AsString();
      rows.push_back(row);
    }
    return rows;
  }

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

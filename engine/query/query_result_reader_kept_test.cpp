// A prepared query whose kept tree fills its result table again in place parks its reader of
// that table with the table when it closes, and the next open reads through it again
// (TQVXEngineOptions::ResultReaderKept); the fill writes the rows through the writer of the last
// fill (ResultRowWriterKept). Each run must read what a new reader reads: its own
// rows, forwards and backwards, none left of the run before, with the data set's filter of that
// run; a run that fails, a change of the table's definitions and a text run anew leave no reader
// that reads what it should not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/executor/ao.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/sql_cursor_command.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

using TRows = std::vector<std::string>;

class QueryResultReaderKeptTest : public ShipDataTest, public ::testing::WithParamInterface<bool> {
 protected:
  QueryResultReaderKeptTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    options_.ResultReaderKept = GetParam();
    options_.ResultRowWriterKept = GetParam();
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    RunShipDataSql(
        "INSERT INTO MeasuredData (SampleID, UnitNo, Iron) VALUES (1, 2, 12), (1, 1, 11), (2, 1, 21), "
        "(3, 3, 33), (3, 1, 31), (3, 2, 32)");
  }

  static TRows RowsBackwards(TQVXQuery& query) {
    TRows rows;
    for (query.Last(); !query.Bof(); query.Prior()) rows.push_back(RowText(query));
    return rows;
  }
  // The name of the temporary table the open query's statement stored its rows in.
  static std::string ResultTableName(TQVXQuery& query) {
    auto* command = dynamic_cast<TQVXSQLCursorCommand*>(query.Processor()->Command());
    if (command == nullptr || command->Root() == nullptr || command->Root()->ResultTable() == nullptr)
      return {};
    return command->Root()->ResultTable()->TableName();
  }
  // Whether the closed query left its reader with the result table its kept tree fills next.
  static bool ReaderParked(TQVXQuery& query) {
    TQVXTable* table = query.Processor() != nullptr ? query.Processor()->KeptTreeResultTable() : nullptr;
    return table != nullptr && table->ParkedReader() != nullptr;
  }

  TQVXEngineOptions options_;
  rtl::ScopedFormatSettings settings_;
};

// Runs of more, fewer and no rows each read their own rows both ways and count them; from the
// second run on the reader of the run before reads them (switch on) or a new one does (off).
TEST_P(QueryResultReaderKeptTest, EachRunReadsItsOwnRowsBothWays) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Prepare();
  struct TCase {
    int32_t sample;
    TRows rows;
  };
  const TCase cases[] = {{3, {"1|31", "2|32", "3|33"}}, {1, {"1|11", "2|12"}}, {9, {}}, {2, {"1|21"}},
                         {3, {"1|31", "2|32", "3|33"}}, {1, {"1|11", "2|12"}}};
  int32_t run_no = 0;
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.sample);
    query.Params().ParamByName("Sample").SetAsInteger(run.sample);
    query.Open();
    EXPECT_EQ(RowTexts(query), run.rows);
    EXPECT_EQ(RowsBackwards(query), TRows(run.rows.rbegin(), run.rows.rend()));
    EXPECT_EQ(query.RecordCount(), static_cast<int64_t>(run.rows.size()));
    query.First();
    EXPECT_EQ(query.Eof(), run.rows.empty());
    query.Close();
    // The first run builds the tree; every later one runs it again.
    if (++run_no > 1) EXPECT_EQ(ReaderParked(query), GetParam());
  }
  // An open that reads only the first row leaves the reader standing there: the next run starts
  // at its own first row all the same.
  query.Params().ParamByName("Sample").SetAsInteger(3);
  query.Open();
  query.Next();
  EXPECT_EQ(RowText(query), "2|32");
  query.Close();
  query.Params().ParamByName("Sample").SetAsInteger(1);
  query.Open();
  EXPECT_EQ(RowText(query), "1|11");
  EXPECT_EQ(RowTexts(query), (TRows{"1|11", "2|12"}));
  query.Close();
}

// A filter of the data set's own is the run's: a reader that read through one is not parked, and
// a parked reader taken back reads through the filter of the new open, or none.
TEST_P(QueryResultReaderKeptTest, AReaderTakenBackReadsThroughTheFilterOfItsOpen) {
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo");
  query.Prepare();
  query.SetFilter("Iron > 31");
  struct TCase {
    bool filtered;
    TRows rows;
  };
  const TCase cases[] = {{true, {"2|32", "3|33"}},
                         {true, {"2|32", "3|33"}},
                         {false, {"1|31", "2|32", "3|33"}},
                         {false, {"1|31", "2|32", "3|33"}},
                         {true, {"2|32", "3|33"}}};
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.filtered);
    query.SetFiltered(run.filtered);
    query.Params().ParamByName("Sample").SetAsInteger(3);
    query.Open();
    EXPECT_EQ(RowTexts(query), run.rows);
    query.Close();
  }
}

// A run that fails (its table dropped) leaves no reader for the runs after it, which read the
// table made again; a table altered between two runs lets the tree and its reader go, and the
// runs after it read the column as it is then; a new text parks nothing of the old one's.
TEST_P(QueryResultReaderKeptTest, AFailedRunAndAChangedTableLeaveNoReaderOfTheirRows) {
  const auto create_table = [](const std::string& rows) {
    RunShipDataSql("CREATE TABLE tp (id INTEGER, k INTEGER, a INTEGER)");
    RunShipDataSql("CREATE INDEX tp_k ON tp (k)");
    RunShipDataSql("INSERT INTO tp VALUES " + rows);
  };
  create_table("(1, 10, 5), (2, 20, 3), (3, 20, 8), (4, 30, 1)");
  TQVXQuery query;
  query.SetDatabaseName("ShipData");
  query.SetSQL("SELECT id, a FROM tp WHERE k = :k ORDER BY a");
  query.Prepare();
  const auto run = [&](int32_t k) {
    query.Params().ParamByName("k").SetAsInteger(k);
    query.Open();
    TRows rows = RowTexts(query);
    query.Close();
    return rows;
  };
  EXPECT_EQ(run(20), (TRows{"2|3", "3|8"}));
  EXPECT_EQ(run(10), (TRows{"1|5"}));
  EXPECT_EQ(ReaderParked(query), GetParam());

  RunShipDataSql("DROP TABLE tp");
  EXPECT_THROW(run(20), std::exception);
  EXPECT_FALSE(ReaderParked(query));
  create_table("(5, 20, 7), (6, 30, 2), (7, 20, 4)");
  EXPECT_EQ(run(20), (TRows{"7|4", "5|7"}));
  EXPECT_EQ(run(30), (TRows{"6|2"}));
  EXPECT_EQ(run(10), TRows{});
  EXPECT_EQ(ReaderParked(query), GetParam());

  RunShipDataSql("ALTER TABLE tp MODIFY (a FLOAT)");
  EXPECT_FALSE(ReaderParked(query)) << "the tree of the table as it was does not run again";
  for (const int32_t k : {20, 30, 20}) {
    SCOPED_TRACE(k);
    query.Params().ParamByName("k").SetAsInteger(k);
    query.Open();
    EXPECT_EQ(query.FieldByName("a").DataType(), data::ftFloat) << "the field follows the column";
    EXPECT_EQ(RowTexts(query), k == 20 ? (TRows{"7|4", "5|7"}) : (TRows{"6|2"}));
    query.Close();
  }
  EXPECT_EQ(ReaderParked(query), GetParam());

  // A new text builds a tree of its own: the reader parked with the old one goes with it.
  query.SetSQL("SELECT a FROM tp WHERE k = :k ORDER BY a DESC");
  EXPECT_EQ(run(20), (TRows{"7", "4"}));
  EXPECT_EQ(run(30), (TRows{"2"}));
}

// A query's result table, filled through its kept tree and so holding that tree's writer and the
// query's parked reader, goes back to the database's keeper when the query ends; the query that
// takes it next, of the same columns read from another table, fills it from its own table.
TEST_P(QueryResultReaderKeptTest, AResultTableTakenByAnotherQueryIsFilledFromItsOwnTable) {
  RunShipDataSql("CREATE TABLE tq (UnitNo INTEGER, Iron FLOAT, SampleID INTEGER)");
  RunShipDataSql("INSERT INTO tq VALUES (7, 70.5, 3), (5, 50.5, 3), (6, 60.5, 1)");
  struct TCase {
    const char* text;
    TRows sample3;
    TRows sample1;
  };
  const TCase cases[] = {
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo",
       {"1|31", "2|32", "3|33"},
       {"1|11", "2|12"}},
      {"SELECT UnitNo, Iron FROM tq WHERE SampleID = :Sample ORDER BY UnitNo",
       {"5|50.5", "7|70.5"},
       {"6|60.5"}},
      {"SELECT UnitNo, Iron FROM MeasuredData WHERE SampleID = :Sample ORDER BY UnitNo",
       {"1|31", "2|32", "3|33"},
       {"1|11", "2|12"}},
  };
  std::string first_table;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(c.text);
    query.Prepare();
    for (const int32_t sample : {3, 1, 3, 1}) {
      query.Params().ParamByName("Sample").SetAsInteger(sample);
      query.Open();
      if (first_table.empty()) first_table = ResultTableName(query);
      EXPECT_EQ(ResultTableName(query), first_table) << "every run fills the one table kept";
      EXPECT_EQ(RowTexts(query), sample == 3 ? c.sample3 : c.sample1);
      query.Close();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReaderKept, QueryResultReaderKeptTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "On" : "Off";
                         });

}  // namespace
}  // namespace qvx::testing

// Operators whose parent reads their rows one by one, checked against SQLite: a keyed join hands
// its rows to a grouping, a projection or TOP as it finds them (in its driving table's order when
// the grouping asks for one), and a grouping reads each row of its child once.

#include "engine/executor/ao_join.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/statements/grouping_choice.h"
#include "engine/statements/join_choice.h"
#include "engine/statements/testing/operator_test_support.h"

namespace qvx::testing {
namespace {

const std::vector<FleetColumn> kStreamSampleColumns = {
    {"SampleID", data::ftInteger}, {"EngineID", data::ftInteger}, {"Hours", data::ftFloat}};
const std::vector<FleetColumn> kStreamReadingColumns = {
    {"SampleID", data::ftInteger}, {"UnitNo", data::ftInteger}, {"Iron", data::ftFloat}};

// Forty samples of four engines (some without an engine), stored out of engine order; every
// sample but each seventh has readings of up to three units, a few of them without iron.
std::vector<FleetRow> StreamSampleRows() {
  std::vector<FleetRow> rows;
  for (int64_t sample = 1; sample <= 40; ++sample) {
    AggregateCell engine = sample % 9 == 0 ? AggregateCell{} : AggregateCell{(sample * 7) % 4 + 1};
    rows.push_back({sample, engine, static_cast<double>((sample * 37) % 101) + 0.5});
  }
  return rows;
}

std::vector<FleetRow> StreamReadingRows() {
  std::vector<FleetRow> rows;
  for (int64_t sample = 40; sample >= 1; --sample) {
    if (sample % 7 == 0) continue;
    for (int64_t unit = 1; unit <= sample % 3 + 1; ++unit) {
      AggregateCell iron = (sample + unit) % 11 == 0 ? AggregateCell{} : AggregateCell{sample * 0.25 + unit};
      rows.push_back({sample, unit, iron});
    }
  }
  return rows;
}

class StreamingSqliteTest : public OperatorTest, public ::testing::WithParamInterface<FleetStore> {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    CreateFleetTable(GetParam(), "Samples", kStreamSampleColumns, StreamSampleRows());
    CreateFleetTable(GetParam(), "Readings", kStreamReadingColumns, StreamReadingRows());
    TQVXTable samples;
    samples.SetDatabaseName(FleetStoreName(GetParam()));
    samples.SetTableName("Samples");
    samples.AddIndex("ByEngineHours", "EngineID;Hours", {});
    TQVXTable readings;
    readings.SetDatabaseName(FleetStoreName(GetParam()));
    readings.SetTableName("Readings");
    readings.AddIndex("BySampleUnit", "SampleID;UnitNo", {data::ixUnique});
  }

  // Samples s joined with Readings r on SampleID; the readings are read by key.
  std::unique_ptr<TQVXAO> SampleReadings(TQVXJoinKind kind, const std::string& sample_where = "") {
    std::unique_ptr<TQVXAO> samples = Scan(GetParam(), "Samples", "s");
    if (!sample_where.empty()) samples->AddCondition(ParseConditionText(sample_where));
    std::unique_ptr<TQVXAO> readings = Scan(GetParam(), "Readings", "r");
    if (kind == jkRight) std::swap(samples, readings);
    const TQVXFields sample_key = OneColumn("s", "SampleID");
    const TQVXFields reading_key = OneColumn("r", "SampleID");
    return MakeJoinOperator(std::move(samples), std::move(readings), kind, false, sample_key, reading_key,
                            nullptr);
  }
};

struct StreamGroupCase {
  const char* title;
  TQVXJoinKind kind;
  const char* sample_where;
  // "alias.column" grouped by.
  const char* group_by;
  // Select-list entries: "alias.column", or "=text" for an expression, "AS alias" optional.
  std::vector<std::string> select;
  const char* having;
  std::string sqlite;
};

TEST_P(StreamingSqliteTest, AGroupingOverAKeyedJoinAgreesWithSqlite) {
  const std::string joined = " FROM Samples s JOIN Readings r ON s.SampleID = r.SampleID";
  const std::string left_joined = " FROM Samples s LEFT JOIN Readings r ON s.SampleID = r.SampleID";
  const std::vector<StreamGroupCase> cases = {
      {"grouped by the driving table's indexed column",
       jkInner,
       "",
       "s.EngineID",
       {"s.EngineID", "=COUNT(*)", "=AVG(r.Iron)", "=MAX(r.UnitNo)"},
       "",
       ("SELECT s.EngineID, COUNT(*), AVG(r.Iron), MAX(r.UnitNo)" + joined + " GROUP BY s.EngineID")},
      {"LEFT join: samples without readings count once with null iron",
       jkLeft,
       "",
       "s.EngineID",
       {"s.EngineID", "=COUNT(*)", "=COUNT(r.Iron)", "=SUM(r.Iron)"},
       "",
       ("SELECT s.EngineID, COUNT(*), COUNT(r.Iron), SUM(r.Iron)" + left_joined + " GROUP BY s.EngineID")},
      {"RIGHT join: every sample kept, the readings read by key",
       jkRight,
       "",
       "s.EngineID",
       {"s.EngineID", "=COUNT(*)", "=MIN(r.Iron)"},
       "",
       "SELECT s.EngineID, COUNT(*), MIN(r.Iron)" + left_joined + " GROUP BY s.EngineID"},
      {"grouped by a column of the side read by key",
       jkInner,
       "",
       "r.UnitNo",
       {"r.UnitNo", "=COUNT(*)", "=SUM(s.Hours)"},
       "",
       ("SELECT r.UnitNo, COUNT(*), SUM(s.Hours)" + joined + " GROUP BY r.UnitNo")},
      {"a filtered driving table, HAVING and a computed group column",
       jkInner,
       "s.EngineID > 1",
       "s.EngineID",
       {"s.EngineID", "=s.EngineID * 10 AS Tenfold", "=COUNT(*) AS Readings"},
       "COUNT(*) > 12",
       ("SELECT s.EngineID, s.EngineID * 10, COUNT(*)" + joined +
        " WHERE s.EngineID > 1 GROUP BY s.EngineID HAVING COUNT(*) > 12")},
  };
  for (const StreamGroupCase& test_case : cases) {
    SCOPED_TRACE(test_case.title);
    std::vector<TQVXSelectListItem> items;
    for (const std::string& entry : test_case.select) {
      const size_t as = entry.find(" AS ");
      const std::string text = entry.substr(0, as);
      const std::string alias = as == std::string::npos ? "" : entry.substr(as + 4);
      if (text[0] == '=') {
        items.push_back(Computed(text.substr(1), alias));
      } else {
        const size_t dot = text.find('.');
        items.push_back(Column(text.substr(0, dot), text.substr(dot + 1), alias));
      }
    }
    const std::string group_by = test_case.group_by;
    const size_t dot = group_by.find('.');
    const TQVXFields group_fields = OneColumn(group_by.substr(0, dot), group_by.substr(dot + 1));
    auto group =
        MakeGroupingOperator(SampleReadings(test_case.kind, test_case.sample_where), &group_fields, items);
    if (*test_case.having != 0) group->AddCondition(ParseConditionText(test_case.having));
    group->ExpandSelectList(items, false);
    group->Open(true, nullptr, nullptr);
    // The groups arrive in the order of their column, nulls first.
    EXPECT_EQ(Rows(*group), OracleRows(test_case.sqlite + " ORDER BY 1"));
  }
}

TEST_P(StreamingSqliteTest, AProjectionSortsTheRowsOfAKeyedJoin) {
  for (TQVXJoinKind kind : {jkInner, jkLeft, jkRight}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto projection = std::make_unique<TQVXAOTableExpr>(SampleReadings(kind, "s.Hours > 20"));
    std::vector<TQVXSelectListItem> items;
    items.push_back(Column("s", "SampleID"));
    items.push_back(Column("r", "UnitNo"));
    items.push_back(Column("r", "Iron"));
    items.push_back(Computed("s.Hours + 1", "Later"));
    projection->ExpandSelectList(items, false);
    projection->SetOrder("Later;UnitNo", "Later", "");
    projection->Open(true, nullptr, nullptr);
    // A RIGHT join keeps every sample (its right side) as a LEFT join of the samples does.
    const std::string join = kind == jkInner ? " JOIN " : " LEFT JOIN ";
    // Hours differ from sample to sample and units within one: the order is complete.
    EXPECT_EQ(
        Rows(*projection),
        OracleRows("SELECT s.SampleID, r.UnitNo, r.Iron, s.Hours + 1 FROM Samples s" + join +
                   "Readings r ON s.SampleID = r.SampleID WHERE s.Hours > 20 ORDER BY s.Hours + 1 DESC, "
                   "r.UnitNo"));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StreamingSqliteTest,
                         ::testing::Values(FleetStore::kMemory, FleetStore::kTemp, FleetStore::kDisk));

}  // namespace
}  // namespace qvx::testing

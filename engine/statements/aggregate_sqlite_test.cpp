// Differential test: every aggregate over groups of random readings gives what SQLite gives for
// the same rows, in the subset where the two dialects agree (integers within 32 bits, NULLs in
// numeric columns, texts of [a-z0-9 ]).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/statements/testing/aggregate_test_support.h"

namespace qvx {
namespace {

using testing::AggregateRow;
using testing::AggregateRunner;
using testing::AggregateText;

// The same aggregate in both dialects.
struct AggregatePair {
  // The aggregate in this engine's syntax.
  const char* ours;
  // The same aggregate in SQLite's syntax; only the DISTINCT forms differ in their wording.
  const char* sqlite;
};

// Both dialects read the same columns; the last pair checks arithmetic over two aggregates.
constexpr AggregatePair kAggregatePairs[] = {
    {"SUM(Iron)", "SUM(Iron)"},
    {"AVG(Iron)", "AVG(Iron)"},
    {"MIN(Iron)", "MIN(Iron)"},
    {"MAX(Iron)", "MAX(Iron)"},
    {"COUNT(Iron)", "COUNT(Iron)"},
    {"COUNT(*)", "COUNT(*)"},
    {"COUNT DISTINCT (Iron)", "COUNT(DISTINCT Iron)"},
    {"SUM DISTINCT (Iron)", "SUM(DISTINCT Iron)"},
    {"AVG DISTINCT (Iron)", "AVG(DISTINCT Iron)"},
    {"SUM(UnitNo * UnitNo - Iron)", "SUM(UnitNo * UnitNo - Iron)"},
    {"AVG(Iron + UnitNo)", "AVG(Iron + UnitNo)"},
    {"MIN(Oil)", "MIN(Oil)"},
    {"MAX(Oil)", "MAX(Oil)"},
    {"COUNT(Oil)", "COUNT(Oil)"},
    {"COUNT DISTINCT (Oil)", "COUNT(DISTINCT Oil)"},
    {"SUM(Iron) + COUNT(*)", "SUM(Iron) + COUNT(*)"},
};

class AggregateOracle {
 public:
  // Each oracle is a fresh, empty database in memory, so each seed and each input gets its own.
  AggregateOracle() {
    sqlite3_open(":memory:", &db_);
    Exec("CREATE TABLE MeasuredData (EngineID INTEGER, Iron INTEGER, UnitNo INTEGER, Oil TEXT)");
  }
  ~AggregateOracle() { sqlite3_close(db_); }
  AggregateOracle(const AggregateOracle&) = delete;
  AggregateOracle& operator=(const AggregateOracle&) = delete;

  // A cell becomes a SQL literal: int64 as digits, a text in single quotes as it stands, an empty
  // cell as NULL.
  void Insert(const AggregateRow& row) {
    std::string values;
    for (const auto& cell : row) {
      if (!values.empty()) values += ", ";
      if (const auto* number = std::get_if<int64_t>(&cell)) {
        values += std::to_string(*number);
      } else if (const auto* text = std::get_if<std::string>(&cell)) {
        values += "'" + *text + "'";
      } else {
        values += "NULL";
      }
    }
    Exec(("INSERT INTO MeasuredData VALUES (" + values + ")").c_str());
  }

  // EngineID and the aggregate per group, in order of EngineID.
  std::map<int64_t, std::string> Grouped(const char* aggregate) {
    const std::string sql = std::string("SELECT EngineID, ") + aggregate +
                            " FROM MeasuredData GROUP BY EngineID ORDER BY EngineID";
    sqlite3_stmt* statement = nullptr;
    std::map<int64_t, std::string> groups;
    // A failed statement is stored under key -1, which no EngineID uses, so the comparison with
    // our groups fails and shows SQLite's message.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      groups[-1] = std::string("sqlite error: ") + sqlite3_errmsg(db_);
      return groups;
    }
    // The map is keyed by EngineID, like the groups built from the same rows.
    while (sqlite3_step(statement) == SQLITE_ROW)
      groups[sqlite3_column_int64(statement, 0)] = Column(statement, 1);
    sqlite3_finalize(statement);
    return groups;
  }

  // The aggregate over the whole table: one row, also when it is empty.
  std::string Whole(const char* aggregate) {
    const std::string sql = std::string("SELECT ") + aggregate + " FROM MeasuredData";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return std::string("sqlite error: ") + sqlite3_errmsg(db_);
    // An aggregate query without GROUP BY returns one row also over an empty table, so "no row"
    // shows up only if the step fails.
    std::string value = "no row";
    if (sqlite3_step(statement) == SQLITE_ROW) value = Column(statement, 0);
    sqlite3_finalize(statement);
    return value;
  }

 private:
  // Floats print with "%.15g" (the mean of 1 and 2 gives "1.5"); integers and texts come as
  // SQLite's text of the column.
  static std::string Column(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_NULL:
        return "NULL";
      case SQLITE_FLOAT: {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(statement, column));
        return text;
      }
      default:
        return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
  }
  void Exec(const char* sql) {
    // On failure ASSERT_EQ returns from Exec only, and the statement is shown with the message.
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  sqlite3* db_ = nullptr;
};

// Readings of up to four engines; Iron and UnitNo are often null, Oil never (the dialects part
// on null texts under MIN and MAX only in edge cases this test does not aim at).
std::vector<AggregateRow> RandomReadings(uint32_t seed, int32_t count) {
  // The generator is seeded, so each seed gives the same rows on every run.
  std::mt19937 random(seed);
  const auto pick = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  const char* const oils[] = {"talvena", "korvex cl 70", "axenor s4", "tern special ht", "pelora 570", "a"};
  std::vector<AggregateRow> rows;
  for (int32_t i = 0; i < count; ++i) {
    AggregateRow row;
    row.push_back(int64_t{pick(1, 4)});
    // One reading in five has a null Iron.
    if (pick(0, 4) == 0) {
      row.push_back(std::monostate{});
    } else {
      // Half the values are divided by 100000000, giving -20 to 20 so repeats arise for the
      // DISTINCT aggregates; the others keep the whole range within ±2000000000.
      row.push_back(int64_t{pick(-2000000000, 2000000000) / (pick(0, 1) ? 1 : 100000000)});
    }
    // UnitNo is null one time in six, otherwise 1 to 16.
    row.push_back(pick(0, 5) == 0 ? testing::AggregateCell{} : testing::AggregateCell{int64_t{pick(1, 16)}});
    row.push_back(std::string(oils[pick(0, 5)]));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<testing::TestColumnSource::Column> MeasuredColumns() {
  // Oil is a string of size 20; the longest text offered, "tern special ht", has 15 characters.
  return {{"EngineID", qftInteger}, {"Iron", qftInteger}, {"UnitNo", qftInteger}, {"Oil", qftString, 20}};
}

TEST(AggregateSqlite, GroupsOfRandomReadingsAgree) {
  // Seeds 1 to 12 give 7 to 84 rows each.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<AggregateRow> rows = RandomReadings(seed, static_cast<int32_t>(seed * 7));
    AggregateOracle oracle;
    std::map<int64_t, std::vector<AggregateRow>> groups;
    for (const AggregateRow& row : rows) {
      oracle.Insert(row);
      // The std::map keeps the groups in ascending EngineID, the order SQLite is asked for.
      groups[std::get<int64_t>(row[0])].push_back(row);
    }
    AggregateRunner runner(MeasuredColumns());
    for (const AggregatePair& pair : kAggregatePairs) {
      SCOPED_TRACE(pair.ours);
      auto expression = runner.Parse(pair.ours);
      std::map<int64_t, std::string> ours;
      // One node serves every group, reset between them, as the grouping operator uses it.
      for (const auto& [engine, group_rows] : groups)
        ours[engine] = AggregateText(runner.Run(*expression, group_rows));
      EXPECT_EQ(ours, oracle.Grouped(pair.sqlite));
    }
  }
}

TEST(AggregateSqlite, EmptyAndAllNullInputsAgree) {
  // An empty table, one group of two rows whose numeric columns are all null, and a single row.
  const std::vector<std::vector<AggregateRow>> inputs = {
      {},
      {{int64_t{1}, {}, {}, std::string("talvena")}, {int64_t{1}, {}, {}, std::string("talvena")}},
      {{int64_t{2}, int64_t{5}, {}, std::string("b")}},
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    AggregateOracle oracle;
    for (const AggregateRow& row : inputs[i]) oracle.Insert(row);
    AggregateRunner runner(MeasuredColumns());
    for (const AggregatePair& pair : kAggregatePairs) {
      SCOPED_TRACE(pair.ours);
      auto expression = runner.Parse(pair.ours);
      EXPECT_EQ(AggregateText(runner.Run(*expression, inputs[i])), oracle.Whole(pair.sqlite));
    }
  }
}

}  // namespace
}  // namespace qvx

// Sorted results are built in memory the database keeps from the last sort: a query run again,
// and another query after it, gives exactly the rows a first run gives, whatever an earlier sort
// left in that memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/result_table_keeper.h"
#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/table/engine_options.h"
#include "platform/data/field.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

using TRows = std::vector<std::string>;

// Enough rows for several of the sort's blocks and for its radix passes.
constexpr int kRows = 5000;

struct TReading {
  int row_no;
  int reading;  // every row's own, upwards and downwards from 0
  std::string unit;
  double iron;
};

TReading ReadingOf(int i) {
  return {i, (i * 7919) % kRows - kRows / 2, "ME PORT " + std::to_string(100 + i % 37), (i * 13) % 101 + 0.5};
}

std::string TextOf(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

class ResultSortMemoryTest : public ShipDataTest {
 protected:
  ResultSortMemoryTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    ShipDataTest::SetUp();
    RunShipDataSql("CREATE TABLE UnitReadings (RowNo INTEGER, Reading INTEGER, Unit STRING(20), Iron FLOAT)");
    constexpr int kRowsPerInsert = 500;
    for (int first = 1; first <= kRows; first += kRowsPerInsert) {
      std::string text = "INSERT INTO UnitReadings VALUES ";
      for (int i = first; i < first + kRowsPerInsert; ++i) {
        const TReading r = ReadingOf(i);
        text += (i > first ? ", (" : "(") + std::to_string(r.row_no) + ", " + std::to_string(r.reading) +
                ", '" + r.unit + "', " + TextOf(r.iron) + ")";
      }
      RunShipDataSql(text);
    }
    for (int i = 1; i <= kRows; ++i) readings_.push_back(ReadingOf(i));
  }

  static TRows Rows(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    return RowTexts(query);
  }

  std::vector<TReading> readings_;
  rtl::ScopedFormatSettings settings_;
};

TEST_F(ResultSortMemoryTest, EveryRunAndTheQueriesAfterItGiveTheRowsOfAFirstRun) {
  // By one whole-number column, downwards: the radix passes.
  const std::string by_reading = "SELECT RowNo, Unit, Reading FROM UnitReadings ORDER BY Reading DESC";
  std::vector<TReading> sorted = readings_;
  std::sort(sorted.begin(), sorted.end(),
            [](const TReading& a, const TReading& b) { return a.reading > b.reading; });
  TRows reading_rows;
  for (const TReading& r : sorted)
    reading_rows.push_back(std::to_string(r.row_no) + "|" + r.unit + "|" + std::to_string(r.reading));

  // By a text and a number downwards: the key comparison, over rows of another size.
  const std::string by_unit = "SELECT Unit, RowNo, Iron FROM UnitReadings ORDER BY Unit, RowNo DESC";
  std::sort(sorted.begin(), sorted.end(), [](const TReading& a, const TReading& b) {
    return std::tie(a.unit, b.row_no) < std::tie(b.unit, a.row_no);
  });
  TRows unit_rows;
  for (const TReading& r : sorted)
    unit_rows.push_back(r.unit + "|" + std::to_string(r.row_no) + "|" + TextOf(r.iron));

  // A few rows compared instead of ranked, of a third size.
  const std::string few = "SELECT Reading, RowNo FROM UnitReadings WHERE RowNo <= 40 ORDER BY Reading";
  sorted.assign(readings_.begin(), readings_.begin() + 40);
  std::sort(sorted.begin(), sorted.end(),
            [](const TReading& a, const TReading& b) { return a.reading < b.reading; });
  TRows few_rows;
  for (const TReading& r : sorted)
    few_rows.push_back(std::to_string(r.reading) + "|" + std::to_string(r.row_no));

  const struct {
    const std::string& text;
    const TRows& rows;
  } runs[] = {{by_reading, reading_rows}, {by_reading, reading_rows},
              {by_reading, reading_rows}, {by_unit, unit_rows},
              {by_reading, reading_rows}, {few, few_rows},
              {by_unit, unit_rows},       {few, few_rows},
              {by_reading, reading_rows}};
  int run_no = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE("run " + std::to_string(++run_no) + ": " + run.text);
    EXPECT_EQ(Rows(run.text), run.rows);
    const size_t kept = ship_db_->ResultTables().SortMemoryBytes();
    EXPECT_GT(kept, 0u) << "the sort's memory stays for the next";
    EXPECT_LE(kept, TQVXEngineOptions().KeptSortBytes);
  }
  ship_db_->Close();
  EXPECT_EQ(ship_db_->ResultTables().SortMemoryBytes(), 0u) << "a closed database keeps no sort memory";
}

// The key a sort made is kept for the next: a run that sorts the same result columns by another
// column or direction, or a result whose columns lie elsewhere, sorts by its own order.
TEST_F(ResultSortMemoryTest, ASortByOtherColumnsOrDirectionsTakesNoKeyOfAnEarlierSort) {
  constexpr int kFew = 40;
  const auto sorted_rows = [&](auto less, auto text_of) {
    std::vector<TReading> sorted(readings_.begin(), readings_.begin() + kFew);
    std::stable_sort(sorted.begin(), sorted.end(), less);
    TRows rows;
    for (const TReading& r : sorted) rows.push_back(text_of(r));
    return rows;
  };
  const auto row_then_reading = [](const TReading& r) {
    return std::to_string(r.row_no) + "|" + std::to_string(r.reading);
  };
  const auto reading_then_row = [](const TReading& r) {
    return std::to_string(r.reading) + "|" + std::to_string(r.row_no);
  };
  const std::string where = " FROM UnitReadings WHERE RowNo <= " + std::to_string(kFew);
  const struct {
    std::string text;
    TRows rows;
  } cases[] = {
      {"SELECT RowNo, Reading" + where + " ORDER BY Reading",
       sorted_rows([](const TReading& a, const TReading& b) { return a.reading < b.reading; },
                   row_then_reading)},
      {"SELECT RowNo, Reading" + where + " ORDER BY Reading DESC",
       sorted_rows([](const TReading& a, const TReading& b) { return a.reading > b.reading; },
                   row_then_reading)},
      {"SELECT RowNo, Reading" + where + " ORDER BY RowNo DESC",
       sorted_rows([](const TReading& a, const TReading& b) { return a.row_no > b.row_no; },
                   row_then_reading)},
      // The same column sorted by, at another place of the row.
      {"SELECT Reading, RowNo" + where + " ORDER BY Reading",
       sorted_rows([](const TReading& a, const TReading& b) { return a.reading < b.reading; },
                   reading_then_row)},
      {"SELECT Reading, RowNo" + where + " ORDER BY Reading, RowNo DESC",
       sorted_rows([](const TReading& a, const TReading& b) { return a.reading < b.reading; },
                   reading_then_row)},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE("round " + std::to_string(round) + ": " + c.text);
      EXPECT_EQ(Rows(c.text), c.rows);
    }
  }
}

}  // namespace
}  // namespace qvx::testing

// The in-memory sorts by the key kind of their order: a 32-bit whole number (INTEGER, DATE) in
// radix passes, or compared as numbers below RadixSortMinRows rows; a 64-bit whole number compared
// as numbers; any other key compared whole. Each puts the rows in the order a temporary index
// gives: nulls first, a descending column reversed with its nulls last, ties in the order the rows
// came, the extremes of a type in their places.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/plan_text.h"
#include "engine/query/query_component.h"
#include "engine/query/testing/ship_data_sql_support.h"
#include "engine/statements/query_nodes.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

// The rows' values by column: every kind of key sees nulls, repeats and the ends of its range.
struct TSortRow {
  std::optional<int64_t> whole;  // INTEGER
  std::optional<int64_t> wide;   // LARGEINT
  std::optional<int64_t> day;    // DATE, as days from the first one
  std::optional<int64_t> small;  // SMALLINT
};

constexpr int kSortKindRows = 48;

TSortRow SortKindRowOf(int i) {
  const int64_t whole[] = {INT32_MAX, 7, -1, INT32_MIN, 0, 7, 1, -7};
  const int64_t wide[] = {INT64_MAX, -5, 0, INT64_MIN + 1, -5, int64_t{1} << 40, 3, -(int64_t{1} << 40)};
  const int64_t small[] = {32767, -32768, 0, 5, -5, 5, 1, 2};
  TSortRow row;
  // Nulls fall at other rows in each column.
  if (i % 5 != 2) row.whole = whole[i % 8];
  if (i % 7 != 3) row.wide = wide[(i * 3) % 8];
  if (i % 6 != 1) row.day = (i * 37) % 11;
  if (i % 4 != 0) row.small = small[(i * 5) % 8];
  return row;
}

std::string SortKindDate(int64_t days) {
  // Days from 2024-01-20 stay within January and February.
  const int64_t day_of_year = 20 + days;
  const int64_t month = day_of_year > 31 ? 2 : 1;
  const int64_t day = day_of_year > 31 ? day_of_year - 31 : day_of_year;
  return "DATE '2024-0" + std::to_string(month) + "-" + (day < 10 ? "0" : "") + std::to_string(day) + "'";
}

template <typename T>
std::string SortKindLiteral(const std::optional<T>& value, bool date = false) {
  if (!value) return "NULL";
  return date ? SortKindDate(*value) : std::to_string(*value);
}

class SortStrategiesTest : public ShipDataTest {
 protected:
  SortStrategiesTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    hooks_.Options = &options_;
    ShipDataTest::SetUp();
    RunShipDataSql(
        "CREATE TABLE SortKinds (ID INTEGER, Whole INTEGER, Wide LARGEINT, Day DATE, Small SMALLINT)");
    ship_db_->StartTransaction();
    for (int i = 0; i < kSortKindRows; ++i) {
      const TSortRow r = SortKindRowOf(i);
      RunShipDataSql("INSERT INTO SortKinds VALUES (" + std::to_string(i) + ", " + SortKindLiteral(r.whole) +
                     ", " + SortKindLiteral(r.wide) + ", " + SortKindLiteral(r.day, true) + ", " +
                     SortKindLiteral(r.small) + ")");
    }
    ship_db_->Commit(true);
  }

  rtl::ScopedFormatSettings settings_;
  TQVXEngineOptions options_;
};

// The rows' IDs in the order a temporary index over the column gives.
std::vector<std::string> IdsInIndexOrder(std::optional<int64_t> TSortRow::*column, bool descending) {
  std::vector<int> ids(kSortKindRows);
  for (int i = 0; i < kSortKindRows; ++i) ids[static_cast<size_t>(i)] = i;
  std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
    const std::optional<int64_t> left = SortKindRowOf(a).*column;
    const std::optional<int64_t> right = SortKindRowOf(b).*column;
    // std::optional orders a null before every value.
    return descending ? right < left : left < right;
  });
  std::vector<std::string> rows;
  for (const int id : ids) rows.push_back(std::to_string(id));
  return rows;
}

TEST_F(SortStrategiesTest, EachKeyKindSortsAsTheIndexWould) {
  struct Case {
    const char* column;
    std::optional<int64_t> TSortRow::*values;
    size_t radix_min_rows;
    const char* way;
  };
  constexpr size_t kNever = size_t{1} << 30;
  const std::vector<Case> cases = {
      {"Whole", &TSortRow::whole, 0, "radix"},
      {"Whole", &TSortRow::whole, kSortKindRows, "radix"},
      {"Whole", &TSortRow::whole, kSortKindRows + 1, "number"},
      {"Day", &TSortRow::day, 0, "radix"},
      {"Day", &TSortRow::day, kNever, "number"},
      {"Wide", &TSortRow::wide, 0, "number"},
      {"Small", &TSortRow::small, 0, "key"},
  };
  for (const Case& c : cases) {
    for (const bool descending : {false, true}) {
      const std::string text =
          std::string("SELECT ID FROM SortKinds ORDER BY ") + c.column + (descending ? " DESC" : "");
      SCOPED_TRACE(text + ", radix from " + std::to_string(c.radix_min_rows) + " rows");
      options_ = TQVXEngineOptions();
      options_.RadixSortMinRows = c.radix_min_rows;
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(text);
      query.Open();
      EXPECT_EQ(RowTexts(query), IdsInIndexOrder(c.values, descending));
      const std::string plan = PlanText(query);
      EXPECT_NE(plan.find(std::string("sort: ") + c.way), std::string::npos) << plan;
    }
  }
}

}  // namespace
}  // namespace qvx::testing

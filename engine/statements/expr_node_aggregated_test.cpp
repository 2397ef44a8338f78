// The aggregates as the grouping operator drives them: values, nulls, empty groups, declared
// types and sizes, DISTINCT, the 64-bit SUM, and where aggregates may be evaluated.
#include "engine/executor/expr_node_aggregated.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/testing/fake_relational_operator.h"
#include "engine/statements/testing/aggregate_test_support.h"
#include "engine/table/engine_hooks.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks; gcc ships the runtime without this header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace qvx {
namespace {

using testing::AggregateRow;
using testing::AggregateRunner;
using testing::Describe;
using testing::EngineErrorOf;

// The smallest int64 marks a null in the lists given to IronRows, so that value itself can never
// reach Iron through IronRows.
constexpr int64_t kAggregateNull = std::numeric_limits<int64_t>::min();

// Columns of the measured readings: Iron (INTEGER), Water (FLOAT), Oil (VARCHAR(12)),
// Hours (LARGEINT), Cylinders (SMALLINT), Price (CURRENCY), BN (SINGLE).
std::vector<testing::TestColumnSource::Column> ReadingColumns() {
  // AggregateRow values map to these columns by position: the first slot is Iron, the second
  // Water, the third Oil and the fourth Hours, as OilRows and the SUM(Hours) rows below rely on.
  return {{"Iron", qftInteger},       {"Water", qftFloat},    {"Oil", qftString, 12}, {"Hours", qftLargeInt},
          {"Cylinders", qftSmallInt}, {"Price", qftCurrency}, {"BN", qftSingle}};
}

// Rows with Iron values only (kAggregateNull for a null).
std::vector<AggregateRow> IronRows(std::vector<int64_t> irons) {
  std::vector<AggregateRow> rows;
  for (int64_t iron : irons) {
    // std::monostate is the row's null; every other entry is passed through as an int64 Iron
    // value.
    rows.push_back(iron == kAggregateNull ? AggregateRow{std::monostate{}} : AggregateRow{iron});
  }
  return rows;
}

std::vector<AggregateRow> OilRows(std::vector<std::string> oils) {
  std::vector<AggregateRow> rows;
  for (std::string& oil : oils)
    rows.push_back(AggregateRow{std::monostate{}, std::monostate{}, std::move(oil)});
  return rows;
}

// Each expected text is a type tag and a value, or "null". For example, SUM(Iron) over 4, null and
// 7 skips the null and gives "I64 11".
TEST(AggregateNode, ValuesOverNullsEmptyGroupsAndDistinct) {
  struct Case {
    const char* expression;
    std::vector<AggregateRow> rows;
    const char* value;
  };
  const int64_t n = kAggregateNull;
  // Traces for the DISTINCT rows: {3, 1, 3, null, 1} keeps 3 and 1, so COUNT gives 2, SUM gives 4
  // and AVG gives 4/2 = 2. The Iron + Water sums 1+1.0, 2+0.0 and 3+0.5 give 2, 2 and 3.5, which
  // counts as 2.
  const Case cases[] = {
      {"SUM(Iron)", {}, "null"},
      {"SUM(Iron)", IronRows({n, n}), "null"},
      {"SUM(Iron)", IronRows({4, n, 7}), "I64 11"},
      // The sum of INTEGER values is a LARGEINT: it does not wrap at 32 bits.
      {"SUM(Iron)", IronRows({2147483647, 1}), "I64 2147483648"},
      {"SUM(Iron)", IronRows({-2147483647 - 1, -1}), "I64 -2147483649"},
      {"SUM(Water)", {{n, 1.5}, {n, 2.25}, {std::monostate{}, std::monostate{}}}, "F64 3.75"},
      {"SUM(Iron + Water)", {{1, 0.5}, {2, 0.25}}, "F64 3.75"},
      {"AVG(Iron)", IronRows({1, 2, n}), "F64 1.5"},
      {"AVG(Iron)", {}, "null"},
      {"AVG(Iron)", IronRows({n}), "null"},
      {"MIN(Iron)", IronRows({n, 3, 1}), "I32 1"},
      {"MAX(Iron)", IronRows({n, 3, 1}), "I32 3"},
      {"MAX(Iron)", IronRows({n, n}), "null"},
      // Texts compare without regard to case for MIN and MAX.
      {"MIN(Oil)", OilRows({"b", "A"}), "STR A"},
      {"MAX(Oil)", OilRows({"b", "A", "C"}), "STR C"},
      {"COUNT(Iron)", IronRows({n, n}), "I32 0"},
      {"COUNT(Iron)", IronRows({n, 5, 5}), "I32 2"},
      {"COUNT(*)", IronRows({n, n}), "I32 2"},
      {"COUNT(*)", {}, "I32 0"},
      {"COUNT DISTINCT (Iron)", IronRows({3, 1, 3, n, 1}), "I32 2"},
      {"SUM DISTINCT (Iron)", IronRows({3, 1, 3, n, 1}), "I64 4"},
      {"AVG DISTINCT (Iron)", IronRows({3, 1, 3, n, 1}), "F64 2"},
      {"SUM DISTINCT (Iron)", {}, "null"},
      // DISTINCT tells texts apart by case, as grouping does.
      {"COUNT DISTINCT (Oil)", OilRows({"talvena", "Talvena", "talvena"}), "I32 2"},
      // An integer and a float of the same value are one value.
      {"COUNT DISTINCT (Iron + Water)", {{1, 1.0}, {2, 0.0}, {3, 0.5}}, "I32 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // Each case gets a fresh runner, so no case sees parse or accumulator state left by an earlier
    // one.
    AggregateRunner runner(ReadingColumns());
    auto expression = runner.Parse(c.expression);
    EXPECT_EQ(Describe(runner.Run(*expression, c.rows)), c.value);
    // Reading again gives the same value; a new group starts from nothing.
    EXPECT_EQ(Describe(expression->GetValue(true)), c.value);
    // Had the accumulator kept the earlier group, SUM(Iron) over 4, null and 7 would read I64 22
    // here instead of 11.
    EXPECT_EQ(Describe(runner.Run(*expression, c.rows)), c.value);
  }
}

TEST(AggregateNode, ASumPastTheLargeIntRangeRaisesTheOverflowError) {
  AggregateRunner runner(ReadingColumns());
  auto sum = runner.Parse("SUM(Hours)");
  const int64_t largest = std::numeric_limits<int64_t>::max();
  // (max − 1) + 1 lands exactly on the int64 maximum, so this group must still succeed.
  std::vector<AggregateRow> rows = {{std::monostate{}, std::monostate{}, std::monostate{}, largest - 1},
                                    {std::monostate{}, std::monostate{}, std::monostate{}, int64_t{1}}};
  EXPECT_EQ(Describe(runner.Run(*sum, rows)), "I64 9223372036854775807");
  // A third row of 1 takes the sum one past the maximum, so the same SUM must now raise the error
  // instead of wrapping.
  rows.push_back({std::monostate{}, std::monostate{}, std::monostate{}, int64_t{1}});
  // EngineErrorOf runs the lambda and hands back the EQVXException it throws, so its code and
  // message can be checked.
  const EQVXException error = EngineErrorOf([&] { runner.Run(*sum, rows); });
  EXPECT_EQ(error.NativeError(), 30620);
  EXPECT_NE(error.Message().find("Integer overflow in function 'SUM'"), std::string::npos) << error.Message();
  // Below the range too.
  const int64_t smallest = std::numeric_limits<int64_t>::min();
  // The int64 minimum plus −1 falls one below the range and must raise the same error code.
  const std::vector<AggregateRow> negative = {
      {std::monostate{}, std::monostate{}, std::monostate{}, smallest},
      {std::monostate{}, std::monostate{}, std::monostate{}, int64_t{-1}}};
  EXPECT_EQ(EngineErrorOf([&] { runner.Run(*sum, negative); }).NativeError(), 30620);
}

TEST(AggregateNode, NumericAggregatesRefuseTexts) {
  struct Case {
    const char* expression;
    int32_t code;
  };
  // SUM and AVG each report their own error code when given a VARCHAR argument.
  for (const Case& c : {Case{"SUM(Oil)", 30132}, Case{"AVG(Oil)", 30133}}) {
    AggregateRunner runner(ReadingColumns());
    auto expression = runner.Parse(c.expression);
    const EQVXException error = EngineErrorOf([&] { runner.Run(*expression, OilRows({"talvena"})); });
    EXPECT_EQ(error.NativeError(), c.code) << c.expression;
  }
  // A node made with another operator cannot accumulate.
  auto iron = std::make_unique<TQVXExprNodeConst>();
  iron->Value().SetAsInteger(5);
  TQVXExprNodeAggregated unknown(opRowNum, false, std::move(iron));
  EXPECT_EQ(EngineErrorOf([&] { unknown.Accumulate(); }).NativeError(), 30134);
}

TEST(AggregateNode, DeclaredTypesAndSizes) {
  struct Case {
    const char* expression;
    TQVXFieldType type;
    int32_t size;
  };
  // SUM widens INTEGER and SMALLINT to LARGEINT but keeps FLOAT, SINGLE and CURRENCY. AVG gives
  // FLOAT, MIN keeps SMALLINT with its 2 bytes, MAX over the VARCHAR(12) column declares 13, and
  // both COUNT forms declare INTEGER.
  const Case cases[] = {
      {"SUM(Iron)", qftLargeInt, 0},   {"SUM(Cylinders)", qftLargeInt, 0}, {"SUM(Hours)", qftLargeInt, 0},
      {"SUM(Water)", qftFloat, 0},     {"SUM(BN)", qftSingle, 0},          {"SUM(Price)", qftCurrency, 0},
      {"AVG(Cylinders)", qftFloat, 0}, {"MIN(Cylinders)", qftSmallInt, 2}, {"MAX(Oil)", qftString, 13},
      {"COUNT(Oil)", qftInteger, 0},   {"COUNT(*)", qftInteger, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    AggregateRunner runner(ReadingColumns());
    auto expression = runner.Parse(c.expression);
    EXPECT_EQ(expression->GetDataType(), c.type);
    EXPECT_EQ(expression->GetDataSize(), c.size);
  }
}

TEST(AggregateNode, CountAllTakesTheRowCountWithoutRows) {
  AggregateRunner runner(ReadingColumns());
  auto count_all = runner.Parse("COUNT(*)");
  auto count_iron = runner.Parse("COUNT(Iron)");
  EXPECT_TRUE(count_all->IsAggregated());
  EXPECT_TRUE(count_all->IsCountAll());
  EXPECT_TRUE(count_iron->IsAggregated());
  EXPECT_FALSE(count_iron->IsCountAll());
  // No row is accumulated here: after the reset, SetRowCount alone supplies the value of COUNT(*).
  count_all->ResetAggregate();
  count_all->SetRowCount(80000);
  EXPECT_EQ(Describe(count_all->GetValue(true)), "I32 80000");
  // Aggregates inside a larger expression are reached through it.
  auto scaled = runner.Parse("COUNT(*) * 2");
  EXPECT_TRUE(scaled->IsAggregated());
  // Three rows counted by COUNT(*) and doubled give 6, and the result keeps COUNT's INTEGER type.
  EXPECT_EQ(Describe(runner.Run(*scaled, IronRows({1, 2, 3}))), "I32 6");
}

TEST(AggregateNode, GroupByAcceptsAggregatesBesideGroupColumns) {
  AggregateRunner runner(ReadingColumns());
  // The group list is a ';'-separated text. An aggregate alone passes even when the list is empty.
  EXPECT_TRUE(runner.Parse("SUM(Water)")->CheckGroupBy(""));
  // Column names in the list match without regard to case, so "iron" covers Iron. Cylinders is in
  // no list, so the next expression is refused.
  EXPECT_TRUE(runner.Parse("MAX(Water) + Iron")->CheckGroupBy("EngineID; iron"));
  EXPECT_FALSE(runner.Parse("MAX(Water) + Cylinders")->CheckGroupBy("EngineID;Iron"));
}

TEST(AggregateNode, ClonesAccumulateOnTheirOwn) {
  AggregateRunner runner(ReadingColumns());
  auto sum = runner.Parse("SUM DISTINCT (Iron)");
  // The copy wraps a clone of the parsed root, so it gets its own accumulator and DISTINCT set.
  TQVXExpression copy(sum->Root()->Clone());
  // DISTINCT over 2, 2 and 5 keeps 2 and 5, giving 7.
  EXPECT_EQ(Describe(runner.Run(*sum, IronRows({2, 2, 5}))), "I64 7");
  copy.ResetAggregate();
  runner.Load(AggregateRow{int64_t{9}});
  copy.Accumulate();
  runner.Load(AggregateRow{int64_t{9}});
  copy.Accumulate();
  // The copy was fed 9 twice: DISTINCT keeps one 9, and the original's 7 is left untouched.
  EXPECT_EQ(Describe(copy.GetValue(true)), "I64 9");
  EXPECT_EQ(Describe(sum->GetValue(true)), "I64 7");
}

// HAVING terms stay at the grouping operator; the others sink to the table below it.
TEST(AggregateNode, AggregatesAreEvaluatedOnlyInAGroupingOperator) {
  TQVXEngineHooks hooks;
  InstallQueryNodes(hooks);
  auto samples = testing::FakeOperator::Table("SampleData", {"SampleID", "EngineID", "Iron"});
  testing::FakeOperator* table = samples.get();
  auto grouping = testing::FakeOperator::GroupBy(std::move(samples));
  TQVXExpression having;
  having.SetEngineHooks(&hooks);
  having.ParseFilter(nullptr, "COUNT(*) > 1 AND EngineID = 3 AND AVG(Iron) > Iron AND SUM(Rpm) > 0", false,
                     false);
  // The terms are split by where their columns live. EngineID = 3 reads only a column of
  // SampleData and sinks to the table. The terms holding an aggregate stay at the grouping
  // operator, including AVG(Iron) > Iron even though it also reads plain Iron.
  having.PushDownConditions(grouping.get(), nullptr, nullptr, true, false);
  EXPECT_EQ(table->ConditionText(), "=(EngineID,3)");
  EXPECT_EQ(grouping->ConditionText(), "AND(>(COUNT(*)(),1),>(AVG(Iron),Iron))");
  // An aggregate over a column no operator has stays behind.
  ASSERT_NE(having.Root(), nullptr);
  EXPECT_EQ(testing::DescribeTree(*having.Root()), "AND(>(SUM(Rpm),0))");
}

#if defined(__SANITIZE_ADDRESS__)
// Only allocations are counted; frees are ignored. The counter is atomic because the hook may run
// on any thread that allocates.
std::atomic<int64_t> g_aggregate_allocations{0};
void CountAggregateAllocation(const volatile void*, size_t) {
  ++g_aggregate_allocations;
}
void IgnoreAggregateFree(const volatile void*) {}

// A group of many rows costs no allocation per row: values are added, compared and copied in
// place.
TEST(AggregateNode, AccumulatingAllocatesNothingPerRow) {
  // The static means the hooks are installed once per process, even if the test body runs again. A
  // nonzero result from the sanitizer call is taken as success.
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(CountAggregateAllocation, IgnoreAggregateFree) != 0;
  ASSERT_TRUE(installed);
  AggregateRunner runner(ReadingColumns());
  std::vector<std::vector<uint8_t>> records;
  for (int32_t i = 0; i < 200; ++i) {
    // Iron cycles through i % 17 and Water is 0.25 * i. Every fifth row, starting at i = 0, has
    // both columns null.
    AggregateRow row{int64_t{i % 17}, 0.25 * i};
    if (i % 5 == 0) row = {std::monostate{}, std::monostate{}};
    runner.Load(row);
    const uint8_t* buffer = runner.Source().CurrentRecordBuffer();
    // Each row's bytes are copied out of the source's current record, so the expression can later
    // be pointed at every one of them in turn.
    records.emplace_back(buffer, buffer + runner.Source().RecordSize());
  }
  auto expression =
      runner.Parse("SUM(Iron) + AVG(Iron) + MIN(Iron) + MAX(Water) + COUNT(Iron) + COUNT(*) + SUM(Water)");
  int64_t allocations = 0;
  // The count covers the reset, the 200 Accumulate calls and one GetValue. The Describe of the
  // returned value happens after the count is taken.
  const auto run_group = [&] {
    const int64_t before = g_aggregate_allocations.load();
    expression->ResetAggregate();
    for (const auto& record : records) {
      expression->SetRecordBuffer(record.data(), false);
      expression->Accumulate();
    }
    expression->GetValue(true);
    allocations += g_aggregate_allocations.load() - before;
    return Describe(expression->GetValue(true));
  };
  const std::string first = run_group();
  // Whatever the first group allocates is not counted. The three groups after it must allocate
  // nothing and give the same text.
  allocations = 0;
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(run_group(), first);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(first, "F64 5678.63125");
}
#endif

}  // namespace
}  // namespace qvx

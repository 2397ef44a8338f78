// How the terms of a condition move through a tree of relational operators: each sinks to the
// lowest operator that can evaluate it but stays above an outer join, and the equalities between
// the two sides of a join leave the condition for the join's column lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/select_list_item.h"
#include "engine/expressions/testing/expression_test_support.h"
#include "engine/expressions/testing/fake_relational_operator.h"

namespace qvx {
namespace {

using testing::DescribeTree;
using testing::EngineErrorOf;
using testing::FakeOperator;
using Kind = testing::FakeOperator::Kind;

std::unique_ptr<TQVXExpression> ConditionOf(const char* text) {
  auto expression = std::make_unique<TQVXExpression>();
  expression->ParseFilter(nullptr, text, false, false);
  return expression;
}

std::string RootText(const TQVXExpression& expression) {
  return expression.Root() ? DescribeTree(*expression.Root()) : "";
}

std::string Columns(const TQVXFields& fields) {
  std::string text;
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const TQVXSelectListItem& item = fields.Item(i);
    text += (i ? "," : "") + (item.TableName.empty() ? "" : item.TableName + ".") + item.FieldName;
  }
  return text;
}

// The samples of one engine beside the units measured in them.
std::unique_ptr<FakeOperator> SampleTable() {
  return FakeOperator::Table("SampleData", {"SampleID", "EngineID", "RunningHours"}, "S");
}
std::unique_ptr<FakeOperator> MeasuredTable() {
  return FakeOperator::Table("MeasuredData", {"MeasuredID", "SampleID", "Iron", "UnitNo"}, "M");
}
std::unique_ptr<FakeOperator> EngineTable() {
  return FakeOperator::Table("ShipEngine", {"EngineID", "EngineDesignation", "Cylinders"}, "E");
}

TEST(ExpressionJoinFields, EqualitiesBetweenTheSidesLeaveTheCondition) {
  struct Case {
    const char* condition;
    const char* first;
    const char* second;
    const char* left_over;
  };
  const Case cases[] = {
      {"S.SampleID = M.SampleID", "S.SampleID", "M.SampleID", ""},
      // The columns keep the order in which the term was written.
      {"M.SampleID = S.SampleID", "M.SampleID", "S.SampleID", ""},
      {"RunningHours = Iron", "RunningHours", "Iron", ""},
      {"S.SampleID = M.SampleID AND Iron > 5 AND UnitNo = EngineID", "S.SampleID,UnitNo",
       "M.SampleID,EngineID", "AND(>(Iron,5))"},
      // Both columns on one side: an ordinary condition of that side.
      {"S.SampleID = S.EngineID", "", "", "=(S.SampleID,S.EngineID)"},
      {"S.SampleID = M.SampleID OR Iron > 5", "", "", "OR(=(S.SampleID,M.SampleID),>(Iron,5))"},
      {"S.SampleID > M.SampleID", "", "", ">(S.SampleID,M.SampleID)"},
      {"S.SampleID = 7", "", "", "=(S.SampleID,7)"},
      // A column neither side has is no join column.
      {"S.SampleID = E.EngineID", "", "", "=(S.SampleID,E.EngineID)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    auto samples = SampleTable();
    auto measured = MeasuredTable();
    auto condition = ConditionOf(c.condition);
    TQVXFields first;
    TQVXFields second;
    const int32_t taken = condition->ExtractJoinFields(samples.get(), measured.get(), first, second);
    EXPECT_EQ(taken, first.Count());
    EXPECT_EQ(Columns(first), c.first);
    EXPECT_EQ(Columns(second), c.second);
    EXPECT_EQ(RootText(*condition), c.left_over);
  }
}

TEST(ExpressionJoinFields, JoinColumnsBecomeVisible) {
  auto samples = SampleTable();
  auto measured = MeasuredTable();
  auto condition = ConditionOf("S.SampleID = M.SampleID");
  TQVXFields first;
  TQVXFields second;
  ASSERT_EQ(condition->ExtractJoinFields(samples.get(), measured.get(), first, second), 1);
  EXPECT_FALSE(samples->Hidden("SampleID"));
  EXPECT_FALSE(measured->Hidden("SampleID"));
  EXPECT_TRUE(measured->Hidden("Iron"));
}

TEST(ExpressionJoinFields, AnAmbiguousColumnRaises) {
  struct Case {
    const char* condition;
    int32_t code;
  };
  // SampleID stands on both sides.
  const Case cases[] = {{"SampleID = M.Iron", 10404}, {"M.Iron = SampleID", 10405}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    auto samples = SampleTable();
    auto measured = MeasuredTable();
    auto condition = ConditionOf(c.condition);
    TQVXFields first;
    TQVXFields second;
    const EQVXException error =
        EngineErrorOf([&] { condition->ExtractJoinFields(samples.get(), measured.get(), first, second); });
    EXPECT_EQ(error.NativeError(), c.code);
    EXPECT_NE(error.Message().find("Ambiguous field reference to 'SampleID'"), std::string::npos)
        << error.Message();
    EXPECT_EQ(first.Count(), 0);
  }
  // Qualified, the same names are no longer ambiguous.
  auto samples = SampleTable();
  auto measured = MeasuredTable();
  auto condition = ConditionOf("S.SampleID = M.SampleID");
  TQVXFields first;
  TQVXFields second;
  EXPECT_EQ(condition->ExtractJoinFields(samples.get(), measured.get(), first, second), 1);
}

// (S JOIN M) JOIN E, the inner join of the given kind.
struct ThreeTables {
  explicit ThreeTables(Kind inner_kind) {
    auto samples = SampleTable();
    auto measured = MeasuredTable();
    auto engines = EngineTable();
    s = samples.get();
    m = measured.get();
    e = engines.get();
    auto inner = FakeOperator::Join(inner_kind, std::move(samples), std::move(measured));
    sm = inner.get();
    top = FakeOperator::Join(Kind::kInnerJoin, std::move(inner), std::move(engines));
  }
  std::unique_ptr<FakeOperator> top;
  FakeOperator* sm;
  FakeOperator* s;
  FakeOperator* m;
  FakeOperator* e;
};

constexpr const char* kThreeTableWhere =
    "S.RunningHours > 1000 AND Iron < 50 AND S.SampleID = M.SampleID AND Cylinders = 6 AND "
    "S.EngineID = E.EngineID AND Iron + Cylinders > RunningHours AND UnitNo = 3";

TEST(ExpressionPushDown, TermsSinkToTheLowestOperatorThatCanEvaluateThem) {
  ThreeTables tree(Kind::kInnerJoin);
  auto where = ConditionOf(kThreeTableWhere);
  where->PushDownConditions(tree.top.get(), nullptr, nullptr, true, false);
  EXPECT_EQ(tree.s->ConditionText(), ">(S.RunningHours,1000)");
  EXPECT_EQ(tree.m->ConditionText(), "AND(<(Iron,50),=(UnitNo,3))");
  EXPECT_EQ(tree.e->ConditionText(), "=(Cylinders,6)");
  EXPECT_EQ(tree.sm->ConditionText(), "=(S.SampleID,M.SampleID)");
  EXPECT_EQ(tree.top->ConditionText(), "AND(=(S.EngineID,E.EngineID),>(+(Iron,Cylinders),RunningHours))");
  EXPECT_EQ(where->Root(), nullptr);
}

TEST(ExpressionPushDown, TermsNeverSinkBelowAnOuterJoin) {
  for (Kind outer : {Kind::kLeftJoin, Kind::kRightJoin, Kind::kFullJoin}) {
    ThreeTables tree(outer);
    auto where = ConditionOf(kThreeTableWhere);
    where->PushDownConditions(tree.top.get(), nullptr, nullptr, true, false);
    EXPECT_EQ(tree.s->ConditionText(), "");
    EXPECT_EQ(tree.m->ConditionText(), "");
    EXPECT_EQ(tree.sm->ConditionText(),
              "AND(>(S.RunningHours,1000),<(Iron,50),=(S.SampleID,M.SampleID),=(UnitNo,3))");
    // The inner join above still hands its other child what it can take.
    EXPECT_EQ(tree.e->ConditionText(), "=(Cylinders,6)");
    EXPECT_EQ(tree.top->ConditionText(), "AND(=(S.EngineID,E.EngineID),>(+(Iron,Cylinders),RunningHours))");
  }
}

TEST(ExpressionPushDown, WithoutRecursionTheOperatorTakesWhatItCan) {
  ThreeTables tree(Kind::kInnerJoin);
  auto where = ConditionOf("Iron < 50 AND Fuel = 2");
  where->PushDownConditions(tree.sm, nullptr, nullptr, false, false);
  EXPECT_EQ(tree.sm->ConditionText(), "<(Iron,50)");
  EXPECT_EQ(tree.m->ConditionText(), "");
  // A term no operator knows stays behind in the condition.
  EXPECT_EQ(RootText(*where), "AND(=(Fuel,2))");
}

TEST(ExpressionPushDown, ASingleTermSinksWhole) {
  ThreeTables tree(Kind::kInnerJoin);
  auto where = ConditionOf("M.Iron BETWEEN 5 AND 50");
  where->PushDownConditions(tree.top.get(), nullptr, nullptr, true, false);
  EXPECT_EQ(tree.m->ConditionText(), "op13(M.Iron,5,50)");
  EXPECT_EQ(where->Root(), nullptr);

  auto unknown = ConditionOf("Viscosity > 3");
  unknown->PushDownConditions(tree.top.get(), nullptr, nullptr, true, false);
  EXPECT_EQ(RootText(*unknown), ">(Viscosity,3)");
}

TEST(ExpressionPushDown, ColumnsOfTheEnclosingQueryAreOuterColumns) {
  // A subquery over MeasuredData correlated with the samples of the enclosing query, or with the
  // row of a cursor.
  auto measured = MeasuredTable();
  auto enclosing = FakeOperator::Table("ShipEngine", {"EngineID", "Cylinders"});
  testing::TestColumnSource cursor({{"Lubricant", qftString, 20}});
  auto where = ConditionOf("M.UnitNo <= ShipEngine.Cylinders AND Iron > T.Lubricant AND Mystery = 1");
  where->PushDownConditions(measured.get(), enclosing.get(), &cursor, true, false);
  ASSERT_NE(measured->Condition(), nullptr);
  EXPECT_EQ(measured->ConditionText(), "AND(<=(M.UnitNo,ShipEngine.Cylinders),>(Iron,T.Lubricant))");
  EXPECT_EQ(RootText(*where), "AND(=(Mystery,1))");
  TQVXExprNode& taken = *measured->Condition()->Root();
  const auto column = [&](int32_t term, int32_t side) -> TQVXExprNodeField& {
    return dynamic_cast<TQVXExprNodeField&>(taken.Operand(term).Operand(side));
  };
  EXPECT_FALSE(column(0, 0).IsOuter());
  EXPECT_TRUE(column(0, 1).IsOuter());
  EXPECT_FALSE(column(1, 0).IsOuter());
  EXPECT_TRUE(column(1, 1).IsOuter());
  // An outer column is no join column.
  TQVXFields first;
  TQVXFields second;
  EXPECT_EQ(measured->Condition()->ExtractJoinFields(measured.get(), enclosing.get(), first, second), 0);
}

// Inside a subquery over MeasuredData and ShipEngine, an unqualified EngineID is ShipEngine's,
// even though the enclosing query's SampleData has an EngineID too: the term must not sink into
// MeasuredData as a reference to the enclosing row.
TEST(ExpressionPushDown, AColumnOfTheStatementHidesTheEnclosingQuerysColumnOfThatName) {
  auto measured = MeasuredTable();
  auto engines = EngineTable();
  FakeOperator* m = measured.get();
  FakeOperator* e = engines.get();
  auto join = FakeOperator::Join(Kind::kInnerJoin, std::move(measured), std::move(engines));
  auto enclosing = FakeOperator::Table("SampleData", {"SampleID", "EngineID", "RunningHours"});
  auto where = ConditionOf("EngineID = 3 AND UnitNo <= RunningHours AND Iron > EngineID");
  where->PushDownConditions(join.get(), enclosing.get(), nullptr, true, false);
  EXPECT_EQ(m->ConditionText(), "<=(UnitNo,RunningHours)");
  EXPECT_EQ(e->ConditionText(), "=(EngineID,3)");
  EXPECT_EQ(join->ConditionText(), ">(Iron,EngineID)");
  EXPECT_EQ(where->Root(), nullptr);
  const auto outer_flag = [](FakeOperator& op, int32_t side) {
    return dynamic_cast<TQVXExprNodeField&>(op.Condition()->Root()->Operand(side)).IsOuter();
  };
  EXPECT_FALSE(outer_flag(*e, 0));
  EXPECT_TRUE(outer_flag(*m, 1));
  EXPECT_FALSE(outer_flag(*join, 1));
}

}  // namespace
}  // namespace qvx

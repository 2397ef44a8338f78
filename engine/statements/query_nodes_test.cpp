// The query layer's node factory as the grammar meets it: aggregates come back as aggregate
// nodes, subqueries are refused at the SELECT until the SELECT statement is there.
#include "engine/statements/query_nodes.h"

#include <gtest/gtest.h>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/executor/expr_node_aggregated.h"
#include "engine/expressions/expression.h"
#include "engine/table/engine_hooks.h"

namespace qvx {
namespace {

// Each case parses one aggregate text through hooks that hold the installed factory. It checks
// that the root is an aggregate node with the case's operator code, DISTINCT flag and operand
// count. COUNT(*) has no operand, while SUM DISTINCT over Iron + BN still has one, the whole sum.
TEST(QueryNodes, TheGrammarBuildsAggregatesThroughTheFactory) {
  TQVXEngineHooks hooks;
  InstallQueryNodes(hooks);
  struct Case {
    const char* text;
    uint8_t operator_code;
    bool distinct;
    int32_t operands;
  };
  const Case cases[] = {
      {"COUNT(*)", opAggCountAll, false, 0},
      {"COUNT(Iron)", opAggCount, false, 1},
      {"COUNT DISTINCT (Iron)", opAggCount, true, 1},
      {"SUM DISTINCT (Iron + BN)", opAggSum, true, 1},
      {"AVG(Iron)", opAggAvg, false, 1},
      {"MIN(Oil)", opAggMin, false, 1},
      {"MAX(Oil)", opAggMax, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TQVXExpression expression;
    expression.SetEngineHooks(&hooks);
    // An ASSERT returns from the test body, so a failed parse or a root that is not an aggregate
    // ends all remaining cases, not just this one.
    ASSERT_TRUE(expression.TryParseValue(c.text));
    const auto* node = dynamic_cast<const TQVXExprNodeAggregated*>(expression.Root());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Operator(), c.operator_code);
    EXPECT_EQ(node->Distinct(), c.distinct);
    EXPECT_EQ(node->OperandCount(), c.operands);
  }
}

TEST(QueryNodes, SubqueriesAreRefusedAtTheirSelect) {
  TQVXEngineHooks hooks;
  InstallQueryNodes(hooks);
  const EQVXException error = testing::EngineErrorOf([&] {
    TQVXExpression expression;
    expression.SetEngineHooks(&hooks);
    // The subquery is on the text's second line. Two spaces, EXISTS, a space and the parenthesis
    // put SELECT at column 11, the place the refusal must name.
    expression.ParseFilter(nullptr, "Iron > 5 AND\n  EXISTS (SELECT 1 FROM SampleData)", false, false);
  });
  EXPECT_EQ(error.NativeError(), 30601);
  EXPECT_NE(error.Message().find("Subquery not supported yet at line 2, column 11"), std::string::npos)
      << error.Message();
}

}  // namespace
}  // namespace qvx

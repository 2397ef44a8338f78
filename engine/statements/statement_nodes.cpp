/*
 * Builds a statement's node factory. It copies the engine's hooks when the engine has started,
 * puts itself in as the query node factory, and gives those hooks to each expression it creates.
 * Expressions made through it therefore ask this factory for their subqueries and aggregates.
 */
#include "engine/statements/statement_nodes.h"

#include "engine/components/data_set_component.h"
#include "engine/components/engine_globals.h"
#include "engine/executor/expr_node_aggregated.h"
#include "engine/expressions/expression.h"

namespace qvx {

TQVXStatementNodes::TQVXStatementNodes(TQVXDataSet& query, int32_t depth, TQVXStatementEffect effect)
    : query_(query), depth_(depth), effect_(effect) {
  // Before the engine starts, the hooks stay default-constructed apart from the factory.
  if (TQVXEngineGlobals::Started()) hooks_ = TQVXEngineGlobals::Current().Hooks();
  hooks_.QueryNodeFactory = this;
}

// CreateSubquery is defined beside the subquery node (expr_node_subquery.cpp).

TQVXExprNodePtr TQVXStatementNodes::CreateAggregate(uint8_t operator_code, bool distinct,
                                                    TQVXExprNodePtr operand) {
  // With a null operand, the aggregate is built from the operator code alone, and distinct is not
  // passed.
  if (!operand) return std::make_unique<TQVXExprNodeAggregated>(operator_code);
  return std::make_unique<TQVXExprNodeAggregated>(operator_code, distinct, std::move(operand));
}

std::unique_ptr<TQVXExpression> TQVXStatementNodes::NewExpression() const {
  auto expression = std::make_unique<TQVXExpression>();
  expression->SetInMemory(query_.InMemory());
  // Expressions keep a pointer to hooks_, which stays valid while this factory lives.
  expression->SetEngineHooks(&hooks_);
  return expression;
}

}  // namespace qvx

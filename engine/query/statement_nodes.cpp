/*
 * Supplies one statement's parser with its subquery and aggregate nodes. The constructor copies
 * the engine's hooks, if the engine has started, and points their factory at itself. NewExpression
 * then hands those hooks to each expression it makes.
 */
#include "engine/query/statement_nodes.h"

#include "engine/components/data_set_component.h"
#include "engine/components/engine_globals.h"
#include "engine/query/expr_node_aggregated.h"
#include "engine/query/expr_node_subquery.h"
#include "engine/sql/expression.h"

namespace qvx {

TQVXStatementNodes::TQVXStatementNodes(TQVXDataSet& query) : query_(query) {
  if (TQVXEngineGlobals::Started()) hooks_ = TQVXEngineGlobals::Current().Hooks();
  // Set after the copy, so the process's factory is replaced; expressions given these hooks call
  // back into this object.
  hooks_.QueryNodeFactory = this;
}

TQVXExprNodePtr TQVXStatementNodes::CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) {
  return std::make_unique<TQVXExprNodeSubquery>(lexer, query_, single_row, single_column);
}

TQVXExprNodePtr TQVXStatementNodes::CreateAggregate(uint8_t operator_code, bool distinct,
                                                    TQVXExprNodePtr operand) {
  // With no operand, the node is built from the operator code alone and the distinct flag is
  // dropped.
  if (!operand) return std::make_unique<TQVXExprNodeAggregated>(operator_code);
  return std::make_unique<TQVXExprNodeAggregated>(operator_code, distinct, std::move(operand));
}

std::unique_ptr<TQVXExpression> TQVXStatementNodes::NewExpression() const {
  auto expression = std::make_unique<TQVXExpression>();
  expression->SetInMemory(query_.InMemory());
  expression->SetEngineHooks(&hooks_);
  return expression;
}

}  // namespace qvx

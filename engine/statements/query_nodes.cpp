/*
 * Builds the grammar's nodes that reach past one row: aggregates from an operator code, and for
 * subqueries a refusal placed at the token after the opening parenthesis. InstallQueryNodes points
 * the hooks at one factory shared by the whole process.
 */
#include "engine/statements/query_nodes.h"

#include <memory>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/executor/expr_node_aggregated.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/table/engine_hooks.h"

namespace qvx {

TQVXExprNodePtr TQVXQueryNodes::CreateSubquery(TQVXLexer& lexer, bool, bool) {
  TToken token;
  // The token read here is the SELECT, so the error's line and column are those of the SELECT.
  lexer.GetToken(token);
  throw EQVXException(30601, "Subquery not supported yet at line %d, column %d", {token.Line, token.Column});
}

TQVXExprNodePtr TQVXQueryNodes::CreateAggregate(uint8_t operator_code, bool distinct,
                                                TQVXExprNodePtr operand) {
  // Without an operand, as in COUNT(*), the node gets only the operator code, and distinct is not
  // passed on.
  if (!operand) return std::make_unique<TQVXExprNodeAggregated>(operator_code);
  return std::make_unique<TQVXExprNodeAggregated>(operator_code, distinct, std::move(operand));
}

void InstallQueryNodes(TQVXEngineHooks& hooks) {
  static TQVXQueryNodes factory;
  hooks.QueryNodeFactory = &factory;
}

}  // namespace qvx

#pragma once
// The query layer's part of the expression grammar: the nodes that reach beyond one row. The
// grammar asks the engine context's factory for them; installing this one lets SQL texts hold
// aggregates. Subqueries need the query of the statement that holds them, which only the
// statements' own factory (TQVXStatementNodes) carries: an expression parsed outside a statement
// (a filter) that asks this one for a subquery gets "Subquery not supported yet at line %d,
// column %d" (30601) at the SELECT.

#include "engine/expressions/query_node_factory.h"

namespace qvx {

struct TQVXEngineHooks;

class TQVXQueryNodes final : public TQVXQueryNodeFactory {
 public:
  TQVXExprNodePtr CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) override;
  TQVXExprNodePtr CreateAggregate(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand) override;
};

// The query layer's one install call into the engine context: lends it the node factory (one
// for the process).
void InstallQueryNodes(TQVXEngineHooks& hooks);

}  // namespace qvx

#pragma once
// The query layer's part of the expression grammar: the nodes that reach beyond one row. The
// grammar asks the engine context's factory for them; installing this one lets SQL texts hold
// aggregates. Subqueries come with the SELECT statement; until then asking for one raises
// "Subquery not supported yet at line %d, column %d" (30601) at the SELECT.

#include "engine/sql/query_node_factory.h"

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

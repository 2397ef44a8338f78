#pragma once
// The nodes that reach beyond one row (subqueries and aggregates) belong to the SELECT
// machinery above the expression grammar. It lends a factory to the engine context; parsing
// without one raises a clear error where such a node is asked for.

#include <cstdint>

#include "engine/expressions/expr_node.h"

namespace qvx {

class TQVXLexer;

class TQVXQueryNodeFactory {
 public:
  virtual ~TQVXQueryNodeFactory() = default;
  // A subquery node for the SELECT statement at the lexer's current token; moves the lexer past
  // the statement.
  virtual TQVXExprNodePtr CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) = 0;
  // An aggregate (operators 34 to 39); operand is nullptr for COUNT(*).
  virtual TQVXExprNodePtr CreateAggregate(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand) = 0;
};

}  // namespace qvx

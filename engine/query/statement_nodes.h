#pragma once
// The node factory of one statement: the expressions a statement parses ask it for their
// subqueries, which need the statement's query (the data set through which they reach their
// tables), and for their aggregates. Each statement holds one and parses its expressions with
// it; it lives as long as the statement, so it outlives every expression the statement made.

#include <memory>

#include "engine/sql/query_node_factory.h"
#include "engine/table/engine_hooks.h"

namespace qvx {

class TQVXDataSet;
class TQVXExpression;

class TQVXStatementNodes final : public TQVXQueryNodeFactory {
 public:
  explicit TQVXStatementNodes(TQVXDataSet& query);
  TQVXStatementNodes(const TQVXStatementNodes&) = delete;
  TQVXStatementNodes& operator=(const TQVXStatementNodes&) = delete;

  TQVXExprNodePtr CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) override;
  TQVXExprNodePtr CreateAggregate(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand) override;

  // An empty expression that parses with this factory, in memory as the query asks.
  std::unique_ptr<TQVXExpression> NewExpression() const;
  const TQVXEngineHooks& Hooks() const { return hooks_; }

 private:
  TQVXDataSet& query_;
  // The engine context's parts, with this factory in place of the process's one.
  TQVXEngineHooks hooks_;
};

}  // namespace qvx

#pragma once
// The node factory of one statement: the expressions a statement parses ask it for their
// subqueries, which need the statement's query (the data set through which they reach their
// tables), and for their aggregates. Each statement holds one and parses its expressions with
// it; it lives as long as the statement, so it outlives every expression the statement made.
// The factory knows whether its statement (or the one it stands in) changes tables, so that the
// subqueries it makes keep no results while what they read may change.

#include <cstdint>
#include <memory>

#include "engine/expressions/query_node_factory.h"
#include "engine/table/engine_hooks.h"

namespace qvx {

class TQVXDataSet;
class TQVXExpression;

// What a statement does to tables while it runs: a query only reads them; INSERT, UPDATE, DELETE
// and SELECT ... INTO change them, and so does every statement inside one of those for as long
// as it runs.
enum class TQVXStatementEffect : uint8_t { ReadsOnly, ChangesTables };

class TQVXStatementNodes final : public TQVXQueryNodeFactory {
 public:
  // depth: the nesting of the statement that parses with this factory.
  TQVXStatementNodes(TQVXDataSet& query, int32_t depth,
                     TQVXStatementEffect effect = TQVXStatementEffect::ReadsOnly);
  TQVXStatementNodes(const TQVXStatementNodes&) = delete;
  TQVXStatementNodes& operator=(const TQVXStatementNodes&) = delete;

  TQVXExprNodePtr CreateSubquery(TQVXLexer& lexer, bool single_row, bool single_column) override;
  TQVXExprNodePtr CreateAggregate(uint8_t operator_code, bool distinct, TQVXExprNodePtr operand) override;

  // An empty expression that parses with this factory, in memory as the query asks.
  std::unique_ptr<TQVXExpression> NewExpression() const;
  const TQVXEngineHooks& Hooks() const { return hooks_; }
  TQVXStatementEffect Effect() const { return effect_; }
  // A SELECT block that names an INTO table changes tables: set before its expressions parse.
  void SetEffect(TQVXStatementEffect effect) { effect_ = effect; }

 private:
  TQVXDataSet& query_;
  int32_t depth_;
  TQVXStatementEffect effect_;
  // The engine context's parts, with this factory in place of the process's one.
  TQVXEngineHooks hooks_;
};

}  // namespace qvx

#pragma once
// The query engine's extra row condition on a data set's cursor: a parsed expression (owned by
// the relational operator that set it) bound to the cursor's fields, and to an outer query's
// columns where it names them. Its AND terms are offered to the table search like a filter's.

#include "engine/expressions/cursor_column_source.h"
#include "engine/expressions/expression_condition.h"

namespace qvx {

class TQVXWhereCondition final : public TQVXExpressionCondition {
 public:
  TQVXWhereCondition(TQVXCursor& cursor, TQVXExpression& expression, TQVXColumnSource* outer)
      : TQVXExpressionCondition(expression), source_(cursor), outer_(outer) {}

  void Bind(TQVXCursor& cursor) override {
    source_.SetCursor(cursor);
    BindExpression(source_, outer_);
  }

 private:
  TQVXCursorColumnSource source_;
  TQVXColumnSource* outer_;
};

}  // namespace qvx

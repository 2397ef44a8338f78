#pragma once
// The query engine's extra row condition on a data set's cursor: a parsed expression (owned by
// the relational operator that set it) bound to the cursor's fields, and to an outer query's
// columns where it names them. Its AND terms are offered to the table search like a filter's.

#include <cstdint>

#include "engine/sql/cursor_column_source.h"
#include "engine/sql/expression.h"
#include "engine/table/record_condition.h"

namespace qvx {

class TQVXWhereCondition final : public TQVXRecordCondition {
 public:
  TQVXWhereCondition(TQVXCursor& cursor, TQVXExpression& expression, TQVXColumnSource* outer)
      : source_(cursor), expression_(expression), outer_(outer) {}

  bool Evaluate(const uint8_t* record_buffer) override {
    expression_.SetRecordBuffer(record_buffer, false);
    return expression_.GetBooleanValue();
  }
  void Bind(TQVXCursor& cursor) override {
    source_.SetCursor(cursor);
    expression_.SetCursor(&source_);
    expression_.Bind(&source_, outer_);
  }
  bool IsEmpty() const override { return expression_.IsEmpty(); }

  void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                          int32_t session_id) override {
    expression_.FillScanConditions(index_defs, conditions, session_id, this);
  }
  bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def) override {
    return expression_.MatchIndexColumn(condition, index_def, this);
  }
  void RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1,
                               int32_t keep2) override {
    expression_.RemoveIndexedConditions(conditions, keep1, keep2, this);
  }
  void AddCondition(TQVXExprNode* node) override { expression_.AddCondition(node); }

 private:
  TQVXCursorColumnSource source_;
  TQVXExpression& expression_;
  TQVXColumnSource* outer_;
};

}  // namespace qvx

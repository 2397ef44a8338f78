#pragma once
// A record condition that an expression decides. The expression evaluates each record buffer and
// offers its AND terms to the table search like a filter's; the derived condition says where the
// expression comes from and through which column source it reads the cursor's fields.

#include <cstdint>

#include "engine/expressions/column_source.h"
#include "engine/expressions/expression.h"
#include "engine/table/record_condition.h"

namespace qvx {

class TQVXExpressionCondition : public TQVXRecordCondition {
 public:
  // Points the column references at the buffer and evaluates; a null result does not pass. A
  // condition allowed to (SetRecordBytesTested) is tested on the buffer's bytes where it can be.
  bool Evaluate(const uint8_t* record_buffer) final {
    // Out of line, so that a condition tested through its nodes only pays one comparison.
    if (expression_.MayTestRecordBytes()) return expression_.EvaluateRecord(record_buffer);
    expression_.SetRecordBuffer(record_buffer, false);
    return expression_.GetBooleanValue();
  }
  void SetRecordBytesTested(bool v, bool texts) { expression_.SetRecordBytesTested(v, texts); }
  // The test on the records' bytes, where the condition is allowed one and its form takes one.
  TQVXRecordWalkTest* BeginWalk() final { return expression_.BeginRecordWalk(); }
  bool IsEmpty() const final { return expression_.IsEmpty(); }

  void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                          int32_t session_id) final {
    expression_.FillScanConditions(index_defs, conditions, session_id, this);
  }
  bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def) final {
    return expression_.MatchIndexColumn(condition, index_def, this);
  }
  void RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1, int32_t keep2) final {
    expression_.RemoveIndexedConditions(conditions, keep1, keep2, this);
  }
  void AddCondition(TQVXExprNode* node) final { expression_.AddCondition(node); }
  bool FillIndexUnion(const TQVXIndexDefs& index_defs, TQVXIndexUnionWalks& walks, int32_t session_id) final {
    return expression_.FillIndexUnion(index_defs, walks, session_id);
  }
  bool KeyStaysFixed(TQVXExprNode* node) final { return TQVXExpression::KeyStaysFixed(*node); }

 protected:
  // Only the reference is kept here: the derived condition (or whoever lent it the expression)
  // keeps the expression alive, and may construct it after this base.
  explicit TQVXExpressionCondition(TQVXExpression& expression) : expression_(expression) {}

  // Makes the expression read its columns through columns, an enclosing query's through outer.
  void BindExpression(TQVXColumnSource& columns, TQVXColumnSource* outer) {
    expression_.SetCursor(&columns);
    expression_.Bind(&columns, outer);
  }

 private:
  TQVXExpression& expression_;
};

}  // namespace qvx

#pragma once
// A condition on a record buffer: a cursor's filter, the query engine's extra row condition, the
// data set's record filter or the condition of a Locate. The expression layer sits above the
// table data and supplies its expressions through this interface; as scan condition
// expressions they may offer the index conditions that the table search uses. A condition that
// offers none is evaluated record by record.

#include <cstdint>

#include "engine/schema/scan_condition_expression.h"

namespace qvx {

class TQVXCursor;

class TQVXRecordCondition : public TQVXScanConditionExpression {
 public:
  ~TQVXRecordCondition() override = default;
  // Whether the record held in record_buffer passes.
  virtual bool Evaluate(const uint8_t* record_buffer) = 0;
  // Makes the condition's column references read this cursor's fields. Conditions that find
  // their fields by other means need nothing here.
  virtual void Bind(TQVXCursor& /*cursor*/) {}
  // Nothing is left to evaluate: every term was taken out for the index conditions of a scan.
  virtual bool IsEmpty() const { return false; }

  // No index conditions unless the expression offers them.
  void FillScanConditions(const TQVXIndexDefs&, TQVXScanSearchConditionArray&, int32_t) override {}
  bool MatchIndexColumn(TQVXScanSearchCondition&, const TQVXIndexDef&) override { return false; }
  void RemoveIndexedConditions(TQVXScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddCondition(TQVXExprNode*) override {}
};

}  // namespace qvx

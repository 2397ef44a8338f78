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

// A record condition's test over the records of one walk (TQVXRecordCondition::BeginWalk).
class TQVXRecordWalkTest {
 public:
  virtual ~TQVXRecordWalkTest() = default;
  // 1 the record passes, 0 it does not, -1 the condition's Evaluate must tell.
  virtual int Test(const uint8_t* record) = 0;
};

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
  // A test of the condition for the records of a walk that begins now, or nullptr where it has
  // none: it answers as Evaluate would, or leaves the record to Evaluate, and reads each value
  // that is no column of the record (a constant, a column of an enclosing row) once in the walk,
  // at the first record that needs it, holding it for the records after. So the walk must keep
  // the rows those values come from where they stand, and end before the condition changes (its
  // terms detached or given back). The test lives until the condition's next BeginWalk.
  virtual TQVXRecordWalkTest* BeginWalk() { return nullptr; }

  // No index conditions unless the expression offers them.
  void FillScanConditions(const TQVXIndexDefs&, TQVXScanSearchConditionArray&, int32_t) override {}
  bool MatchIndexColumn(TQVXScanSearchCondition&, const TQVXIndexDef&) override { return false; }
  void RemoveIndexedConditions(TQVXScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddCondition(TQVXExprNode*) override {}
};

}  // namespace qvx

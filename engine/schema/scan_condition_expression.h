#pragma once
// What the scan search conditions need of the expression layer. A table search gathers the
// conditions a record must meet; the expressions among them know which index conditions they can
// offer and how to take the settled terms out for the duration of a scan. The expression layer
// implements this interface; the core only calls it.

#include <cstdint>

namespace qvx {

class TQVXExprNode;  // a node of a parsed expression, defined by the expression layer
class TQVXIndexDef;
class TQVXIndexDefs;
class TQVXIndexUnionWalks;
class TQVXScanSearchCondition;
class TQVXScanSearchConditionArray;

class TQVXScanConditionExpression {
 public:
  virtual ~TQVXScanConditionExpression() = default;

  // Appends (through Conditions.AddCondition) the index conditions this expression supports for
  // these index definitions and this session.
  virtual void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                                  int32_t session_id) = 0;
  // Tries to extend Condition by the next column of IndexDef with one of this expression's terms;
  // true when it did.
  virtual bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def) = 0;
  // Unlinks the terms that the conditions at Keep1 and Keep2 settle (they are not freed).
  virtual void RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1,
                                       int32_t keep2) = 0;
  // Links a term back in, as the last operand of the root AND node or as the root.
  virtual void AddCondition(TQVXExprNode* node) = 0;
  // Appends to walks index walks that together reach every record this expression can pass
  // (each walk one index's conditions: one end, or both), where its form has them: a comparison
  // or an IN list of constants or a BETWEEN over an indexed number column, an AND of which one
  // term has them, an OR whose every term has them. False where a record it passes could lie
  // outside every walk; walks may then hold some of them, which the caller drops. The terms stay
  // in the expression: the records the walks find are tested against it whole.
  virtual bool FillIndexUnion(const TQVXIndexDefs& index_defs, TQVXIndexUnionWalks& walks,
                              int32_t session_id) {
    (void)index_defs;
    (void)walks;
    (void)session_id;
    return false;
  }
  // Whether the key value that node, a term of this expression, gave an index condition stays
  // the same for as long as the term lives (a constant's does, an outer column's does not): a
  // search plan walking between such keys may be kept for later steps.
  virtual bool KeyStaysFixed(TQVXExprNode* node) {
    (void)node;
    return false;
  }
};

}  // namespace qvx

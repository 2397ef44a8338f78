#pragma once
// TQVXRecordBytesComparison: a record condition of comparisons (=, <>, <, <=, >, >=, one or an AND of
// them), each between a number column of the record searched and a value that is no column of
// it (a constant, a column of an enclosing row) or another number column of the record, tested
// on the record's bytes: a column's null flag and value are read where they lie in the record,
// without pointing the column references at the record, asking each for its value and passing
// the values up through the nodes. The other values are asked of their nodes as the nodes would
// ask them, term by term in the order written, up to the first term that fails, as the AND does.
//
// It answers what the nodes answer, or leaves the record to them: a null on either side, or a
// pair of values that the comparison node would not take as two numbers of the commonest types
// (CompareNumberBytes: Int32, Int64 and Double, no NaN, no Int64 against a Double), sends the
// whole record through the nodes, which then read every term again (nothing a term reads can
// fail or change anything by being read twice).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXExprNode;
class TQVXExprNodeField;

class TQVXRecordBytesComparison {
 public:
  // The test of the condition under root, whose column references read the record searched
  // unless they are outer; nullptr where root is not such a condition (or is an empty AND).
  static std::unique_ptr<TQVXRecordBytesComparison> Make(TQVXExprNode& root);

  // 1 the record passes, 0 it does not, -1 the nodes must tell.
  int Test(const uint8_t* record) const;

 private:
  // One side of a comparison: a column of the record (Node nullptr), read at Offset as Type,
  // null where the NullMask bit of byte NullByte is set; or a node asked for its value, an outer
  // column (Column) first for the value it keeps.
  struct TOperand {
    TQVXExprNode* Node = nullptr;
    TQVXExprNodeField* Column = nullptr;
    int32_t NullByte = 0;
    uint8_t NullMask = 0;
    int32_t Offset = 0;
    TQVXBaseDataType Type = bdtNone;
  };
  struct TTerm {
    uint8_t Operator = 0;
    bool KeepNullResults = false;
    TOperand Left;
    TOperand Right;
  };

  static bool MakeOperand(TQVXExprNode& node, TOperand& operand);
  static bool MakeTerm(TQVXExprNode& node, TTerm& term);

  std::vector<TTerm> terms_;
};

}  // namespace qvx

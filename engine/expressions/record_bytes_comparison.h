#pragma once
// TQVXRecordBytesComparison: a record condition of comparisons (=, <>, <, <=, >, >=), each between a
// number column of the record searched and a value that is no column of it (a constant, a column
// of an enclosing row) or another number column of the record, together with IN lists and
// BETWEEN over such values, under any tree of AND, OR and NOT, tested on the record's bytes: a
// column's null flag and value are read where they lie in the record, without pointing the
// column references at the record, asking each for its value and passing the values up through
// the nodes. The other values are asked of their nodes as the nodes would ask them, term by term
// in the order written, up to the term that settles an AND or an OR, as those nodes do.
//
// It answers what the nodes answer, or leaves the record to them: a null anywhere it reads, or a
// pair of values that the comparison node would not take as two numbers of the commonest types
// (CompareNumberBytes: Int32, Int64 and Double, no NaN, no Int64 against a Double), sends the
// whole record through the nodes, which then read every term again (nothing a term reads can
// fail or change anything by being read twice). So the logic it works is two-valued: a null
// never reaches an AND, OR or NOT of it. An IN list of integer constants over a column of the
// record is searched as the IN node searches it (TQVXConstantIntegerList), not item by item.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expressions/constant_integer_list.h"
#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXExprNode;
class TQVXExprNodeField;
class TQVXVariant;

class TQVXRecordBytesComparison {
 public:
  // The test of the condition under root, whose column references read the record searched
  // unless they are outer; nullptr where root is not such a condition (or holds an empty AND or
  // OR).
  static std::unique_ptr<TQVXRecordBytesComparison> Make(TQVXExprNode& root);

  // 1 the record passes, 0 it does not, -1 the nodes must tell.
  int Test(const uint8_t* record) const;

 private:
  // One value: a column of the record (Node nullptr), read at Offset as Type, null where the
  // NullMask bit of byte NullByte is set; a constant, read from the value its node holds
  // (Constant); or a node asked for its value, an outer column (Column) first for the value it
  // keeps.
  struct TOperand {
    TQVXExprNode* Node = nullptr;
    TQVXExprNodeField* Column = nullptr;
    const TQVXVariant* Constant = nullptr;
    int32_t NullByte = 0;
    uint8_t NullMask = 0;
    int32_t Offset = 0;
    TQVXBaseDataType Type = bdtNone;
  };
  enum class TKind : uint8_t { Comparison, In, Between, And, Or, Not };
  // One node of the condition, the root first. Its Count parts begin at First: for AND, OR and
  // NOT the terms it joins (in terms_), else its values (in operands_): a comparison's two sides,
  // IN's value and then its items, BETWEEN's value, low and high.
  struct TTerm {
    TKind Kind = TKind::Comparison;
    uint8_t Operator = 0;
    bool KeepNullResults = false;
    // NOT IN, NOT BETWEEN.
    bool Negated = false;
    // IN over a column of the record: its items, where every one is an integer constant.
    const TQVXConstantIntegerList* Items = nullptr;
    int32_t First = 0;
    int32_t Count = 0;
  };

  static bool MakeOperand(TQVXExprNode& node, TOperand& operand);
  // Fills terms_[at] from node, its parts after the terms and values there are.
  bool MakeTerm(TQVXExprNode& node, size_t at);
  bool MakeOperands(TQVXExprNode& node, size_t at);
  // 1 or 0 as the term's node answers for the record, -1 where the nodes must tell.
  int TestTerm(const TTerm& term, const uint8_t* record) const;

  std::vector<TTerm> terms_;
  std::vector<TOperand> operands_;
  std::vector<std::unique_ptr<TQVXConstantIntegerList>> item_lists_;
};

}  // namespace qvx

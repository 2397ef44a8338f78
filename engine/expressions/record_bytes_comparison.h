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
//
// Made with texts, it also takes the record's 8-bit text columns: compared with a value of the
// very same text type (String or FixedChar) by the collation, as the comparison node compares
// two such texts (rtl::AnsiCompare, the node's case rule; IN and BETWEEN ignore case as their
// node does), and matched by LIKE without ESCAPE against a pattern of 8-bit text, compiled once
// and again only where the pattern's text changes, as the LIKE node keeps its pattern. A text
// against a value of any other type and a null subject of LIKE go to the nodes. A partial key
// (LIKE 'prefix%', which the parser makes a comparison) compares the leading characters of both
// texts that the right side's length gives, as the general comparison cuts them.
//
// Over the records of one walk (BeginWalk) the values that are no column of the record stand
// still: the walk asks each of their nodes once, at the first record whose test reads it (where
// Test would first ask it), and holds what it gave for the records after, instead of asking the
// node at every record. The holding is undone by the next walk's beginning.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/constant_integer_list.h"
#include "engine/expressions/like_pattern.h"
#include "engine/table/record_condition.h"
#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXExprNode;
class TQVXExprNodeField;
class TQVXVariant;

class TQVXRecordBytesComparison {
 public:
  TQVXRecordBytesComparison(const TQVXRecordBytesComparison&) = delete;
  TQVXRecordBytesComparison& operator=(const TQVXRecordBytesComparison&) = delete;

  // The test of the condition under root, whose column references read the record searched
  // unless they are outer; nullptr where root is not such a condition (or holds an empty AND or
  // OR). With texts, its text columns and LIKE are taken as well (see above).
  static std::unique_ptr<TQVXRecordBytesComparison> Make(TQVXExprNode& root, bool texts = false);

  // 1 the record passes, 0 it does not, -1 the nodes must tell.
  int Test(const uint8_t* record) const;
  // The test of the records of a walk that begins now (see above): answers as Test, valid until
  // the next BeginWalk.
  TQVXRecordWalkTest& BeginWalk();

 private:
  TQVXRecordBytesComparison() = default;

  // A value that is no column of the record, as the walk under way holds it: not read yet, a
  // number of one of the types compared on their bytes (its bytes copied, and read as the
  // comparisons of a walk read it), an 8-bit text (copied into Text), or any other value (a
  // null, another type), which leaves the record to the nodes as Test does.
  struct THeld {
    enum class TState : uint8_t { Unread, Number, Text, Other };
    TState State = TState::Unread;
    TQVXBaseDataType Type = bdtNone;
    alignas(8) uint8_t Bytes[8] = {};
    int64_t Integer = 0;
    double Real = 0;
    std::string Text;
    // A text's length as a partial key compares it (TQVXVariant::GetStringLength).
    int32_t Length = -1;
  };
  // How a walk compares a comparison's two sides once the types of both are known (a column's
  // from the start, a held value's from its first reading): as 64-bit integers, as doubles, or
  // never (the pair CompareNumberBytes refuses, or a held value that is none of its numbers);
  // until then as Test does. Holds: the outcomes the operator holds for, bit crEqual, crLess,
  // crGreater.
  struct TWalkComparison {
    enum class TWay : uint8_t { Unsettled, Integer, Real, Text, Refused };
    TWay Way = TWay::Unsettled;
    uint8_t Holds = 0;
  };
  // One value: a column of the record (Node nullptr), read at Offset as Type (a text within
  // Size bytes), null where the NullMask bit of byte NullByte is set; a constant, read from the
  // value its node holds (Constant); or a node asked for its value, an outer column (Column)
  // first for the value it keeps.
  struct TOperand {
    TQVXExprNode* Node = nullptr;
    TQVXExprNodeField* Column = nullptr;
    const TQVXVariant* Constant = nullptr;
    int32_t NullByte = 0;
    uint8_t NullMask = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    TQVXBaseDataType Type = bdtNone;
    // A node's value as the walk under way holds it (in held_, from the first walk on).
    THeld* Held = nullptr;
  };
  enum class TKind : uint8_t { Comparison, In, Between, Like, And, Or, Not };
  // One node of the condition, the root first. Its Count parts begin at First: for AND, OR and
  // NOT the terms it joins (in terms_), else its values (in operands_): a comparison's two sides,
  // IN's value and then its items, BETWEEN's value, low and high, LIKE's subject and pattern.
  struct TTerm {
    TKind Kind = TKind::Comparison;
    uint8_t Operator = 0;
    bool KeepNullResults = false;
    // NOT IN, NOT BETWEEN, NOT LIKE.
    bool Negated = false;
    // How two texts compare (and LIKE matches): as the term's node compares them; a partial key
    // (a LIKE 'prefix%' made a comparison) by the leading characters the right side's length gives.
    bool IgnoreCase = false;
    bool PartialKey = false;
    // LIKE: its pattern as last compiled (in like_patterns_).
    TQVXLikePattern* Like = nullptr;
    // IN over a column of the record: its items, where every one is an integer constant.
    const TQVXConstantIntegerList* Items = nullptr;
    int32_t First = 0;
    int32_t Count = 0;
    // A comparison's way in the walk under way.
    TWalkComparison Walk;
  };

  bool MakeOperand(TQVXExprNode& node, TOperand& operand) const;
  // Fills terms_[at] from node, its parts after the terms and values there are.
  bool MakeTerm(TQVXExprNode& node, size_t at);
  bool MakeOperands(TQVXExprNode& node, size_t at);
  // 1 or 0 as the term's node answers for the record, -1 where the nodes must tell.
  int TestTerm(const TTerm& term, const uint8_t* record) const;
  // A comparison, IN or BETWEEN answered on the values read gives for its operands (read: false
  // for a null, or a value it cannot give); -1 for the other kinds of term.
  template <typename Read>
  static int LeafAnswer(const TTerm& term, const TOperand* operands, const Read& read);
  // A comparison, IN or BETWEEN as TestTerm tests it, each value that is no column of the record
  // read as the walk holds it (ReadHeld). TestTerm reads them itself: every search's step takes
  // it, and it stays as short as it was.
  int TestLeafHeld(const TTerm& term, const uint8_t* record) const;

  // The walk's test, answered by TestTermInWalk.
  class TWalk final : public TQVXRecordWalkTest {
   public:
    explicit TWalk(TQVXRecordBytesComparison& test) : test_(test) {}
    int Test(const uint8_t* record) override { return test_.TestTermInWalk(test_.terms_[0], record); }

   private:
    TQVXRecordBytesComparison& test_;
  };
  // Asks the operand's node for its value into held, as Test's read of it would.
  static void HoldValue(const TOperand& operand, THeld& held);
  // The operand's value as the walk holds it, read into the hold at the first ask.
  static bool ReadHeld(const TOperand& operand, TQVXBaseDataType& type, const uint8_t*& bytes, int32_t& size,
                       int32_t& length);
  // TestTerm with the values that are no column of the record held for the walk.
  int TestTermInWalk(TTerm& term, const uint8_t* record);
  int TestComparisonInWalk(TTerm& term, const uint8_t* record);
  // Settles how the walk compares term's sides, where their types are known by now.
  void SettleComparison(TTerm& term) const;

  std::vector<TTerm> terms_;
  std::vector<TOperand> operands_;
  std::vector<std::unique_ptr<TQVXConstantIntegerList>> item_lists_;
  std::vector<std::unique_ptr<TQVXLikePattern>> like_patterns_;
  // Whether text columns and LIKE are taken (Make's texts).
  bool texts_ = false;
  // The values of the nodes' operands as the walk under way holds them, made at the first walk.
  std::vector<THeld> held_;
  bool walk_prepared_ = false;
  TWalk walk_{*this};
};

}  // namespace qvx

#pragma once
// What the planning half of an expression asks of a relational operator: which of its columns a
// name finds, what kind of operator it is, its children, and how it takes a condition. The
// operators of the query layer implement it; the expression layer knows no more of them.

#include <cstdint>
#include <memory>
#include <string_view>

namespace qvx {

class TQVXExpression;
class TQVXIntegerArray;

class TQVXRelationalOperator {
 public:
  virtual ~TQVXRelationalOperator() = default;

  // The number of the operator's columns that field_name (and table_name, the table or alias,
  // when not empty) matches; names compare ignoring case. The numbers of the matches are
  // appended to result when it is given. With unhide (and not no_unhide) a hidden match
  // becomes visible; with only_visible hidden columns do not match.
  virtual int32_t FindFields(std::string_view field_name, std::string_view table_name, bool unhide,
                             TQVXIntegerArray* result, bool no_unhide, bool only_visible) = 0;
  // A grouping operator: aggregates can be evaluated in it.
  virtual bool IsGroupBy() const = 0;
  // A LEFT, RIGHT or FULL join: conditions never sink below it.
  virtual bool IsOuterJoin() const = 0;
  // The root of a derived table: its columns are its select list's, which may compute or rename
  // what its children hold under the same names.
  virtual bool IsDerivedTable() const = 0;
  // Whether the column a name finds here, seen from the enclosing query, is the very column that
  // the name finds in the rows this operator tests its own condition on and in its children: a
  // column passed through under its own name, not computed, not renamed. Only such columns let a
  // condition of the enclosing query sink into a derived table. True for a name that finds no
  // column here, and for every operator that is no derived table's root.
  virtual bool ShowsColumnAsBelow(std::string_view field_name, std::string_view table_name) = 0;
  // The children a condition of this operator may sink into: each must see every row the
  // condition is to filter. A set operation, whose children each hold only a part of its rows,
  // answers nullptr, so that a term is not applied to one part alone.
  virtual TQVXRelationalOperator* Left() const = 0;
  // nullptr for operators with one child or none.
  virtual TQVXRelationalOperator* Right() const = 0;
  // condition becomes the operator's condition, or is ANDed into the one it has.
  virtual void AddCondition(std::unique_ptr<TQVXExpression> condition) = 0;
};

}  // namespace qvx

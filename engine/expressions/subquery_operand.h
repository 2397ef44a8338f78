#pragma once
// What the comparison, IN and EXISTS nodes ask of an operand that is a subquery. The subquery
// node belongs to the SELECT machinery above the expression grammar and answers these.

#include <cstdint>

namespace qvx {

class TQVXVariant;

// How a subquery answered so far, for the plan text tests read: whether it reads the enclosing
// row, whether its answers came through its result cache, and how often its statement ran.
struct TQVXSubqueryRunNote {
  bool Correlated = false;
  bool Cached = false;
  int32_t Runs = 0;
};

class TQVXSubqueryOperand {
 public:
  virtual ~TQVXSubqueryOperand() = default;
  virtual TQVXSubqueryRunNote RunNote() const { return {}; }
  // EXISTS: the subquery gives at least one row.
  virtual bool HasRows() = 0;
  // IN: some row's first column equals value.
  virtual bool ContainsValue(const TQVXVariant& value) = 0;
  // value op ALL / ANY (subquery); quantifier 1 ALL, 2 ANY or SOME.
  virtual bool CompareQuantified(uint8_t operator_code, uint8_t quantifier, const TQVXVariant& value) = 0;
};

}  // namespace qvx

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
  // IN, NOT IN, = ANY or <> ALL answered from the result's values hashed once per run.
  bool ValueSet = false;
  // A correlated one answered from its rows read once and hashed by its correlating columns.
  bool KeyedAnswers = false;
  // A run's answer was read off the operator tree as it made its rows, without a result table.
  bool Streamed = false;
  // A run took the operator tree of the run before again, instead of building one.
  bool TreeKept = false;
  // Whether it reads the enclosing row was known from its text, with no operator tree built.
  bool ScopeFromText = false;
  // A run answered a read of an outer column from the value it asked the enclosing row for once.
  bool OuterValuesHeld = false;
  // A streamed run counted the rows of its table's search instead of stepping them.
  bool RowsCounted = false;
  // A streamed value set took its table's qualifying records in one search instead of stepping
  // them.
  bool RowsSearched = false;
  // An outer row was answered from what the same subquery gave in a statement before.
  bool AnswersKept = false;
  // The first run opened the operator tree built to learn the scope, instead of building one.
  bool ScopeTreeRun = false;
};

class TQVXSubqueryOperand {
 public:
  virtual ~TQVXSubqueryOperand() = default;
  virtual TQVXSubqueryRunNote RunNote() const { return {}; }
  // EXISTS: the subquery gives at least one row.
  virtual bool HasRows() = 0;
  // The truth of "value IN (subquery)": 1 when some row's first column equals value, 0 when
  // none does and none is null (or there is no row, whatever value is), else -1 (unknown: value
  // is null, or the column holds a null).
  virtual int ContainsValue(const TQVXVariant& value) = 0;
  // The truth of "value op ALL / ANY (subquery)"; quantifier 1 ALL, 2 ANY or SOME. Without rows
  // ALL is 1 and ANY 0; else a row that decides (ANY: one passes, ALL: one fails) decides, and
  // where none does, a null value or a null in the column makes it -1 (unknown).
  virtual int CompareQuantified(uint8_t operator_code, uint8_t quantifier, const TQVXVariant& value) = 0;
};

}  // namespace qvx

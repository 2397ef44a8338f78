#pragma once
// TQVXSubqueryKeyedPass: a correlated subquery run once for every outer row at the same time. A
// subquery of one base table (no GROUP BY, HAVING, TOP, ORDER BY or set operation) whose WHERE
// ties it to the enclosing row by AND terms "inner column = outer value" (the outer value made of
// the enclosing rows' columns only) and by nothing else runs without those terms, reading the
// inner columns beside its own, and its rows are hashed by the inner columns' values
// (TQVXSubqueryKeyedAnswers). Each outer row then evaluates its outer values and looks them up:
// EXISTS from the key's presence, COUNT(*) from its rows, IN (= ANY, <> ALL) from its first
// column's values.
//
// The subquery runs as it would per outer row but for the dropped terms, so it gives each key
// the rows a run for that outer value would give. Where it does not (a run that reads the
// enclosing row elsewhere, a column whose type does not key surely, rows past the byte limit) or
// it fails (a row the dropped terms would have kept out may fail the others: a division by
// zero), no pass is made, and the subquery runs per outer value as before. A probe that is not
// sure (its type does not pair with its column's, its evaluation fails) is the caller's to run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/executor/subquery_keyed_answers.h"
#include "engine/expressions/column_source.h"

namespace qvx {

class TQVXDataSet;
class TQVXExpression;
class TQVXSQLUnion;
class TQVXVariant;

// How the subquery's result is used.
enum class TQVXKeyedForm : uint8_t { Exists, In, CountAll };

class TQVXSubqueryKeyedPass {
 public:
  // The pass of a subquery used in form; nullptr where the statement does not qualify or the
  // run gives no sure keys. parse: a fresh parse of the statement (one is built to tell which
  // columns the terms read, one is run); outer_row: the enclosing row as the subquery's
  // statement reads it.
  static std::unique_ptr<TQVXSubqueryKeyedPass> Make(
      const std::function<std::unique_ptr<TQVXSQLUnion>()>& parse, TQVXKeyedForm form, TQVXDataSet& query,
      TQVXColumnSource& outer_row, int64_t byte_limit);
  ~TQVXSubqueryKeyedPass();
  TQVXSubqueryKeyedPass(const TQVXSubqueryKeyedPass&) = delete;
  TQVXSubqueryKeyedPass& operator=(const TQVXSubqueryKeyedPass&) = delete;

  // The answers for the enclosing row (the outer_row Make was given) as it stands; none where the
  // row's values are not sure (the caller runs the subquery then). A null outer value has no
  // rows: `=` with it is unknown.
  // EXISTS: whether the row has rows.
  std::optional<bool> HasRows();
  // COUNT(*): how many.
  std::optional<int64_t> Rows();
  // value IN: 1 when a row's first column equals value, 0 when none does and none is null (or
  // there is no row), else -1 (unknown: a null value or a null among the column's).
  std::optional<int> Contains(const TQVXVariant& value);
  // Whether the run hashed its rows as its operator tree made them, storing none.
  bool Streamed() const { return streamed_; }

 private:
  TQVXSubqueryKeyedPass();
  // Reads the outer values of the row into probes_; False where one cannot be made.
  bool ReadProbes();
  // Looks the outer values of the row up; Found: the answers read that key.
  TQVXSubqueryKeyedAnswers::TLookup Find();
  // The pass with its answers made, its outer values bound to the enclosing row; nullptr where
  // one names a column no enclosing row has.
  static std::unique_ptr<TQVXSubqueryKeyedPass> BoundToRow(std::unique_ptr<TQVXSubqueryKeyedPass> pass,
                                                           TQVXColumnSource& outer_row);
  // The answers taken as the run's tree makes its rows.
  class TKeyStream;

  // The enclosing row the outer values are bound to, once.
  std::unique_ptr<TQVXColumnSource> live_row_;
  // The outer side of each dropped term, in the order of the key columns.
  std::vector<std::unique_ptr<TQVXExpression>> outer_values_;
  // Per outer value that is a plain column of live_row_ itself: read straight from the row into
  // a value of the pass, as the column reference would read it (see Make).
  struct TColumnRead;
  std::vector<TColumnRead> column_reads_;
  std::vector<const TQVXVariant*> probes_;
  std::unique_ptr<TQVXSubqueryKeyedAnswers> answers_;
  bool streamed_ = false;
};

}  // namespace qvx

#pragma once
// TQVXSQLUpdate: UPDATE [MEMORY] [file.]table [[AS] alias] [PASSWORD 'text'] SET column = value,
// ... [WHERE condition], and the row form SET (column, ...) = (SELECT ...). A column may be
// qualified by the table's name (not by its alias). The rows are found first, by their ids, and
// then changed; every value is computed from the row as it was before the statement changed it.
// Outside a transaction each attempt holds the table's write locks and runs as one transaction,
// so a failure leaves the table unchanged; on a multi-user database a failed attempt is tried
// again, up to 15 times 100 ms apart.

#include <memory>
#include <string>
#include <vector>

#include "engine/statements/sql_command.h"
#include "engine/statements/statement_nodes.h"

namespace data {
class TField;
}

namespace qvx {

class TQVXExpression;
class TQVXRowFinder;

class TQVXSQLUpdate final : public TQVXSQLCommand {
 public:
  TQVXSQLUpdate(TQVXLexer& lexer, TQVXDataSet& query);
  ~TQVXSQLUpdate() override;
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  const TQVXTableReference& Reference() const { return reference_; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }
  bool RowForm() const { return row_form_; }

 protected:
  void Parse() override;

 private:
  // A SET target from the current token; the position moves past it.
  std::string ParseColumnName();
  void ParseAssignments();
  void ParseRowForm();
  // The finding SELECT: SELECT * FROM the table reference as written, and the WHERE clause.
  void BuildFinder(int32_t reference_start, int32_t reference_end);
  // The row subquery's values for the row in old_record; fewer columns than the list raises
  // 20246 before the row changes.
  void FetchSubqueryRow(const uint8_t* old_record);
  // Finds the rows and changes them; the rows changed.
  int64_t ChangeRows(TQVXTable& table, const std::vector<data::TField*>& targets, uint8_t* old_record);

  // Parses the SET values and the row subquery; it outlives them.
  TQVXStatementNodes nodes_;
  TQVXTableReference reference_;
  std::vector<std::string> column_names_;
  std::vector<std::unique_ptr<TQVXExpression>> values_;
  bool row_form_ = false;
  std::unique_ptr<TQVXExpression> row_subquery_;
  std::unique_ptr<TQVXRowFinder> finder_;
};

}  // namespace qvx

#pragma once
// TQVXSQLInsert: INSERT INTO [MEMORY] [file.]table [PASSWORD 'text'] [(columns)] VALUES (...),
// (...), or INSERT INTO ... [(columns)] SELECT ... . Every row must have as many values as the
// column list has names (the SELECT as many columns), and never more than the table has. Outside
// a transaction the rows go in as one automatic transaction of the statement, so a row that
// fails leaves the table as it was; inside one they are posted directly.

#include <memory>
#include <string>
#include <vector>

#include "engine/statements/sql_command.h"

namespace data {
class TField;
}

namespace qvx {

class TQVXExpression;
class TQVXSQLSelect;
class TQVXVariant;

class TQVXSQLInsert final : public TQVXSQLCommand {
 public:
  TQVXSQLInsert(TQVXLexer& lexer, TQVXDataSet& query);
  ~TQVXSQLInsert() override;
  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;

  const std::string& TableName() const { return reference_.TableName; }
  const std::string& DatabaseFile() const { return reference_.DatabaseFile; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }

 protected:
  void Parse() override;

 private:
  using TValueRow = std::vector<std::unique_ptr<TQVXExpression>>;

  void ParseColumnList();
  void ParseValueRows();
  // The SELECT block from the current token (SELECT); with a "(" before it, the ")" after it.
  void ParseSelect(bool parenthesised);
  void InsertRows(TQVXTable& table);
  void InsertSelectedRows(TQVXTable& table);
  // The open target that an earlier INSERT of this transaction left held in the session; an
  // empty one when there is none.
  TQVXStatementTable TakeHeldTarget() const;
  // Leaves the open target held in the session for the next INSERT of the transaction (it is
  // moved out); false when the session holds none for this statement.
  bool HoldTarget(TQVXStatementTable& target) const;

  TQVXTableReference reference_;
  std::vector<std::string> column_names_;
  std::vector<TValueRow> rows_;
  // Where each row begins, for messages about the row.
  std::vector<TToken> row_starts_;
  std::unique_ptr<TQVXSQLSelect> select_;
  TToken select_start_;
};

// Lets go the targets that INSERT texts hold open in the query's session: every other statement
// runs without them.
void ReleaseHeldInsertTargets(TQVXDataSet& query);

// Writes an engine value into a data-set field: a null clears it; nullptr raises "Value is Null"
// (30359).
void AssignFieldValue(const TQVXVariant* value, data::TField& field);

}  // namespace qvx

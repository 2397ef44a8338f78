/*
 * Reads DELETE FROM <table> [WHERE condition] when constructed and deletes the matching rows when
 * executed. Parse leaves a TQVXRowFinder holding the table reference and the optional condition;
 * Execute opens that table and runs DeleteRows through RunChangeAttempts, reporting its count as
 * the rows affected.
 */
#include "engine/query/sql_delete.h"

#include "engine/components/data_set_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/sql_change_locks.h"
#include "engine/query/sql_found_rows.h"
#include "engine/sql/expression.h"

namespace qvx {

TQVXSQLDelete::TQVXSQLDelete(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

TQVXSQLDelete::~TQVXSQLDelete() = default;

const TQVXTableReference& TQVXSQLDelete::Reference() const {
  return finder_->Reference();
}

void TQVXSQLDelete::Parse() {
  // On DELETE.
  if (!GetToken() || !NextToken()) RaiseUnexpectedEnd(30224);
  if (!IsWord(Token(), "FROM")) RaiseTokenExpected(30184, "FROM");
  // Names come from the text only: a parameter never chooses the table.
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30180, kTableNameExpected);
  TQVXTableReference reference = ParseTableName();
  SetInMemory(reference.InMemory);
  std::unique_ptr<TQVXExpression> where;
  if (IsWord(Token(), "WHERE")) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    where = NewStatementExpression(Query());
    where->ParseCondition(Lexer());
    // Moves to the token after the condition, which must be the end of the command.
    GetToken();
  }
  if (Token().Kind != tktNone)
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
  finder_ = std::make_unique<TQVXRowFinder>(std::move(reference), std::move(where));
}

void TQVXSQLDelete::Execute(TQVXDataSet&, bool, bool, bool&) {
  // Reset before the table is opened, so a failure on opening leaves 0 rows affected.
  SetRowsAffected(0);
  TQVXStatementTable target = OpenTableOfDatabase(finder_->Reference());
  TQVXTable& table = *target.Table;
  table.Open();
  // DELETE makes one attempt only.
  SetRowsAffected(RunChangeAttempts(table, 20223, 1, [&] { return DeleteRows(table); }));
  table.Close();
}

int64_t TQVXSQLDelete::DeleteRows(TQVXTable& table) {
  // Every matching row's bookmark is found before any delete, so removing rows does not disturb
  // the search; the count equals the rows found.
  const std::vector<data::TBookmark> rows = finder_->FindRows(table);
  int64_t deleted = 0;
  for (const data::TBookmark& row : rows) {
    table.GotoBookmark(row);
    table.Delete();
    ++deleted;
  }
  return deleted;
}

}  // namespace qvx

/*
 * Runs DELETE by rewriting it as a SELECT over the same tokens, letting a row finder collect the
 * ids of the matching rows, and then deleting those rows one by one from the target table. Parse
 * builds the finder. Execute checks that the finder reads a single base table, opens that table
 * and deletes under RunChangeAttempts, whose result becomes the rows affected.
 */
#include "engine/statements/sql_delete.h"

#include "engine/components/data_set_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/statements/sql_found_rows.h"
#include "engine/statements/sql_select.h"

namespace qvx {

TQVXSQLDelete::TQVXSQLDelete(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

TQVXSQLDelete::~TQVXSQLDelete() = default;

const TQVXTableReference& TQVXSQLDelete::Reference() const {
  return finder_->Select().From(0);
}

void TQVXSQLDelete::Parse() {
  // DELETE FROM t WHERE ... is read as select * FROM t WHERE ...: FROM is required, and FROM may
  // name an alias and another database file like any SELECT.
  if (!GetToken() || !NextToken()) RaiseUnexpectedEnd(30224);
  const std::vector<TToken>& tokens = Lexer().Command(Lexer().CurrentCommand()).Tokens;
  TQVXFindTokens find;
  // The made-up tokens copy the DELETE token, so their line and column point at DELETE; for
  // example, DELETE FROM t WHERE a = 1 becomes select * FROM t WHERE a = 1.
  TToken select = tokens[0];
  select.Kind = tktReservedWord;
  select.KeywordIndex = kwSelect;
  select.Text = "select";
  find.Add(select);
  TToken all = tokens[0];
  all.Kind = tktString;
  all.KeywordIndex = kNoKeyword;
  all.Text.assign(1, '*');  // not = "*": g++ 12 misreads that copy as overlapping (-Wrestrict)
  find.Add(all);
  for (size_t i = 1; i < tokens.size(); ++i) find.Add(tokens[i]);
  finder_ = std::make_unique<TQVXRowFinder>(find.Finish(), Query());
  const TQVXSQLSelect& found = finder_->Select();
  if (found.FromCount() > 0) SetInMemory(found.From(0).InMemory);
}

void TQVXSQLDelete::Execute(TQVXDataSet&, bool, bool, bool&) {
  // Zeroed first so a refusal or failure below leaves zero rows affected.
  SetRowsAffected(0);
  const TQVXSQLSelect& found = finder_->Select();
  if (found.FromCount() != 1 || found.From(0).Kind != TQVXFromReference::rkBaseTable)
    throw EQVXException(30225, "Rows of a joined or computed result cannot be changed");
  TQVXStatementTable target = OpenTableOfDatabase(Reference());
  TQVXTable& table = *target.Table;
  table.Open();
  // DELETE makes one attempt only.
  SetRowsAffected(RunChangeAttempts(table, 20223, 1, [&] { return DeleteRows(table); }));
  table.Close();
}

int64_t TQVXSQLDelete::DeleteRows(TQVXTable& table) {
  // All ids are gathered before the first delete, so removing rows cannot disturb the finder's
  // pass over its result.
  const std::vector<data::TBookmark> rows = finder_->FindRows();
  int64_t deleted = 0;
  for (const data::TBookmark& row : rows) {
    table.GotoBookmark(row);
    table.Delete();
    ++deleted;
  }
  return deleted;
}

}  // namespace qvx

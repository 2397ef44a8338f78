/*
 * Builds a SELECT from tokens made in code and runs it to list the bookmarks of the rows it finds.
 * TQVXFindTokens fills a lexer that has no source text, one token at a time, and Finish rewinds it
 * and hands it over. TQVXRowFinder parses that lexer into a select and keeps the lexer alive
 * beside it.
 */
#include "engine/statements/sql_found_rows.h"

#include "engine/components/data_set_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/statements/sql_select.h"

namespace qvx {

TQVXFindTokens::TQVXFindTokens() : lexer_(std::make_unique<TQVXLexer>("", nullptr)) {
  lexer_->AddCommand();
}

void TQVXFindTokens::Add(TTokenKind kind, int16_t keyword, std::string text) {
  TToken token;
  token.Kind = kind;
  token.KeywordIndex = keyword;
  token.Text = std::move(text);
  lexer_->AddToken(token);
}

std::unique_ptr<TQVXLexer> TQVXFindTokens::Finish() {
  lexer_->SetTokenPosition(0);
  return std::move(lexer_);
}

TQVXRowFinder::TQVXRowFinder(std::unique_ptr<TQVXLexer> find_lexer, TQVXDataSet& query)
    : find_lexer_(std::move(find_lexer)), query_(query) {
  select_ = std::make_unique<TQVXSQLSelect>(*find_lexer_, query, 0, TQVXStatementEffect::ChangesTables);
  TToken left;
  // A token left over after the SELECT is parsed is refused as trailing text with error 20260.
  if (find_lexer_->GetToken(left))
    throw EQVXException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                        {left.Text, left.Line, left.Column});
}

TQVXRowFinder::~TQVXRowFinder() {
  // The select goes first because it was built over this lexer.
  select_.reset();
  find_lexer_.reset();
}

std::vector<data::TBookmark> TQVXRowFinder::FindRows() {
  bool read_only = false;
  select_->Execute(query_, true, true, read_only);
  TQVXAO* root = select_->Root();
  // Bookmarks of a computed result would name rows of a temporary table, not of the target.
  if (root == nullptr || !root->IsBaseTable())
    throw EQVXException(30225, "Rows of a joined or computed result cannot be changed");
  TQVXTable& found = *root->ResultTable();
  std::vector<data::TBookmark> rows;
  // Collects one bookmark for each row of the result table, from the first row to the end.
  for (found.First(); !found.Eof(); found.Next()) rows.push_back(found.GetBookmark());
  return rows;
}

}  // namespace qvx

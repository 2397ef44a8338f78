#pragma once
// The rows that UPDATE and DELETE change: a SELECT * over the statement's table with the
// statement's WHERE runs live on that table, and the record ids (bookmarks) of every row it finds
// are taken at once, before any row changes. The changes then go to those rows by id, so a
// change never disturbs the finding and no filter is rebuilt per row.

#include <memory>
#include <string>
#include <vector>

#include "engine/statements/sql_command.h"
#include "platform/data/data_set.h"

namespace qvx {

class TQVXSQLSelect;

class TQVXRowFinder {
 public:
  // Parses the finding SELECT from the first command of find_lexer; a token left after it
  // raises "End of SQL command expected" (20260).
  TQVXRowFinder(std::unique_ptr<TQVXLexer> find_lexer, TQVXDataSet& query);
  ~TQVXRowFinder();
  TQVXRowFinder(const TQVXRowFinder&) = delete;
  TQVXRowFinder& operator=(const TQVXRowFinder&) = delete;

  // Runs the SELECT and gives the ids of the rows found, in the order it reads them. The rows
  // must be those of one table ("Rows of a joined or computed result cannot be changed").
  std::vector<data::TBookmark> FindRows();
  // The table the finding reads, as the SELECT names it (after a run).
  const TQVXSQLSelect& Select() const { return *select_; }

 private:
  // The lexer goes after the statement that reads its tokens.
  std::unique_ptr<TQVXLexer> find_lexer_;
  std::unique_ptr<TQVXSQLSelect> select_;
  TQVXDataSet& query_;
};

// A lexer of one command built from tokens, standing on the first: the finding SELECT of UPDATE
// and DELETE.
class TQVXFindTokens {
 public:
  TQVXFindTokens();
  void Add(TTokenKind kind, int16_t keyword, std::string text);
  void Add(const TToken& token) { lexer_->AddToken(token); }
  std::unique_ptr<TQVXLexer> Finish();

 private:
  std::unique_ptr<TQVXLexer> lexer_;
};

}  // namespace qvx

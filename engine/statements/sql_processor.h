#pragma once
// TQVXSQLProcessor: runs the SQL text of one query. The lexer cuts the text into statements; each
// becomes a statement object chosen by its first keyword, parsed and executed in turn, and the
// rows each one affected are added up. A statement that fails stops the run: those before it
// keep their effects. Only the last statement's object (and its result cursor) outlives the run.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expressions/sql_params.h"

namespace qvx {

class TQVXLexer;
class TQVXLocalCursor;
class TQVXLocalSession;
class TQVXDataSet;
class TQVXKeptQueryTables;
class TQVXParsedQuery;
class TQVXSQLCommand;
class TQVXSQLCursorCommand;
class TQVXTable;
class TQVXResultTableKeeper;

// What a processor leaves of its text to the next processor of the same query: the tokens and,
// for a query expression that can be kept, its parsed form (which goes before the tokens).
struct TQVXParsedText {
  std::unique_ptr<TQVXLexer> Lexer;
  std::unique_ptr<TQVXParsedQuery> Query;
  TQVXParsedText();
  TQVXParsedText(TQVXParsedText&&) noexcept;
  TQVXParsedText& operator=(TQVXParsedText&&) noexcept;
  ~TQVXParsedText();
};

class TQVXSQLProcessor {
 public:
  explicit TQVXSQLProcessor(TQVXDataSet& query);
  TQVXSQLProcessor(const TQVXSQLProcessor&) = delete;
  TQVXSQLProcessor& operator=(const TQVXSQLProcessor&) = delete;
  virtual ~TQVXSQLProcessor();

  void SetSQL(std::string_view text) { sql_text_ = text; }
  const std::string& SQLText() const { return sql_text_; }
  TQVXSQLParams& Params() { return params_; }

  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool value) { request_live_ = value; }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool value) { in_memory_ = value; }
  bool ReadOnlyResult() const { return read_only_result_; }
  // Where the last statement's result table goes between runs of the query, and comes from.
  void SetResultTableKeeper(TQVXResultTableKeeper* keeper) { result_keeper_ = keeper; }
  // Whether a query expression keeps the base tables it reads open for the runs that follow
  // (see TQVXKeptQueryTables).
  void SetKeepsTables(bool value);
  int64_t RowsAffected() const { return rows_affected_; }
  // The text is to run again and again with new parameter values (a query its user prepared):
  // its parsed form is kept from the first run on, and a query expression's operator tree from
  // one run to the next where it can run again (TQVXSQLCursorCommand::RunTreeAgain).
  void SetRunsAgain(bool value) { runs_again_ = value; }

  // Runs the whole text; the last statement's cursor moved to its first row, or nullptr.
  TQVXLocalCursor* ExecuteStatements();
  // The same run, for a query executed without opening.
  void ExecSQL() { ExecuteStatements(); }

  // The statement object of the last run (the failing one after an error); nullptr before.
  TQVXSQLCommand* Command() const { return command_.get(); }
  // The last run's result cursor (owned by its statement), or nullptr.
  TQVXLocalCursor* ResultCursor() const;
  // The last run's result table where its statement kept its tree for the next run, which may
  // fill the same table again in place; nullptr otherwise.
  TQVXTable* KeptTreeResultTable() const;

  // The tokens and kept parsed form of the last run's text, for a processor made later for the
  // same query: the statement objects go first. A run whose text differs cuts its text anew.
  TQVXParsedText TakeParsedText();
  void AdoptParsedText(TQVXParsedText text);
  // Lets the last run's statement go (its operators and tables, its result table back to the
  // keeper), keeping the tokens and the parsed form for the next run.
  void ReleaseRun();

 private:
  // Parses the lexer's next statement into command_; False when there is none.
  bool ParseStatement();
  // Executes command_ and adds the rows it changed.
  void RunCommand();
  // The last run's statement, where it kept its tree for this run; nullptr otherwise.
  TQVXSQLCursorCommand* KeptTreeCommand() const;
  // A statement that kept its tree holds its base table open: the session lets it go where it
  // lets its kept tables go, else it goes now.
  void HoldKeptTree();
  // The session no longer lets the tree go (it runs, or goes with its statement).
  void ForgetKeptTree() noexcept;

  TQVXDataSet& query_;
  bool read_only_result_ = false;
  bool request_live_ = false;
  bool in_memory_ = false;
  bool runs_again_ = false;
  int64_t rows_affected_ = 0;
  // The session that would let the last run's kept tree go; nullptr while none holds it.
  TQVXLocalSession* tree_session_ = nullptr;
  TQVXResultTableKeeper* result_keeper_ = nullptr;
  // The statement object goes before the lexer whose tokens it reads.
  std::unique_ptr<TQVXLexer> lexer_;
  // The parsed form of the lexer's text while it may serve the next run.
  std::unique_ptr<TQVXParsedQuery> parsed_query_;
  std::string sql_text_;
  TQVXSQLParams params_;
  // Outlives the statement objects, whose operators hand their tables to it.
  std::unique_ptr<TQVXKeptQueryTables> kept_tables_;
  std::unique_ptr<TQVXSQLCommand> command_;
};

}  // namespace qvx

#pragma once
// TQVXSQLCursorCommand: the base of the statements that give a result cursor (a SELECT block and
// a query expression of blocks). It builds the statement's operator tree, reads the tables
// under read locks while the tree opens, says whether the result may be edited, orders the
// result (ORDER BY) and copies it into a table named by SELECT ... INTO.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/statements/sql_command.h"
#include "engine/statements/statement_nodes.h"

namespace qvx {

class TQVXAO;
class TQVXChangeStamp;
class TQVXColumnSource;
class TQVXExprNodeParameter;
class TQVXKeptQueryTables;
class TQVXRefillKeyRead;
class TQVXResultTableKeeper;

// The reader of a result read once, as its root makes its rows (SetStreamReader).
class TQVXResultStreamReader {
 public:
  // Whether the reader can take its answer from root as the tree's root: its shown columns.
  virtual bool Accepts(const TQVXAO& root) = 0;
  // Reads the rows of root, open and its tables locked.
  virtual void Read(TQVXAO& root) = 0;

 protected:
  ~TQVXResultStreamReader() = default;
};

struct TQVXSortSpecification {
  std::string TableName;
  std::string FieldName;
  bool Descending = false;
  // In the ORDER BY of a set operation: the position (from 1) of the column that the last
  // block's select list names so, 0 where none does. It serves a name that the operation's
  // columns, named by its first block, lack.
  int32_t LastBlockPosition = 0;
};

class TQVXSQLCursorCommand : public TQVXSQLCommand {
 public:
  ~TQVXSQLCursorCommand() override;

  void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) override;
  // The same run inside another statement or a subquery: columns of the enclosing query are
  // read from outer_cursor.
  void ExecuteWithin(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only,
                     TQVXAO* outer_operator, TQVXColumnSource* outer_cursor);
  TQVXLocalCursor* GetCursor() override;
  // Whether the tree the last run built can run again (ExecuteAgain): one base table at the root,
  // or an operator that hands over the rows of one base table as it makes them (an aggregate
  // without GROUP BY or a projection, read once), with no subquery among the tree's expressions
  // and no INTO table; and no definition of the databases changed since the first call after
  // that run (ask right after it). Any other tree stores rows of its own, or lets its children
  // go, as it opens.
  bool CanExecuteAgain();
  // Runs the tree of the last run again for the same outer row, whose values may have changed:
  // the base table's cursor forgets the searches planned and the records passed for the old
  // values, and the stream reader set now reads the root again, as a new build would have it
  // read; without a reader the base table at the root stands before its first row, as its result.
  // False, with nothing run, where the tree cannot run again, where the reader would not read a
  // tree as it read this one, or where a table's read lock is refused (a new build waits for it).
  bool ExecuteAgain();
  // The base table the tree that can run again reads (ask after CanExecuteAgain); nullptr where
  // the tree cannot.
  TQVXTable* TableReadAgain() const;
  // The statement is to run again with new values of its parameters (a query its user prepared,
  // whose parse read no parameter's value): the next run keeps its tree after it where the tree
  // can run again by RunTreeAgain (set before Execute).
  void SetKeepsTree(bool value) { keeps_tree_ = value; }
  // Whether the last run kept its tree for RunTreeAgain: a projection (its ORDER BY sorted on the
  // way) that stored the rows of one base table, with no subquery, aggregate or volatile function,
  // no condition, DISTINCT or row range of its own, and parameter markers only as operands of
  // comparisons; where the engine's options allow, also TOP over one base table, a grouping of one
  // base table's rows (its aggregates allowed) and an inner join of base tables, on the same
  // terms, with no temporary index on their tables; and no definition of the databases changed
  // since.
  bool TreeKept();
  // Runs the tree of the last run again with the values the parameters have now (each marker's
  // node takes its value again): each operator readies itself for the run (the base tables forget
  // the searches planned for the old values), and the root's result table is emptied and filled
  // again, sorted as before. False, with
  // nothing run, where no tree was kept or a table's read lock is refused (a new build waits for
  // it). A run that fails keeps no tree.
  bool RunTreeAgain();
  // The kept tree lets its base table go, as a run that keeps none does (the result stays).
  void LetTreeGo();
  // The base tables the kept tree reads; none when no tree is kept.
  const std::vector<TQVXTable*>& TreeTables() const;
  bool IsQueryExpression() const override { return true; }
  // The root operator's result table; nullptr before a run.
  TQVXTable* GetResultDataSet() const;
  TQVXAO* Root() const { return root_.get(); }
  // The operator tree this statement built (BuildOperatorTree) for the rows the next run reads
  // it over: that run opens it instead of building one. The caller answers for the sameness.
  void SetBuiltTree(std::unique_ptr<TQVXAO> root);
  // The query's keeper of its result table between runs (see TQVXAO::SetResultTableKeeper);
  // nullptr: the result table goes with the statement.
  void SetResultTableKeeper(TQVXResultTableKeeper* keeper) { result_keeper_ = keeper; }
  // The one reader of the result's rows for the runs while it is set (nullptr: none): a root
  // that reader accepts (its tree built, not yet open) is opened to be read once
  // (TQVXAO::SetReadOnce), and where it then streams, or is a base table read in place, reader
  // reads it while the statement's tables are still locked: the statement stores no rows, and a
  // base table's result shows no select list of its own (the reader reads the root's shown
  // columns).
  void SetStreamReader(TQVXResultStreamReader* reader) { stream_reader_ = reader; }
  // Where the base tables that the statement's own blocks read are taken from and go to between
  // the runs of a prepared query (nullptr: each run opens and closes its tables; not owned).
  void SetKeptTables(TQVXKeptQueryTables* kept) { kept_tables_ = kept; }
  // A subquery's statement, lent no kept tables, keeps the base tables its blocks read in the
  // query's session all the same, each through a keeper of its operator's own (set by the
  // statement's build on its blocks).
  void SetKeepsSubqueryTables(bool value) { keeps_subquery_tables_ = value; }
  // The statement is a derived table of an enclosing block, which keeps none of its tables (set
  // before it is built).
  void MarkDerivedTable() { derived_table_ = true; }

  // Every condition found an operator that evaluates it (after building).
  virtual bool ConditionsResolved() const = 0;
  // The operator tree of the statement; the caller owns it.
  virtual std::unique_ptr<TQVXAO> BuildOperatorTree(TQVXDataSet& query, bool request_live,
                                                    TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                                                    bool is_subquery) = 0;

  const std::string& IntoTable() const { return into_table_; }
  const std::string& IntoDatabase() const { return into_database_; }
  bool IntoImmediate() const { return into_immediate_; }
  const std::vector<TQVXSortSpecification>& SortSpecs() const { return sort_specs_; }
  // Hands the ORDER BY over (to the set operation that this statement's block ends), none left.
  std::vector<TQVXSortSpecification> TakeSortSpecs() { return std::exchange(sort_specs_, {}); }

 protected:
  // depth: how many statements enclose this one (subqueries and derived tables); effect: what
  // the outermost statement does to tables.
  TQVXSQLCursorCommand(TQVXLexer& lexer, TQVXDataSet& query, int32_t depth, TQVXStatementEffect effect);
  int32_t Depth() const { return depth_; }
  // Guards the recursion of parenthesised parts of one statement.
  class TNesting {
   public:
    explicit TNesting(TQVXSQLCursorCommand& command);
    ~TNesting() { --command_.nesting_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    TQVXSQLCursorCommand& command_;
  };
  // The operator tree goes before the statement's parts that its expressions came from.
  void FreeTree();
  // The factory this statement's expressions parse with (subqueries carry its query).
  const TQVXStatementNodes& Nodes() const { return nodes_; }
  TQVXKeptQueryTables* KeptTables() const { return kept_tables_; }
  bool KeepsSubqueryTables() const { return keeps_subquery_tables_; }
  // Whether this statement, when built, keeps its blocks' tables as a subquery's statement does:
  // it is one (not a derived table), reads only, and the engine's options allow it.
  bool KeepsTablesAsSubquery(const TQVXDataSet& query) const;
  TQVXResultTableKeeper* ResultTableKeeper() const { return result_keeper_; }

  // ORDER BY from the current token (ORDER); False when the token is not ORDER. The position
  // moves past the clause.
  bool ParseOrderBy();
  // Sets the sort specifications on root as its ORDER BY.
  void ApplyOrderBy(TQVXAO& root) const;
  // Takes over another statement's INTO target (a query expression of one block).
  void TakeIntoFrom(TQVXSQLCursorCommand& block);
  // For a copy of a parsed statement: the INTO target, ORDER BY and MEMORY wish of parsed.
  void CopyParsedFrom(const TQVXSQLCursorCommand& parsed);
  // A copy of an expression this statement's parse made, parsing with this statement's factory;
  // nullptr for nullptr.
  std::unique_ptr<TQVXExpression> CloneParsedExpression(const TQVXExpression* parsed) const;

  int32_t depth_;
  int32_t nesting_ = 0;
  TQVXStatementNodes nodes_;
  std::string into_table_;
  std::string into_database_;
  bool into_immediate_ = false;
  std::vector<TQVXSortSpecification> sort_specs_;

 private:
  void LockAndOpen(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor);
  void CopyIntoTable(TQVXDataSet& query);
  void ShowSelectListOfBaseTable();
  // The base table a tree that can run again reads (see CanExecuteAgain); nullptr for another tree.
  TQVXAO* TableRunAgain() const;
  // The change stamp of the databases of a table of the tree.
  static const TQVXChangeStamp& StampOf(const TQVXAO& table);
  // The base table of a tree that is a projection over it alone, neither of the two picking or
  // counting rows of its own (no condition, DISTINCT, TOP or row range); nullptr for another tree.
  const TQVXAO* OneTableProjected() const;
  // The base table of a tree that is TOP over it alone (no condition or DISTINCT of TOP's own),
  // or a grouping of its rows (no DISTINCT or row range); nullptr for another tree.
  const TQVXAO* OneTableTopOrGrouped() const;
  // The first base table of a tree that is an inner join of base tables (or of such joins) whose
  // joins pick no rows but by their pairs and conditions; nullptr for another tree.
  const TQVXAO* InnerJoinOfTables() const;
  // Whether the tree just built can be kept for RunTreeAgain (asked before it opens).
  bool TreeCanRunAgain(bool open_result, const TQVXAO* outer_operator) const;
  // Whether the tree, just run, reads its base tables as a later run may read them again: a
  // projection, or tables with no temporary index (one made for an order is not kept up as the
  // table changes; a stored index is) and joins below the root that still make their rows from
  // their children.
  bool TreeStandsForNextRun() const;
  // Whether the tree just built stores the rows of one base table, read in the table's own order
  // and shown as they are, so that its first fill may read them by the key the WHERE fixes
  // (asked before it opens).
  bool FillsFromOneTableByKey(TQVXDataSet& query, bool open_result, const TQVXAO* outer_operator) const;
  // The kept tree's read by key goes (before the tree that it reads through).
  void ForgetKeyRead() noexcept;
  // The parameter nodes found go with the tree they were found in.
  void ForgetParameterNodes() noexcept;

  std::unique_ptr<TQVXAO> root_;
  // The tree the next run opens in place of a build (SetBuiltTree).
  std::unique_ptr<TQVXAO> built_tree_;
  TQVXResultTableKeeper* result_keeper_ = nullptr;
  TQVXResultStreamReader* stream_reader_ = nullptr;
  TQVXKeptQueryTables* kept_tables_ = nullptr;
  bool keeps_subquery_tables_ = false;
  bool derived_table_ = false;
  bool read_once_ = false;
  // Whether the tree can run again was decided after the last run; the base table of a tree
  // that can (nullptr: it cannot), and the change stamp of its databases then: a definition
  // changed since lets the tree go.
  bool run_again_decided_ = false;
  TQVXAO* table_run_again_ = nullptr;
  uint64_t built_stamp_ = 0;
  // The tree kept for RunTreeAgain, and the change stamp of its databases when it was built.
  bool keeps_tree_ = false;
  bool tree_kept_ = false;
  // What TreeTables gave last: made anew at each call, in room kept from one run to the next.
  mutable std::vector<TQVXTable*> tree_tables_;
  // The parameter markers' nodes of the kept tree's expressions, found at its first run again
  // (the nodes stand while the tree is kept), which each run again gives their new values.
  std::vector<TQVXExprNodeParameter*> parameter_nodes_;
  bool parameter_nodes_found_ = false;
  uint64_t tree_stamp_ = 0;
  // How the kept tree's runs read its base table by key (nullptr: as the table steps), made at
  // the first run again; it goes before the tree, whose table it reads.
  std::unique_ptr<TQVXRefillKeyRead> key_read_;
  bool key_read_decided_ = false;
};

// A query expression (TQVXSQLUnion) read from the lexer's current token; depth and effect as for
// the statement's constructor. Blocks make their derived tables through it.
std::unique_ptr<TQVXSQLCursorCommand> ParseQueryExpression(TQVXLexer& lexer, TQVXDataSet& query,
                                                           int32_t depth, TQVXStatementEffect effect);

}  // namespace qvx

#pragma once
// TQVXAOTable: the operator that reads one base table. Its result table is the base table itself,
// so it never copies rows: its condition, order and DISTINCT are handed to the table.

#include <memory>
#include <string>
#include <utility>

#include "engine/executor/ao.h"

namespace qvx {

class TQVXDatabase;
class TQVXRefillKeyRead;
class TQVXTableWhereCondition;

// Where a base table goes when its operator is done with it, instead of closing: the statement
// that keeps its tables open for its next run. The keeper decides whether the table, unlocked
// and open, can serve again, and closes it otherwise.
class TQVXBaseTableKeeper {
 public:
  virtual ~TQVXBaseTableKeeper() = default;
  virtual void Keep(std::unique_ptr<TQVXTable> table) noexcept = 0;
};

class TQVXAOTable : public TQVXAO {
 public:
  // database: the component through which a table of another database file is reached, or
  // nullptr (not owned). The operator owns table and opens it (a table kept open from an earlier
  // run is open already). open_without_row: the open leaves the table's first row unread, for
  // Open reads the table from its first row once its condition and order are set.
  TQVXAOTable(std::string table_name, std::string alias, TQVXDatabase* database,
              std::unique_ptr<TQVXTable> table, bool open_without_row = false);
  ~TQVXAOTable() override;

  void ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) override;
  // The statement copies the rows read here into a result table of its own, or a set operation
  // reads them in place, reading the table's fields by number: the table need not show the
  // select list (set before the select list is expanded).
  void SetRowsCopied(bool value) { rows_copied_ = value; }
  // Another item of the table's own FROM list goes by the table's real name (the table
  // unaliased, or an alias of that name) while this one goes by an alias: the name is that
  // item's, as SQL has it, so it no longer qualifies this table's columns, in the query's
  // conditions, select list and ORDER BY, the table's own WHERE terms and the subqueries below
  // alike. Called before any name is searched.
  void YieldRealName();
  void ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const override;
  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;
  // The keeper the table goes to at the operator's end (nullptr: it closes; not owned).
  void SetTableKeeper(TQVXBaseTableKeeper* keeper) { table_keeper_ = keeper; }
  // The same with a keeper of the operator's own, for a statement that has none to lend (a
  // subquery's, whose tree may outlive the parts of the statement it was built from).
  void SetOwnTableKeeper(std::unique_ptr<TQVXBaseTableKeeper> keeper) {
    own_table_keeper_ = std::move(keeper);
    table_keeper_ = own_table_keeper_.get();
  }

 protected:
  // The cursor forgets the search it planned and the records that passed for the last run's
  // values: the next read plans its index range anew over the rows as they are then.
  void ResetForNewRun() override;
  // Where the parent reads the table only through the operator's links and the table's WHERE
  // fixes a key or range of one of its indexes (TQVXRefillKeyRead::For), reads its rows in one
  // go and lends them one by one; the table is stepped as ever where that does not serve
  // (TableKeyRowsLent off, the read refused or failed).
  bool FirstByOwnRead() override;
  bool OwnReadServes() override;
  // The rows the read lends after the first, and the table's own count of its rows.
  void InternalNext() override;
  bool InternalEof() override;
  int32_t InternalRecordCount() override;

 private:
  TQVXDatabase* database_;
  std::unique_ptr<TQVXBaseTableKeeper> own_table_keeper_;
  TQVXBaseTableKeeper* table_keeper_ = nullptr;
  // The WHERE terms, evaluated by the table's cursor.
  std::unique_ptr<TQVXTableWhereCondition> where_condition_;
  bool rows_copied_ = false;
  // FirstByOwnRead's read, made at the first First that may take one and kept for the First
  // calls after it (a kept tree's runs, a nested loop's passes); own_read_decided_: For was asked.
  std::unique_ptr<TQVXRefillKeyRead> own_read_;
  bool own_read_decided_ = false;
  // Whether an own read may be taken (the parent reads through the links, the switch is on), and
  // the read for the table as it stands (own_read_, nullptr where none serves).
  bool OwnReadAllowed() const;
  void DecideOwnRead(TQVXTable& table);
  // Open searched the table for its first row in this run: the search stands built for the
  // parent's First, which steps the table through it rather than read the rows again.
  bool searched_by_open_ = false;
};

}  // namespace qvx

#pragma once
// The rows that UPDATE and DELETE change: the statement's WHERE runs over its table and the
// record ids (bookmarks) of every row it finds are taken at once, before any row changes. The
// changes then go to those rows by id, so a change never disturbs the finding and no filter is
// rebuilt per row.

#include <memory>
#include <string>
#include <vector>

#include "engine/query/sql_command.h"
#include "platform/data/data_set.h"

namespace qvx {

class TQVXExpression;
class TQVXTableWhereCondition;

class TQVXRowFinder {
 public:
  // where may be nullptr (every row).
  TQVXRowFinder(TQVXTableReference reference, std::unique_ptr<TQVXExpression> where);
  ~TQVXRowFinder();
  TQVXRowFinder(const TQVXRowFinder&) = delete;
  TQVXRowFinder& operator=(const TQVXRowFinder&) = delete;

  // Runs the WHERE over table (open, of the statement's reference) and gives the ids of the rows
  // found, in the table's order. The table is left without a condition.
  std::vector<data::TBookmark> FindRows(TQVXTable& table);

  const TQVXTableReference& Reference() const { return reference_; }

 private:
  TQVXTableReference reference_;
  // The WHERE until the first search; then the condition that owns it.
  std::unique_ptr<TQVXExpression> where_;
  std::unique_ptr<TQVXTableWhereCondition> condition_;
};

// An expression of a statement of the query: it parses subqueries and aggregates through the
// engine context, and knows whether the query runs in memory.
std::unique_ptr<TQVXExpression> NewStatementExpression(const TQVXDataSet& query);

}  // namespace qvx

#pragma once
// TQVXKeptQueryTables: the base tables that the queries of a database component keep open
// between their runs. Opening a table component (its cursor, its definitions and fields) costs
// more than the short result most queries give (a query opened again with new parameter values,
// the same text with other values in it), so the operator that read a table hands it back here at
// its end, and the next run of a query of the same database component takes it instead of
// opening the table anew. Meanwhile the engine session holds it (TQVXLocalSession::KeepQueryTable)
// for the database component, and lets it go on any change of a stored table's definitions,
// before any open of a table for a cursor alone (in any session on the database) and when the
// database closes.
//
// Nothing read is kept: each run locks its tables and reads their rows as they are then, and
// plans anew. A table is kept only where holding it open changes nothing anyone else could meet:
// a table of the query's own database component, which keeps its connection (an open table
// would keep it connected), on a file no other process opens (not multi-user) and not in the
// MEMORY database, which every session shares; read by an operator below the statement's root (a
// result that is the table itself goes with the statement), and only as plain as an open leaves
// it (no index, range, filter, projection, condition or distinct stepping; a table left on one of
// its own stored indexes is put back in its own order, one with a temporary index closes). A
// kept table whose records changed since (their generation moved on) is opened anew, not taken.
// TQVXEngineOptions::KeptQueryTables bounds how many the session holds (0: none).

#include <functional>
#include <memory>
#include <span>

#include "engine/executor/ao_table.h"

namespace qvx {

class TQVXDataSet;
class TQVXLocalSession;
class TQVXTable;
struct TQVXTableReference;

class TQVXKeptQueryTables final : public TQVXBaseTableKeeper {
 public:
  // query: the query whose runs these are; it outlives this object.
  explicit TQVXKeptQueryTables(TQVXDataSet& query) : query_(query) {}
  TQVXKeptQueryTables(const TQVXKeptQueryTables&) = delete;
  TQVXKeptQueryTables& operator=(const TQVXKeptQueryTables&) = delete;

  // Whether the table reference names may be kept after a run.
  bool MayKeep(const TQVXTableReference& reference) const;
  // The open table of reference that an earlier run left, or nullptr (the run opens its own).
  std::unique_ptr<TQVXTable> Take(const TQVXTableReference& reference);
  // Holds table for the next run where it is plain; closes it otherwise.
  void Keep(std::unique_ptr<TQVXTable> table) noexcept override;
  // Holds, for the query's database component, an operator tree of the query that keeps tables
  // (the base tables it reads) open between the query's runs: the session calls let_go where it
  // lets the kept tables go, and the tree then closes its tables. tree names the holding. The
  // session that holds it (for ForgetTree), or nullptr where none would keep one of the tables (or
  // there are none): the tree must let its tables go now.
  TQVXLocalSession* HoldTree(const void* tree, std::span<TQVXTable* const> tables,
                             std::function<void()> let_go);

 private:
  // The session that may hold the query's tables, or nullptr.
  TQVXLocalSession* HoldingSession() const;
  bool Matches(const TQVXTable& table, const TQVXTableReference& reference) const;

  TQVXDataSet& query_;
};

}  // namespace qvx

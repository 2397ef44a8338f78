#pragma once
// TQVXPlanNote: what one relational operator of a SELECT is and which way it took when it ran
// (the join, grouping and sort strategies are chosen inside the operators by flags and row
// counts), for the plan text that tests and benchmarks read (plan_text.h). The operators note
// plain enumerations as they run; the only text is made while the tree is built (names of tables
// and key columns), never per row. An operator that lets its children go keeps their notes, so
// that the text still shows the whole tree after the statement ran: a table's search is kept as
// its note and the names of the index it walked, and becomes text only when the plan text is
// asked for (most statements never are).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/subquery_operand.h"
#include "engine/schema/index_defs.h"
#include "engine/table/cursor.h"

namespace qvx {

enum class TQVXPlanOperator : uint8_t {
  kTable,
  kProjection,
  kJoin,
  kGroup,
  kTop,
  kUnion,
  kIntersect,
  kExcept,
};

enum class TQVXPlanStrategy : uint8_t {
  // Not run yet (or the operator has no choice to make).
  kNone,
  // Joins: the scanned side read into memory by whole-number keys; the scanned side read by key
  // through its index, once per driving row; both sides in key order, merged; every pair of
  // rows compared (no paired columns, or pairs of different type families).
  kJoinHash,
  kJoinKeyProbe,
  kJoinMerge,
  kJoinNestedLoop,
  // Grouping: the groups read off the child's index in one walk; the child's rows taken in the
  // index's group order, a group at a time; a table of groups in memory; one group of the whole
  // input (no GROUP BY), and that group accumulated in one search of the child's table.
  kGroupIndexWalk,
  kGroupSorted,
  kGroupInMemory,
  kGroupWhole,
  kGroupSearchWalk,
  // Set operations without ALL: the repeats within a side passed over in the merge, no unique
  // index on the result.
  kSetDistinctMerge,
};

// How an operator's rows were put in its ORDER BY's order.
enum class TQVXPlanSort : uint8_t {
  kNone,
  // Sorted in memory before they were stored (TQVXResultRowSorter): radix passes over a
  // whole-number column, a comparison of one whole-number column, a comparison of whole keys.
  kRadix,
  kNumber,
  kKey,
  // A temporary index over the order's columns.
  kIndex,
};

// The names a search's text takes from the index it walked: the index's name and its first
// columns (as many as the search's keys have), joined by ";". Found false: the cursor had no
// index of the note's id.
struct TQVXSearchIndexNames {
  bool Found = false;
  bool Temporary = false;
  std::string Name;
  std::string Columns;
};
TQVXSearchIndexNames SearchIndexNames(const TQVXSearchNote& note, const TQVXIndexDefs& indexes);

// A subquery in one of the operator's expressions.
using TQVXSubqueryNote = TQVXSubqueryRunNote;

struct TQVXPlanNote {
  TQVXPlanOperator Operator = TQVXPlanOperator::kTable;
  TQVXPlanStrategy Strategy = TQVXPlanStrategy::kNone;
  TQVXPlanSort Sort = TQVXPlanSort::kNone;
  // A word the kind of operator adds (a join's "left", "cross"; a set operation's "all"), a
  // literal; nullptr for none.
  const char* Flavour = nullptr;
  // A join of a FROM list of commas built in another order than the list is written in.
  bool Reordered = false;
  // A join whose rows the keyed join above it reads as they are made, none stored on the way.
  bool Pipelined = false;
  // A hash join whose side read into memory came from its table's records a page at a time.
  bool RowScan = false;
  // A join read by key or from memory whose small driving table was read whole from its records
  // at its last pass, its rows lent to its operator one by one.
  bool DrivingRowsReadWhole = false;
  // A nested-loop join whose scanned table was read whole from its records at its last pass, its
  // kept rows stepped for each driving row and lent to its operator one by one.
  bool ScannedRowsReadWhole = false;
  // A nested-loop join under TOP that read its sides each in its part of the ORDER BY, so that
  // its rows came in that order and the fill stopped after the rows TOP keeps.
  bool SidesInOrder = false;
  // The root of a prepared query's tree kept from its last run, whose rows were stored again from
  // its children (TQVXAO::RefillResult) instead of a new tree's.
  bool TreeRunAgain = false;
  // Such a root whose last fill read its base table's rows by the key its WHERE fixes
  // (TQVXRefillKeyRead) instead of stepping the table.
  bool TreeReadByKey = false;
  // A base table whose last First read the rows of the key (or of the index range) its WHERE
  // fixes in one go and lent them to its operator one by one (TQVXRefillKeyRead), instead of
  // searching the table and stepping it.
  bool RowsLentByKey = false;
  bool RowsLentByRange = false;
  // A projection of one base table whose last fill read the table whole from its records, its
  // WHERE tested on them, each row lent to the table's operator (TQVXProjectionRowScan) instead
  // of stepping the table.
  bool TableReadWhole = false;
  // A set operation that read a side (itself a set operation) in the order it stored its rows,
  // without a temporary index for the merge.
  bool SideReadAsStored = false;
  // A set operation that read a side (itself a set operation) as the side's merge made its
  // rows, none stored on the way.
  bool SideStreamed = false;
  // A set operation that read a side (a base table) in one search of its table and sorted its
  // rows in memory for the merge, without stepping it along an index (TQVXSetSideRows).
  bool SideRowsSorted = false;
  // A UNION ALL that merged its ordered sides, every row kept, for the merge above it.
  bool MergedKeepingAll = false;
  // DISTINCT whose repeats were dropped in memory before the rows were stored, the result
  // without a unique index (TQVXResultRowSorter::FirstOfEachKey).
  bool DistinctInMemory = false;
  // A grouping in memory whose groups were all found by their keys' numbers hashed
  // (TQVXNumberGroupKeys).
  bool GroupKeysHashed = false;
  // TOP whose rows were all sorted in memory before the first ones were stored, its table read
  // without a temporary index for the order (TQVXAO::SortRowsBeforeRowRange).
  bool TopRowsSorted = false;
  // Such a TOP whose last fill kept only its range's rows of one search of its table
  // (TQVXTopRowsScan) instead of stepping the table.
  bool RangeRowsScanned = false;
  // Made while the tree is built: a table's name and alias, a join's paired columns, a
  // grouping's columns.
  std::string Label;
  // A base table: the last search by its WHERE terms, and when the table went, the names its
  // text needs (kept only for an index walk or a search that read nothing: a note without them
  // shows "scan"; while the table is there the text is read from its cursor).
  TQVXSearchNote Search;
  TQVXSearchIndexNames SearchIndex;
  bool SearchKept = false;
  // The subqueries of the operator's expressions, noted when the operator went (while it is
  // there they are read from its expressions).
  std::vector<TQVXSubqueryNote> Subqueries;
  // The notes of the children the operator let go, Left first, held in place: a note is moved in
  // as its operator goes, without a heap block of its own.
  std::vector<TQVXPlanNote> FreedChildren;
};

// How a base table's search went, as the plan text shows it ("scan", "index ByEngine range
// EngineID =", "no rows"), with the names of indexes the table's cursor has.
std::string SearchText(const TQVXSearchNote& note, const TQVXIndexDefs& indexes);
std::string SearchText(const TQVXSearchNote& note, const TQVXSearchIndexNames& index);

}  // namespace qvx

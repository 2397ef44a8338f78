/*
 * Renders an executor operator tree as indented text, one line per operator: its kind, then a
 * parenthesised list of the ways it ran, read from its plan note. Describe walks the live tree
 * through each operator's owned left and right children. Where an operator has let its children
 * go, it falls back to the notes kept for them and continues from notes alone. A table line takes
 * its search from the live cursor while there is one, else from the search text kept in the note.
 * The query overload reaches the root through the processor's cursor command and returns "" when
 * any link is missing.
 */
#include "engine/query/plan_text.h"

#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/executor/ao.h"
#include "engine/local/local_cursor.h"
#include "engine/query/query_component.h"
#include "engine/statements/sql_cursor_command.h"

namespace qvx {

namespace {

// Each enumerator returns inside the switch; "?" is reached only by a value outside them.
const char* OperatorName(TQVXPlanOperator kind) {
  switch (kind) {
    case TQVXPlanOperator::kTable:
      return "Table";
    case TQVXPlanOperator::kProjection:
      return "Project";
    case TQVXPlanOperator::kJoin:
      return "Join";
    case TQVXPlanOperator::kGroup:
      return "Group";
    case TQVXPlanOperator::kTop:
      return "Top";
    case TQVXPlanOperator::kUnion:
      return "Union";
    case TQVXPlanOperator::kIntersect:
      return "Intersect";
    case TQVXPlanOperator::kExcept:
      return "Except";
  }
  return "?";
}

// The note's search as it stands: from the table's cursor while the table is there, else the
// text kept when it went.
std::string SearchOf(const TQVXPlanNote& note, const TQVXAO* live) {
  // Every link must be present before the cursor is read. An operator that is no base table, or
  // whose result table or cursor is gone, falls back to the note, and a note with nothing kept
  // reads "scan".
  if (live != nullptr && live->IsBaseTable() && live->ResultTable() != nullptr &&
      live->ResultTable()->Cursor() != nullptr) {
    const TQVXCursor& cursor = *live->ResultTable()->Cursor();
    return SearchText(cursor.LastSearch(), cursor.IndexDefs());
  }
  return note.SearchKept ? SearchText(note.Search, note.SearchIndex) : "scan";
}

// Appends this operator's line, then its subquery lines one level deeper, then recurses into its
// children at depth + 1. Depth d indents by 2*d spaces, so the root starts at column 0.
void Describe(std::string& text, const TQVXPlanNote& note, const TQVXAO* live, int depth) {
  text.append(static_cast<size_t>(depth) * 2, ' ');
  text += OperatorName(note.Operator);
  std::string details;
  // add drops empty parts and puts ", " between the rest, so flags print in the fixed order of the
  // checks below.
  const auto add = [&details](const std::string& part) {
    if (part.empty()) return;
    if (!details.empty()) details += ", ";
    details += part;
  };
  if (note.Flavour != nullptr) add(note.Flavour);
  if (note.Operator == TQVXPlanOperator::kTable) {
    // Assignment, not add: a table line's details restart as label, colon, search, so any flavour
    // added above is discarded. The flags below still follow.
    details = note.Label + ": " + SearchOf(note, live);
  } else {
    const std::string strategy = StrategyName(note.Strategy);
    if (!strategy.empty())
      add(note.Label.empty() ? strategy : strategy + ": " + note.Label);
    else
      add(note.Label);
  }
  if (note.Pipelined) add("pipelined");
  if (note.RowScan) add("rows read whole");
  if (note.DrivingRowsReadWhole) add("driving table read whole");
  if (note.ScannedRowsReadWhole) add("scanned table read whole");
  if (note.SidesInOrder) add("sides in order");
  if (note.Reordered) add("comma order reordered");
  if (note.TreeRunAgain) add("tree run again");
  if (note.TreeReadByKey) add("rows by key");
  if (note.RowsLentByKey) add("rows lent by key");
  if (note.RowsLentByRange) add("rows lent by range");
  if (note.TableReadWhole) add("table read whole");
  if (note.SideReadAsStored) add("side read as stored");
  if (note.SideStreamed) add("side streamed");
  if (note.SideRowsSorted) add("side rows sorted");
  if (note.MergedKeepingAll) add("merged keeping all");
  if (note.DistinctInMemory) add("distinct in memory");
  if (note.GroupKeysHashed) add("keys hashed");
  if (note.TopRowsSorted) add("top rows sorted");
  if (note.RangeRowsScanned) add("range rows scanned");
  if (note.Sort != TQVXPlanSort::kNone) add(std::string("sort: ") + SortName(note.Sort));
  // With no details the kind stands alone, e.g. "Project" or "Intersect".
  if (!details.empty()) text += "(" + details + ")";
  text += "\n";
  // Subqueries come from the live operator when there is one, else from the note. Each prints on
  // its own line with only its set flags, then always ", runs N".
  for (const TQVXSubqueryNote& subquery : live != nullptr ? live->SubqueryNotes() : note.Subqueries) {
    text.append(static_cast<size_t>(depth + 1) * 2, ' ');
    text +=
        std::string("Subquery(") + (subquery.Correlated ? "correlated" : "uncorrelated") +
        (subquery.KeyedAnswers ? ", keyed answers" : "") + (subquery.Cached ? ", cache" : "") +
        (subquery.ValueSet ? ", value set" : "") + (subquery.Streamed ? ", streamed" : "") +
        (subquery.TreeKept ? ", tree kept" : "") + (subquery.ScopeFromText ? ", scope from text" : "") +
        (subquery.ScopeTreeRun ? ", scope tree run" : "") +
        (subquery.OuterValuesHeld ? ", outer values held" : "") +
        (subquery.RowsCounted ? ", rows counted" : "") + (subquery.RowsSearched ? ", rows searched" : "") +
        (subquery.AnswersKept ? ", answers kept" : "") + ", runs " + std::to_string(subquery.Runs) + ")\n";
  }
  // Live children take precedence: if either owned side exists, the kept child notes are not
  // printed, and a null side is skipped. The early return keeps both sets from printing.
  if (live != nullptr && (live->OwnedLeft() != nullptr || live->OwnedRight() != nullptr)) {
    for (const TQVXAO* child : {live->OwnedLeft(), live->OwnedRight()})
      if (child != nullptr) Describe(text, child->PlanNote(), child, depth + 1);
    return;
  }
  // A kept subtree is described with no live operator, so its subqueries and children come from
  // notes all the way down.
  for (const TQVXPlanNote& child : note.FreedChildren) Describe(text, child, nullptr, depth + 1);
}

}  // namespace

// kNone and any value outside the enumerators give "", which Describe treats as no strategy and so
// prints the label alone.
const char* StrategyName(TQVXPlanStrategy strategy) {
  switch (strategy) {
    case TQVXPlanStrategy::kNone:
      return "";
    case TQVXPlanStrategy::kJoinHash:
      return "hash";
    case TQVXPlanStrategy::kJoinKeyProbe:
      return "key probe";
    case TQVXPlanStrategy::kJoinMerge:
      return "merge";
    case TQVXPlanStrategy::kJoinNestedLoop:
      return "nested loop";
    case TQVXPlanStrategy::kGroupIndexWalk:
      return "index walk";
    case TQVXPlanStrategy::kGroupSorted:
      return "sorted";
    case TQVXPlanStrategy::kGroupInMemory:
      return "in memory";
    case TQVXPlanStrategy::kGroupWhole:
      return "whole input";
    case TQVXPlanStrategy::kGroupSearchWalk:
      return "search walk";
    case TQVXPlanStrategy::kSetDistinctMerge:
      return "distinct merge";
  }
  return "";
}

const char* SortName(TQVXPlanSort sort) {
  switch (sort) {
    case TQVXPlanSort::kNone:
      return "";
    case TQVXPlanSort::kRadix:
      return "radix";
    case TQVXPlanSort::kNumber:
      return "number";
    case TQVXPlanSort::kKey:
      return "key";
    case TQVXPlanSort::kIndex:
      return "index";
  }
  return "";
}

std::string PlanText(const TQVXAO& root) {
  std::string text;
  Describe(text, root.PlanNote(), &root, 0);
  return text;
}

std::string PlanText(const TQVXQuery& query) {
  TQVXLocalSQLProcessor* processor = query.Processor();
  if (processor == nullptr) return {};
  // dynamic_cast yields null for any command that is not a cursor command; like a missing
  // processor or root, that makes the text "".
  const auto* command = dynamic_cast<const TQVXSQLCursorCommand*>(processor->Command());
  if (command == nullptr || command->Root() == nullptr) return {};
  return PlanText(*command->Root());
}

}  // namespace qvx

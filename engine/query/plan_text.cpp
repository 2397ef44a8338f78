#include "engine/query/plan_text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/query/ao.h"
#include "engine/query/expr_node_subquery.h"
#include "engine/query/query_component.h"
#include "engine/query/sql_cursor_command.h"
#include "engine/schema/scan_condition_kind.h"
#include "engine/sql/expression.h"

namespace qvx {

namespace {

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

const char* KindText(uint8_t kind) {
  switch (kind) {
    case sckEqual:
      return "=";
    case sckLess:
      return "<";
    case sckGreater:
      return ">";
    case sckLessOrEqual:
      return "<=";
    case sckGreaterOrEqual:
      return ">=";
    default:
      return "";
  }
}

void AppendColumns(std::string& text, const TQVXIndexDef& index, int32_t count) {
  for (int32_t i = 0; i < count && i < index.GetColumnCount(); ++i) {
    if (i > 0) text += ";";
    text += index.GetColumn(i)->FieldName();
  }
}

void CollectSubqueries(const TQVXExprNode& node, std::vector<TQVXSubqueryNote>& notes) {
  if (const auto* subquery = dynamic_cast<const TQVXExprNodeSubquery*>(&node))
    notes.push_back({subquery->IsCorrelated(), subquery->AnswersFromCache(), subquery->RunCount()});
  for (int32_t i = 0; i < node.OperandCount(); ++i) CollectSubqueries(node.Operand(i), notes);
}

// The note's search as it stands: from the table's cursor while the table is there, else the
// text kept when it went.
std::string SearchOf(const TQVXPlanNote& note, const TQVXAO* live) {
  if (live != nullptr && live->IsBaseTable() && live->ResultTable() != nullptr &&
      live->ResultTable()->Cursor() != nullptr) {
    const TQVXCursor& cursor = *live->ResultTable()->Cursor();
    return SearchText(cursor.LastSearch(), cursor.IndexDefs());
  }
  return note.SearchTextKept ? note.SearchText : "scan";
}

void Describe(std::string& text, const TQVXPlanNote& note, const TQVXAO* live, int depth) {
  text.append(static_cast<size_t>(depth) * 2, ' ');
  text += OperatorName(note.Operator);
  std::string details;
  const auto add = [&details](const std::string& part) {
    if (part.empty()) return;
    if (!details.empty()) details += ", ";
    details += part;
  };
  if (note.Flavour != nullptr) add(note.Flavour);
  if (note.Operator == TQVXPlanOperator::kTable) {
    details = note.Label + ": " + SearchOf(note, live);
  } else {
    const std::string strategy = StrategyName(note.Strategy);
    if (!strategy.empty())
      add(note.Label.empty() ? strategy : strategy + ": " + note.Label);
    else
      add(note.Label);
  }
  if (note.Reordered) add("comma order reordered");
  if (note.Sort != TQVXPlanSort::kNone) add(std::string("sort: ") + SortName(note.Sort));
  if (!details.empty()) text += "(" + details + ")";
  text += "\n";
  for (const TQVXSubqueryNote& subquery : live != nullptr ? SubqueryNotes(*live) : note.Subqueries) {
    text.append(static_cast<size_t>(depth + 1) * 2, ' ');
    text += std::string("Subquery(") + (subquery.Correlated ? "correlated" : "uncorrelated") +
            (subquery.Cached ? ", cache" : "") + ", runs " + std::to_string(subquery.Runs) + ")\n";
  }
  if (live != nullptr && (live->OwnedLeft() != nullptr || live->OwnedRight() != nullptr)) {
    for (const TQVXAO* child : {live->OwnedLeft(), live->OwnedRight()})
      if (child != nullptr) Describe(text, child->PlanNote(), child, depth + 1);
    return;
  }
  for (const auto& child : note.FreedChildren) Describe(text, *child, nullptr, depth + 1);
}

}  // namespace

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

std::string SearchText(const TQVXSearchNote& note, const TQVXIndexDefs& indexes) {
  if (note.Empty) return "no rows";
  if (note.IndexID < 0) return "scan";
  const TQVXIndexDef* index = nullptr;
  for (int32_t i = 0; i < indexes.GetCount() && index == nullptr; ++i)
    if (indexes.GetIndexDef(i)->ObjectID() == note.IndexID) index = indexes.GetIndexDef(i);
  if (index == nullptr) return "index #" + std::to_string(note.IndexID);
  // A temporary index (an order the statement asked for) has a drawn name.
  static constexpr std::string_view kTemporary = "TEMPORARY_INDEX_";
  const bool temporary = index->Name().compare(0, kTemporary.size(), kTemporary) == 0;
  std::string text = (temporary ? std::string("temporary index") : "index " + index->Name()) + " range ";
  const int32_t columns = std::max(note.StartFieldCount, note.StopFieldCount);
  AppendColumns(text, *index, columns);
  if (note.StartKind != 0) text += std::string(" ") + KindText(note.StartKind);
  if (note.StopKind != 0 && !(note.StartKind == sckEqual && note.StopKind == sckEqual))
    text += std::string(note.StartKind != 0 ? " .. " : " ") + KindText(note.StopKind);
  return text;
}

std::vector<TQVXSubqueryNote> SubqueryNotes(const TQVXAO& op) {
  std::vector<TQVXSubqueryNote> notes;
  op.ForEachExpression([&notes](const TQVXExpression& expression) {
    if (expression.Root() != nullptr) CollectSubqueries(*expression.Root(), notes);
  });
  return notes;
}

std::string PlanText(const TQVXAO& root) {
  std::string text;
  Describe(text, root.PlanNote(), &root, 0);
  return text;
}

std::string PlanText(const TQVXQuery& query) {
  TQVXLocalSQLProcessor* processor = query.Processor();
  if (processor == nullptr) return {};
  const auto* command = dynamic_cast<const TQVXSQLCursorCommand*>(processor->Command());
  if (command == nullptr || command->Root() == nullptr) return {};
  return PlanText(*command->Root());
}

}  // namespace qvx

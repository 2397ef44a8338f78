#include "engine/executor/ao_group_whole_input.h"

#include <cstring>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/session.h"
#include "engine/table/table_data.h"
#include "engine/values/typed_value_bytes.h"

namespace qvx {

TQVXAOWholeInputGroup::TQVXAOWholeInputGroup(std::unique_ptr<TQVXAO> child,
                                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAOGroupBy(std::move(child), nullptr, select_list) {}

TQVXAOWholeInputGroup::~TQVXAOWholeInputGroup() = default;

void TQVXAOWholeInputGroup::InternalFirst() {
  at_end_ = false;
  SetKeptRow(nullptr);
  // The group steps the child itself, where it steps it at all.
  MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupWhole;
  first_step_ = true;
  InternalNext();
}

void TQVXAOWholeInputGroup::InternalNext() {
  TQVXAO& child = *Left();
  if (!first_step_) {
    at_end_ = true;
    return;
  }
  first_step_ = false;
  // Where a reader of the row may read the child's columns, the child stands on its first row
  // after the group is made, as it always did.
  const bool child_row_unread = SearchWalkAllowed() && ChildRowUnread();
  if (WalkWholeInput()) {
    MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupSearchWalk;
    if (!child_row_unread) child.First();
    return;
  }
  if (CountsRowsOnly()) {
    if (!child_row_unread) child.First();
    for (const TQVXFieldLink& link : AllLinks())
      if (link.IsAggregate && link.Expression) link.Expression->SetRowCount(child.RecordCount());
    return;
  }
  ResetAggregates();
  for (child.First(); !child.Eof(); child.Next()) AccumulateRow();
  if (!child_row_unread) child.First();
}

bool TQVXAOWholeInputGroup::SearchWalkAllowed() const {
  const TQVXTable* table = Left()->ResultTable();
  const TQVXLocalCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
  const TQVXBaseSession* session = cursor != nullptr ? cursor->Session() : nullptr;
  return EngineOptionsOf(session != nullptr ? session->EngineHooks() : nullptr).AggregateSearchWalk;
}

bool TQVXAOWholeInputGroup::ChildRowUnread() {
  if (!StreamsToReadOnceReader()) return false;
  if (holds_subquery_ < 0) holds_subquery_ = SubqueryNotes().empty() ? 0 : 1;
  return holds_subquery_ == 0;
}

bool TQVXAOWholeInputGroup::WalkWholeInput() {
  TQVXAO& child = *Left();
  TQVXTable* table = child.ResultTable();
  if (Condition() != nullptr || !child.IsBaseTable() || table == nullptr || table->Cursor() == nullptr)
    return false;
  TQVXLocalCursor& cursor = *table->Cursor();
  TQVXTableData* table_data = cursor.AttachedTableData();
  if (table_data == nullptr || table_data->FieldManager() == nullptr || !SearchWalkAllowed()) return false;
  // The rows of a table that nothing restricts are counted without reading one.
  if (!cursor.IsRestricted() && CountsRowsOnly()) return false;
  CollectAggregates();
  // Each aggregate takes what it would read through the child's row: the table field's bytes as
  // the table's data set gives them.
  const TQVXFieldDefs& defs = table_data->FieldManager()->FieldDefs();
  const bool extremes_as_numbers =
      EngineOptionsOf(cursor.Session() != nullptr ? cursor.Session()->EngineHooks() : nullptr)
          .SearchWalkExtremesAsNumbers;
  walk_operands_.clear();
  walk_extremes_.assign(aggregates_.size(), TWalkExtreme());
  for (size_t a = 0; a < aggregates_.size(); ++a) {
    TQVXExprNodeAggregated* aggregate = aggregates_[a];
    if (aggregate->IsCountAll()) {
      walk_operands_.emplace_back();
      continue;
    }
    const int32_t operand_link = OperandLink(*aggregate);
    const int32_t field_no = operand_link >= 0 ? TableFieldOf(operand_link) : -1;
    if (field_no < 0 || field_no >= defs.GetCount()) return false;
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    // A BLOB's value is no part of the record buffer.
    if (IsBlobBaseType(def.BaseType())) return false;
    walk_operands_.push_back(TQVXRowField::InRecord(field_no, def));
    // Two integers of one column compare as their numbers do.
    const uint8_t op = aggregate->Operator();
    if (extremes_as_numbers && (op == opAggMin || op == opAggMax) &&
        (def.BaseType() == bdtInt32 || def.BaseType() == bdtInt64) &&
        walk_operands_.back().Size() == FixedBaseTypeSize(def.BaseType())) {
      walk_extremes_[a].Used = true;
      walk_extremes_[a].Max = op == opAggMax;
    }
  }
  ResetAggregates();
  TQVXVariant& value = read_value_;
  const bool walked = table_data->VisitQualifyingRecords(cursor, [&](const uint8_t* row) {
    for (size_t a = 0; a < aggregates_.size(); ++a) {
      TQVXExprNodeAggregated& aggregate = *aggregates_[a];
      if (aggregate.IsCountAll()) {
        aggregate.Accumulate();
        continue;
      }
      const TQVXRowField& field = walk_operands_[a];
      TWalkExtreme& extreme = walk_extremes_[a];
      if (extreme.Used) {
        // A null is passed over, and only a value past the extreme replaces it, as the
        // aggregate accumulates them.
        if (field.IsNull(row)) continue;
        const uint8_t* bytes = field.Data(row);
        const int64_t x = field.Type() == bdtInt32 ? LoadValue<int32_t>(bytes) : LoadValue<int64_t>(bytes);
        if (extreme.Found && (extreme.Max ? x <= extreme.Best : x >= extreme.Best)) continue;
        extreme.Found = true;
        extreme.Best = x;
        std::memcpy(extreme.Bytes, bytes, static_cast<size_t>(field.Size()));
        continue;
      }
      if (field.IsNull(row)) {
        value.Clear();
      } else {
        value.SetData(field.Data(row), field.Size(), field.Type(), true);
      }
      aggregate.AccumulateValue(value);
    }
  });
  // The extreme goes to its aggregate as the one value that changed it last would have.
  for (size_t a = 0; walked && a < aggregates_.size(); ++a) {
    const TWalkExtreme& extreme = walk_extremes_[a];
    if (!extreme.Found) continue;
    const TQVXRowField& field = walk_operands_[a];
    value.SetData(extreme.Bytes, field.Size(), field.Type(), true);
    aggregates_[a]->AccumulateValue(value);
  }
  return walked;
}

}  // namespace qvx

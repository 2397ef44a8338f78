#include "engine/executor/ao_union.h"

#include <algorithm>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/pair_value_comparison.h"
#include "engine/executor/result_table_rows.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/index_def.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

bool IsWholeNumberType(TQVXFieldType type) {
  return (type >= qftShortInt && type <= qftAutoIncCardinal) || type == qftLogical;
}

bool IsNumberType(TQVXFieldType type) {
  return IsWholeNumberType(type) || type == qftSingle || type == qftFloat || type == qftExtended ||
         type == qftCurrency;
}

// A type that holds the values of both sides: whole numbers widen to LARGEINT, and a number
// with a fraction on either side makes the column FLOAT.
TQVXFieldType CommonType(TQVXFieldType left, TQVXFieldType right) {
  if (left == right) return left;
  if (IsWholeNumberType(left) && IsWholeNumberType(right)) return qftLargeInt;
  if (IsNumberType(left) && IsNumberType(right)) return qftFloat;
  return left;
}

}  // namespace

TQVXAOUnion::TQVXAOUnion(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                         TQVXSetOperationKind kind, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor,
                         bool corresponding, bool remove_duplicates, const TQVXFields* by_list,
                         bool drops_repeats_in_merge, bool keeps_stored_order, bool streams_sides,
                         bool sorts_side_rows, int64_t side_record_limit, bool merges_all_in_order)
    : TQVXAO(std::move(left), std::move(right), "", ""), kind_(kind), remove_duplicates_(remove_duplicates) {
  MarkRowsMadeFromChildren();
  TQVXPlanNote& note = MutablePlanNote();
  note.Operator = kind_ == skUnion       ? TQVXPlanOperator::kUnion
                  : kind_ == skIntersect ? TQVXPlanOperator::kIntersect
                                         : TQVXPlanOperator::kExcept;
  if (!remove_duplicates_) note.Flavour = "all";
  // A UNION ALL that the merge above reads in order merges too, where every column of its two
  // blocks pairs so that none drops out of an ordered merge and no value changes its type: its
  // rows then come in the order the merge above needs, with no table and index of their own.
  merges_all_ = merges_all_in_order && streams_sides && kind_ == skUnion && !remove_duplicates &&
                !corresponding && by_list == nullptr && PairsCompareAsStored(LeftChild(), RightChild());
  note.MergedKeepingAll = merges_all_;
  const bool ordered = kind_ != skUnion || remove_duplicates || merges_all_;
  ordered_ = ordered;
  // A base table that the merge reads in order takes that order before it opens: it searches
  // its rows once, in the order's index, instead of once in its own order and again once the
  // union orders it. Its columns are known before it opens. The left one waits only when the
  // right one waits too, so that the children still open left first.
  // A base table small enough is read at once (and sorted in memory for a merge) instead: it opens
  // without a search for its first row, which the first read makes.
  const auto sorts = [&](TQVXAO& side) {
    return sorts_side_rows && OpensInOrder(side) &&
           TQVXSetSideRows::Serves(*side.ResultTable(), side_record_limit);
  };
  const bool right_sorts = sorts(RightChild());
  const bool left_sorts = sorts(LeftChild());
  const bool right_waits = ordered && !right_sorts && OpensInOrder(RightChild());
  const bool left_waits = right_waits && !left_sorts && OpensInOrder(LeftChild());
  if (left_sorts) StepToFirstByParent(LeftChild());
  if (right_sorts) StepToFirstByParent(RightChild());
  // A side that is a set operation hands its rows up as it makes them, where it can: its columns
  // pair by position with the other side's.
  if (streams_sides && !corresponding && by_list == nullptr) {
    for (TQVXAO* side : {&LeftChild(), &RightChild()}) {
      auto* set_operation = dynamic_cast<TQVXAOUnion*>(side);
      if (set_operation == nullptr) continue;
      set_operation->streams_in_merge_order_ = ordered;
      ReadAsStream(*side);
    }
  }
  if (!left_waits) LeftChild().Open(false, outer_operator, outer_cursor);
  if (!right_waits) RightChild().Open(false, outer_operator, outer_cursor);
  auto open_waiting = [&] {
    if (left_waits) LeftChild().Open(false, outer_operator, outer_cursor);
    if (right_waits) RightChild().Open(false, outer_operator, outer_cursor);
    MarkChildrenOpened();
  };
  // An error of the pairing comes after the errors of opening the children, as when both
  // opened first.
  if (const int32_t error = PairColumns(corresponding, by_list, ordered); error != 0) {
    open_waiting();
    throw EQVXException(error, "Empty field list, item count = %d", {0});
  }
  // A streamed side whose order this merge does not lead stores its rows after all, as it would
  // have without streaming; the pairs then read its table's fields.
  bool stored_after_all = false;
  for (TQVXAO* side : {&LeftChild(), &RightChild()}) {
    if (!side->Streams() || !ordered ||
        StreamsInOrderOf(*side, side == &LeftChild() ? left_columns_ : right_columns_))
      continue;
    static_cast<TQVXAOUnion*>(side)->Materialize();
    stored_after_all = true;
  }
  if (stored_after_all) {
    if (const int32_t error = PairColumnsAgain(corresponding, by_list, ordered); error != 0) {
      open_waiting();
      throw EQVXException(error, "Empty field list, item count = %d", {0});
    }
  }
  std::vector<std::string> left_names, right_names;
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    left_names.push_back(ShownFieldName(LeftChild(), left_columns_[i]));
    right_names.push_back(ShownFieldName(RightChild(), right_columns_[i]));
  }
  if (ordered) {
    if (left_waits) LeftChild().SetOrder(AscendingOrder(left_names));
    if (right_waits) RightChild().SetOrder(AscendingOrder(right_names));
  }
  open_waiting();
  // Opened in order, each stands on its first row: the first read of the rows need not search
  // them again.
  children_at_first_ = left_waits && right_waits;
  if (ordered) {
    // A side that stored its rows in this order already is read as it stored them.
    const bool left_as_stored =
        keeps_stored_order && !left_waits && StoredInOrderOf(LeftChild(), left_columns_);
    const bool right_as_stored =
        keeps_stored_order && !right_waits && StoredInOrderOf(RightChild(), right_columns_);
    if (left_sorts) {
      SortRowsOrOrder(true, left_names);
    } else if (!left_waits && !left_as_stored && !LeftChild().Streams()) {
      ApplyOrderToTable(*LeftChild().ResultTable(), AscendingOrder(left_names));
    }
    if (right_sorts) {
      SortRowsOrOrder(false, right_names);
    } else if (!right_waits && !right_as_stored && !RightChild().Streams()) {
      ApplyOrderToTable(*RightChild().ResultTable(), AscendingOrder(right_names));
    }
    note.SideReadAsStored = left_as_stored || right_as_stored;
    note.SideRowsSorted = left_rows_ != nullptr || right_rows_ != nullptr;
  } else {
    if (left_sorts) SortRowsOrOrder(true, left_names);
    if (right_sorts) SortRowsOrOrder(false, right_names);
  }
  note.SideStreamed = LeftChild().Streams() || RightChild().Streams();
  drops_repeats_in_merge_ = remove_duplicates && drops_repeats_in_merge && pairs_compare_as_stored_;
  if (drops_repeats_in_merge_) {
    note.Strategy = TQVXPlanStrategy::kSetDistinctMerge;
    for (size_t i = 0; i < left_columns_.size(); ++i) last_row_.push_back(std::make_unique<TQVXVariant>());
  } else if (remove_duplicates) {
    std::string names;
    for (int32_t i = 0; i < LinkCount(); ++i) names += (i ? ";" : "") + Link(i).Name;
    SetDistinctFields(names);
  }
}

void TQVXAOUnion::SortRowsOrOrder(bool left, const std::vector<std::string>& names) {
  TQVXAO& side = left ? LeftChild() : RightChild();
  TQVXTable& table = *side.ResultTable();
  // A base table's links number its table fields.
  std::vector<int32_t> field_nos;
  for (const int32_t link : left ? left_links_ : right_links_)
    field_nos.push_back(side.Link(link).SourceFieldNo);
  if (!TQVXSetSideRows::KeepsFields(table, field_nos)) {
    if (ordered_) ApplyOrderToTable(table, AscendingOrder(names));
    return;
  }
  (left ? left_rows_ : right_rows_) = std::make_unique<TQVXSetSideRows>(table, field_nos, names, ordered_);
  // The pairs' values of the row the merge gives, the links after them read no side.
  while (sorted_row_.size() < left_columns_.size()) sorted_row_.push_back(std::make_unique<TQVXVariant>());
}

void TQVXAOUnion::StepInIndexOrder(bool left) {
  TQVXAO& side = left ? LeftChild() : RightChild();
  const std::vector<int32_t>& columns = left ? left_columns_ : right_columns_;
  std::vector<std::string> names;
  for (const int32_t column : columns) names.push_back(ShownFieldName(side, column));
  (left ? left_rows_ : right_rows_).reset();
  if (ordered_) {
    MutablePlanNote().SideRowsSorted = left_rows_ != nullptr || right_rows_ != nullptr;
    ApplyOrderToTable(*side.ResultTable(), AscendingOrder(names));
  }
  side.First();
}

void TQVXAOUnion::ShowSortedRow() {
  const TQVXSetSideRows* rows = SortedRows(from_left_);
  if (rows == nullptr || rows->Eof()) return;
  for (size_t i = 0; i < left_columns_.size(); ++i) sorted_row_[i]->Assign(rows->Value(i), false);
}

int32_t TQVXAOUnion::PairColumns(bool corresponding, const TQVXFields* by_list, bool ordered) {
  const std::vector<TChildColumn> left_columns = ColumnsOf(LeftChild());
  const std::vector<TChildColumn> right_columns = ColumnsOf(RightChild());
  auto find_right = [&](const std::string& name) -> const TChildColumn* {
    for (const TChildColumn& column : right_columns)
      if (rtl::AnsiUpperCase(column.Name) == rtl::AnsiUpperCase(name)) return &column;
    return nullptr;
  };
  if (by_list == nullptr) {
    for (size_t i = 0; i < left_columns.size(); ++i) {
      const TChildColumn* partner = corresponding ? find_right(left_columns[i].Name)
                                                  : (i < right_columns.size() ? &right_columns[i] : nullptr);
      if (partner != nullptr) AddPair(left_columns[i], *partner, ordered);
    }
  } else {
    if (by_list->Count() == 0) return 10337;
    for (int32_t i = 0; i < by_list->Count(); ++i) {
      const std::string& name = by_list->Item(i).FieldName;
      const TChildColumn* partner = find_right(name);
      for (const TChildColumn& column : left_columns) {
        if (partner == nullptr || rtl::AnsiUpperCase(column.Name) != rtl::AnsiUpperCase(name)) continue;
        AddPair(column, *partner, ordered);
        break;
      }
    }
  }
  return left_columns_.empty() ? 10339 : 0;
}

int32_t TQVXAOUnion::PairColumnsAgain(bool corresponding, const TQVXFields* by_list, bool ordered) {
  Links().clear();
  left_columns_.clear();
  right_columns_.clear();
  left_links_.clear();
  right_links_.clear();
  pairs_compare_as_stored_ = true;
  return PairColumns(corresponding, by_list, ordered);
}

bool TQVXAOUnion::CanStream() {
  // The values go up as the sides hold them: each pair of one type (and a text short enough for
  // an index to key it whole), as the stored column would hold them too, and no column beyond
  // the pairs.
  if (!pairs_compare_as_stored_ || LinkCount() != static_cast<int32_t>(left_columns_.size())) return false;
  // An order of its own (the ORDER BY over a derived set operation read by TOP) sorts the stored
  // rows: the merge's ascending order, or a concatenation's, is not it.
  if (HasOrder()) return false;
  return !streams_in_merge_order_ || rows_stored_in_merge_order_;
}

bool TQVXAOUnion::StreamsInOrderOf(TQVXAO& child, const std::vector<int32_t>& columns) {
  const auto* set_operation = dynamic_cast<const TQVXAOUnion*>(&child);
  if (set_operation == nullptr || !child.Streams() || !set_operation->RowsStoredInMergeOrder() ||
      columns.empty() || columns.size() > set_operation->left_columns_.size())
    return false;
  // A streamed side's columns are its links, which are its pairs in the order its merge compares
  // them.
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] != static_cast<int32_t>(i)) return false;
  return true;
}

void TQVXAOUnion::ChildrenOpened() {
  // The merge makes its rows ascending by the pairs in turn (repeats within a side meeting, so
  // that ALL keeps them side by side), and the fill stores them in the order they come. A
  // unique index dropping the repeats keys the table, an order of its own sorts it.
  rows_stored_in_merge_order_ = ordered_ && pairs_compare_as_stored_ &&
                                (drops_repeats_in_merge_ || !remove_duplicates_) && !HasOrder() &&
                                !Distinct();
}

bool TQVXAOUnion::StoredInOrderOf(TQVXAO& child, const std::vector<int32_t>& columns) {
  const auto* set_operation = dynamic_cast<const TQVXAOUnion*>(&child);
  const TQVXTable* table = child.ResultTable();
  if (set_operation == nullptr || !set_operation->RowsStoredInMergeOrder() || child.Streams() ||
      table == nullptr || table->Cursor() == nullptr || !table->IndexName().empty() ||
      !table->IndexFieldNames().empty() || columns.empty() ||
      columns.size() > static_cast<size_t>(child.LinkCount()))
    return false;
  // The child's links are its pairs, in the order its merge compares them.
  for (size_t i = 0; i < columns.size(); ++i) {
    const TQVXFieldLink& link = child.Link(static_cast<int32_t>(i));
    if (link.SourceDataSet != table || link.SourceFieldNo != columns[i]) return false;
  }
  return true;
}

bool TQVXAOUnion::OpensInOrder(TQVXAO& child) {
  const TQVXTable* table = child.ResultTable();
  return child.IsBaseTable() && !child.HasOrder() && !child.Distinct() && table != nullptr &&
         table->Cursor() != nullptr && table->IndexName().empty() && table->IndexFieldNames().empty();
}

std::vector<TQVXAOUnion::TChildColumn> TQVXAOUnion::ColumnsBeforeOpen(TQVXAO& child) {
  if (OpensInOrder(child)) return ColumnsOf(child);
  // A set operation that may stream shows its pairs, each in one type, and nothing else.
  const auto* set_operation = dynamic_cast<const TQVXAOUnion*>(&child);
  if (set_operation == nullptr || !set_operation->pairs_compare_as_stored_ || child.HasOrder() ||
      child.Distinct() || child.LinkCount() != static_cast<int32_t>(set_operation->left_columns_.size()))
    return {};
  std::vector<TChildColumn> columns;
  for (int32_t i = 0; i < child.LinkCount(); ++i) {
    const TQVXFieldLink& link = child.Link(i);
    columns.push_back({link.Name, i, link.FieldType, link.Size, i});
  }
  return columns;
}

bool TQVXAOUnion::PairsCompareAsStored(TQVXAO& left, TQVXAO& right) {
  const std::vector<TChildColumn> left_columns = ColumnsBeforeOpen(left);
  const std::vector<TChildColumn> right_columns = ColumnsBeforeOpen(right);
  if (left_columns.empty() || left_columns.size() != right_columns.size()) return false;
  for (size_t i = 0; i < left_columns.size(); ++i) {
    const TChildColumn& l = left_columns[i];
    const TChildColumn& r = right_columns[i];
    if (l.FieldType != r.FieldType || !IsComparableFieldType(l.FieldType) ||
        std::max(l.Size, r.Size) > TQVXIndexColumn::kWholeTextKeyLength / 2)
      return false;
  }
  return true;
}

std::string TQVXAOUnion::ShownFieldName(TQVXAO& child, int32_t field_no) {
  if (child.Streams()) {
    const TQVXFieldLink& link = child.Link(field_no);
    return link.DisplayName.empty() ? link.Name : link.DisplayName;
  }
  const TQVXLocalCursor& cursor = *child.ResultTable()->Cursor();
  return cursor.VisibleFieldDefs().GetCount() > 0 ? cursor.VisibleFieldDefs().GetFieldDef(field_no)->Name()
                                                  : cursor.FieldDefs().GetFieldDef(field_no)->Name();
}

std::vector<TQVXAOUnion::TChildColumn> TQVXAOUnion::ColumnsOf(TQVXAO& child) {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < child.VisibleColumns().Count(); ++i) numbers.push_back(child.VisibleColumns()[i]);
  if (numbers.empty()) {
    for (int32_t i = 0; i < child.LinkCount(); ++i)
      if (!child.Link(i).Hidden) numbers.push_back(i);
  }
  if (numbers.empty()) {
    for (int32_t i = 0; i < child.LinkCount(); ++i) numbers.push_back(i);
  }
  std::vector<TChildColumn> columns;
  const TQVXLocalCursor* cursor = child.ResultTable() ? child.ResultTable()->Cursor() : nullptr;
  for (int32_t number : numbers) {
    const TQVXFieldLink& link = child.Link(number);
    // A streamed side stores nothing: its columns are its links.
    if (child.Streams()) {
      columns.push_back({link.DisplayName.empty() ? link.Name : link.DisplayName, number, link.FieldType,
                         link.Size, number});
      continue;
    }
    if (link.SourceDataSet != child.ResultTable()) continue;
    int32_t field_no = link.SourceFieldNo;
    if (child.IsBaseTable() && cursor != nullptr && cursor->VisibleFieldDefs().GetCount() > 0) {
      // A base table's links number its table fields; the pairs read the fields it shows.
      field_no = -1;
      for (int32_t v = 0; v < cursor->VisibleFieldDefs().GetCount() && field_no < 0; ++v)
        if (cursor->VisibleFieldDefs().GetFieldDef(v)->TableFieldNo() == link.SourceFieldNo) field_no = v;
      if (field_no < 0) continue;
    }
    columns.push_back({link.DisplayName.empty() ? link.Name : link.DisplayName, field_no, link.FieldType,
                       link.Size, number});
  }
  return columns;
}

void TQVXAOUnion::AddPair(const TChildColumn& left, const TChildColumn& right, bool ordered) {
  if (ordered && (!IsComparableFieldType(left.FieldType) || !IsComparableFieldType(right.FieldType))) return;
  TQVXFieldLink& link = AppendLink();
  link.Name = left.Name;
  link.DisplayName = left.Name;
  link.FieldType = CommonType(left.FieldType, right.FieldType);
  link.Size = std::max(left.Size, right.Size);
  link.SourceDataSet = LeftChild().ResultTable();
  link.SourceFieldNo = left.FieldNo;
  if (left.FieldType != right.FieldType || link.Size > TQVXIndexColumn::kWholeTextKeyLength / 2)
    pairs_compare_as_stored_ = false;
  left_columns_.push_back(left.FieldNo);
  right_columns_.push_back(right.FieldNo);
  left_links_.push_back(left.LinkNo);
  right_links_.push_back(right.LinkNo);
}

void TQVXAOUnion::ReadFrom(bool left) {
  from_left_ = left;
  TQVXAO& side = left ? LeftChild() : RightChild();
  // A sorted side's row is the values the merge keeps of it, which the links read in place of
  // the side's; a streamed side's row is read through its links, down to the tables its merge
  // reads.
  const bool sorted = SortedRows(left) != nullptr;
  TQVXTable* table = side.Streams() || sorted ? nullptr : side.ResultTable();
  TQVXAO* child = table == nullptr ? &side : nullptr;
  // The first links are the pairs; a column the enclosing select list computes over the rows
  // comes after them and reads no side.
  std::vector<TQVXFieldLink>& links = Links();
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    links[i].SourceDataSet = table;
    links[i].Child = child;
    if (sorted) {
      links[i].SourceFieldNo = left ? left_links_[i] : right_links_[i];
    } else {
      links[i].SourceFieldNo = left ? left_columns_[i] : right_columns_[i];
    }
  }
  if (!sorted) {
    SetKeptRow(nullptr);
    return;
  }
  // One entry per link, as the links read them.
  if (sorted_row_.size() < links.size()) sorted_row_.resize(links.size());
  SetKeptRow(&sorted_row_);
  ShowSortedRow();
}

const TQVXVariant& TQVXAOUnion::PairValue(bool left, size_t pair) {
  if (const TQVXSetSideRows* rows = SortedRows(left)) return rows->Value(pair);
  TSideRow& row = left ? left_row_ : right_row_;
  if (row.Read.size() <= pair) {
    row.Read.resize(left_columns_.size(), 0);
    while (row.Values.size() < left_columns_.size()) row.Values.push_back(std::make_unique<TQVXVariant>());
  }
  TQVXVariant& value = *row.Values[pair];
  if (row.Read[pair] == 0) {
    TQVXAO& side = left ? LeftChild() : RightChild();
    const int32_t column = left ? left_columns_[pair] : right_columns_[pair];
    // Read from the side's row, which stands until the side moves (Step).
    if (side.Streams()) {
      side.GetFieldValue(value, column, true);
    } else {
      ReadTableField(*side.ResultTable(), value, column);
    }
    row.Read[pair] = 1;
  }
  return value;
}

void TQVXAOUnion::Step(bool left, bool first) {
  TQVXAO& side = left ? LeftChild() : RightChild();
  if (TQVXSetSideRows* rows = SortedRows(left)) {
    if (!first) {
      rows->Next();
    } else if (!rows->Read()) {
      StepInIndexOrder(left);
    }
    if (left == from_left_) ShowSortedRow();
  } else if (first) {
    side.First();
  } else {
    side.Next();
  }
  TSideRow& row = left ? left_row_ : right_row_;
  std::fill(row.Read.begin(), row.Read.end(), uint8_t{0});
}

TQVXCompareResult TQVXAOUnion::CompareRows() {
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    const TQVXCompareResult result =
        ComparePairValues(PairValue(true, i), PairValue(false, i), Link(static_cast<int32_t>(i)).Name);
    if (result != crEqual) return result;
  }
  return crEqual;
}

void TQVXAOUnion::SetRowRange(int64_t first_row, int64_t count) {
  if (remove_duplicates_) return;
  TQVXAO::SetRowRange(first_row, count);
}

void TQVXAOUnion::InternalFirst() {
  if (!children_at_first_) {
    Step(true, true);
    Step(false, true);
  }
  children_at_first_ = false;
  // The rows the sides stood on before may not be the ones they stand on now.
  std::fill(left_row_.Read.begin(), left_row_.Read.end(), uint8_t{0});
  std::fill(right_row_.Read.begin(), right_row_.Read.end(), uint8_t{0});
  ReadFrom(true);
  at_end_ = false;
  has_last_row_ = false;
  first_step_ = true;
  if (kind_ == skUnion && remove_duplicates_) {
    NextOfMerge();
  } else if (merges_all_) {
    NextOfMergeAll();
  } else if (kind_ == skUnion) {
    if (SideEof(true)) {
      ReadFrom(false);
      at_end_ = SideEof(false);
    }
  } else {
    StepToNextRow();
  }
  PassRepeats();
  // Past the last row no side's values stand for the links.
  if (at_end_) SetKeptRow(nullptr);
}

void TQVXAOUnion::InternalNext() {
  StepToNextRow();
  PassRepeats();
  if (at_end_) SetKeptRow(nullptr);
}

void TQVXAOUnion::PassRepeats() {
  if (!drops_repeats_in_merge_) return;
  while (!at_end_ && has_last_row_ && SameAsLastRow()) StepToNextRow();
  if (at_end_) return;
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    // Copied: the row's bytes go when the side moves on.
    last_row_[i]->Assign(PairValue(from_left_, i), true);
  }
  has_last_row_ = true;
}

bool TQVXAOUnion::SameAsLastRow() {
  for (size_t i = 0; i < left_columns_.size(); ++i) {
    if (ComparePairValues(PairValue(from_left_, i), *last_row_[i], Link(static_cast<int32_t>(i)).Name) !=
        crEqual)
      return false;
  }
  return true;
}

bool TQVXAOUnion::StepMergeBothSides() {
  // The side that gave the previous row moves on.
  if (!first_step_) Step(from_left_, false);
  first_step_ = false;
  if (!SideEof(true) && !SideEof(false)) return true;
  ReadFrom(!SideEof(true));
  at_end_ = SideEof(true) && SideEof(false);
  return false;
}

void TQVXAOUnion::NextOfMerge() {
  if (!StepMergeBothSides()) return;
  TQVXCompareResult result = CompareRows();
  // Right's rows equal to Left's row are passed over: Left's row stands for them.
  while (result == crEqual) {
    Step(false, false);
    if (SideEof(false)) break;
    result = CompareRows();
  }
  ReadFrom(SideEof(false) || result != crGreater);
}

void TQVXAOUnion::NextOfMergeAll() {
  if (!StepMergeBothSides()) return;
  // Of two equal rows the left one comes first, as a concatenation stores it first.
  ReadFrom(CompareRows() != crGreater);
}

void TQVXAOUnion::StepToNextRow() {
  if (kind_ == skUnion && remove_duplicates_) {
    NextOfMerge();
    return;
  }
  if (merges_all_) {
    NextOfMergeAll();
    return;
  }
  if (kind_ == skUnion) {
    if (from_left_) {
      Step(true, false);
      if (SideEof(true)) {
        ReadFrom(false);
        at_end_ = SideEof(false);
      }
    } else {
      Step(false, false);
      at_end_ = SideEof(false);
    }
    return;
  }
  if (kind_ != skIntersect && kind_ != skExcept)
    throw EQVXException(10336, "Invalid union type = %d", {static_cast<int32_t>(kind_)});
  if (!first_step_) Step(true, false);
  first_step_ = false;
  for (;;) {
    if (SideEof(true)) {
      at_end_ = true;
      return;
    }
    if (SideEof(false)) {
      if (kind_ == skIntersect) at_end_ = true;
      return;
    }
    const TQVXCompareResult result = CompareRows();
    if (result == crEqual) {
      if (kind_ == skIntersect) return;
      Step(true, false);
    } else if (result == crLess) {
      if (kind_ == skExcept) return;
      Step(true, false);
    } else {
      Step(false, false);
    }
  }
}

}  // namespace qvx

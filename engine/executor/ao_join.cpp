#include "engine/executor/ao_join.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/ascending_index_search.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "engine/table/table_row_scan.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

enum class TTypeFamily { kNumber, kText, kDate, kOther };

TTypeFamily FamilyOf(TQVXFieldType type) {
  if (IsStringFieldType(type) || IsWideStringFieldType(type) || type == qftMemo || type == qftWideMemo ||
      type == qftFormattedMemo)
    return TTypeFamily::kText;
  if (type == qftDate || type == qftTime || type == qftDateTime || type == qftTimeStamp)
    return TTypeFamily::kDate;
  if (type >= qftShortInt && type <= qftCurrency) return TTypeFamily::kNumber;
  return TTypeFamily::kOther;
}

// Whether the operator's column is a field of a table, passed up unchanged through the joins in
// between: a base table's field, or a column an operator stored in its result table. Either
// gives values of the type it declares, where a computed column, or a set operation's column
// read from its children in turn, may not.
bool ReadsTableField(const TQVXAO& source, int32_t field_no) {
  const TQVXAO* op = &source;
  for (;;) {
    const TQVXFieldLink& link = op->Link(field_no);
    if (link.IsExpression) return false;
    if (link.SourceDataSet != nullptr) return link.SourceDataSet == op->ResultTable();
    if (link.Child == nullptr || link.Child == op || !op->IsJoin()) return false;
    field_no = link.SourceFieldNo;
    op = link.Child;
  }
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ";") + name;
  return joined;
}

}  // namespace

TQVXAOJoin::TQVXAOJoin(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TQVXJoinKind kind,
                       bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                       std::unique_ptr<TQVXExpression> on_condition)
    : TQVXAO(std::move(left), std::move(right), TResultTableOnDemand()),
      kind_(kind),
      on_condition_(std::move(on_condition)) {
  MarkJoin();
  // An ON whose terms all became join keys leaves nothing to test.
  if (on_condition_ && on_condition_->IsEmpty()) on_condition_.reset();
  if (kind_ == jkInner && !on_condition_ && fields1.Count() == 0 && !natural) kind_ = jkCross;
  if (kind_ != jkCross && !natural && fields1.Count() != fields2.Count())
    throw EQVXException(10330, "Error - different lists length. L1 = %d, L2 = %d",
                        {fields1.Count(), fields2.Count()});
  PassChildrenThrough();
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  const int32_t left_count = left_child.LinkCount();
  if (natural) {
    for (int32_t r = 0; r < right_child.LinkCount(); ++r) {
      for (int32_t l = 0; l < left_count; ++l) {
        if (rtl::AnsiUpperCase(Link(l).Name) != rtl::AnsiUpperCase(Link(left_count + r).Name)) continue;
        left_child.FindFields(Link(l).Name, "", true, nullptr, false, false);
        right_child.FindFields(Link(left_count + r).Name, "", true, nullptr, false, false);
        ShowLink(l);
        ShowLink(left_count + r);
        AddPair(l, left_count + r, nullptr, nullptr);
        break;
      }
    }
  } else if (kind_ != jkCross) {
    // Each join column names exactly one column of the joined rows; error_code tells the side.
    const auto find_each = [this](const auto& fields, int32_t error_code) {
      std::vector<int32_t> field_nos;
      for (int32_t i = 0; i < fields.Count(); ++i) {
        const TQVXSelectListItem& item = fields.Item(i);
        TQVXIntegerArray matches(0, 10, 100);
        const int32_t found = FindFields(item.FieldName, item.TableName, true, &matches, false, false);
        if (found != 1)
          throw EQVXException(
              error_code,
              "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
              "FieldExists = %d",
              {item.TableName, item.FieldName, i, found});
        field_nos.push_back(matches[0]);
      }
      return field_nos;
    };
    const std::vector<int32_t> firsts = find_each(fields1, 10331);
    const std::vector<int32_t> seconds = find_each(fields2, 10332);
    for (size_t i = 0; i < firsts.size(); ++i)
      AddPair(firsts[i], seconds[i], &fields1.Item(static_cast<int32_t>(i)),
              &fields2.Item(static_cast<int32_t>(i)));
  }
  FinishPairing();
}

TQVXAOJoin::TQVXAOJoin(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right,
                       std::span<const TLinkPair> pairs)
    : TQVXAO(std::move(left), std::move(right), TResultTableOnDemand()),
      kind_(pairs.empty() ? jkCross : jkInner) {
  MarkJoin();
  PassChildrenThrough();
  left_join_columns_.reserve(pairs.size());
  right_join_columns_.reserve(pairs.size());
  for (const TLinkPair& pair : pairs) {
    if (pair.First < 0 || pair.First >= LinkCount() || pair.Second < 0 || pair.Second >= LinkCount())
      throw EQVXException(10331, "Invalid field for join operation. FieldNo1 = %d, FieldNo2 = %d",
                          {pair.First, pair.Second});
    // The join reads the paired columns, so they are kept in its rows as they are in its
    // children's (where the statement's binding made them visible).
    ShowLink(pair.First);
    ShowLink(pair.Second);
    AddPair(pair.First, pair.Second, nullptr, nullptr);
  }
  FinishPairing();
}

void TQVXAOJoin::PassChildrenThrough() {
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  // Room for every link at once: each growth would move every link made so far, names and all.
  Links().reserve(Links().size() + static_cast<size_t>(left_child.LinkCount() + right_child.LinkCount()));
  for (int32_t i = 0; i < left_child.LinkCount(); ++i) AddPassThroughLink(left_child, i);
  for (int32_t i = 0; i < right_child.LinkCount(); ++i) AddPassThroughLink(right_child, i);
  NoteChildrenPassedInOrder();
}

void TQVXAOJoin::FinishPairing() {
  TQVXAO& left_child = *Left();
  TQVXAO& right_child = *Right();
  NotePlan();
  if (merge_ && !left_join_columns_.empty()) {
    std::vector<std::string> left_names, right_names;
    for (size_t i = 0; i < left_join_columns_.size(); ++i) {
      left_names.push_back(left_child.Link(Link(left_join_columns_[i]).SourceFieldNo).Name);
      right_names.push_back(right_child.Link(Link(right_join_columns_[i]).SourceFieldNo).Name);
    }
    // Read by key, the scanned side needs its index order and the driving side none; whether the
    // scanned side is read by key at all is known only when the join opens (PlanScannedSideOrder).
    probe_planned_ = ProbeMayServe();
    if (probe_planned_) {
      const bool right_drives = kind_ == jkRight;
      driving_order_names_ = right_drives ? std::move(right_names) : std::move(left_names);
      scanned_order_names_ = right_drives ? std::move(left_names) : std::move(right_names);
    } else {
      left_child.SetOrder(JoinedNames(left_names), "", "");
      right_child.SetOrder(JoinedNames(right_names), "", "");
    }
  }
  MakeFieldNamesUnique();
  MarkRowsMadeFromChildren();
  NoteNamesBelow();
}

TQVXAOJoin::~TQVXAOJoin() {
  KeepHashTableWithTable();
}

namespace {

// Adds a column as the plan text names it to text: its table's alias (else name) and its own
// name. Appended in place, as every join of a statement notes its pairs while the tree is built.
void AppendPlanColumnName(std::string& text, const TQVXFieldLink& link) {
  if (link.OriginQualifiers == nullptr || link.OriginName.empty()) {
    text += link.Name;
    return;
  }
  const std::vector<std::string>& qualifiers = *link.OriginQualifiers;
  for (auto it = qualifiers.rbegin(); it != qualifiers.rend(); ++it) {
    if (it->empty()) continue;
    text += *it;
    text += '.';
    break;
  }
  text += link.OriginName;
}

}  // namespace

void TQVXAOJoin::ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const {
  TQVXAO::ForEachExpression(take);
  if (on_condition_) take(*on_condition_);
}

void TQVXAOJoin::NotePlan() {
  TQVXPlanNote& note = MutablePlanNote();
  note.Operator = TQVXPlanOperator::kJoin;
  static constexpr const char* kKindWords[] = {"cross", nullptr, "left", "right", "full"};
  note.Flavour = kKindWords[kind_];
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    if (i > 0) note.Label += " and ";
    AppendPlanColumnName(note.Label, Link(left_join_columns_[i]));
    note.Label += " = ";
    AppendPlanColumnName(note.Label, Link(right_join_columns_[i]));
  }
}

void TQVXAOJoin::FreeChildren() {
  KeepHashTableWithTable();
  // The probe holds the scanned child's table.
  probe_.reset();
  driving_key_from_row_ = false;
  hash_.reset();
  hash_rows_ = {};
  hash_ready_ = false;
  hash_key_from_row_ = false;
  // The driving operator lends no row of the scan once it goes.
  if (driving_scanned_) (kind_ == jkRight ? Right() : Left())->LentRow().Withdraw();
  driving_scanned_ = false;
  driving_scan_.reset();
  TQVXAO::FreeChildren();
}

void TQVXAOJoin::AddPair(int32_t first, int32_t second, const TQVXSelectListItem* item1,
                         const TQVXSelectListItem* item2) {
  const bool first_left = Link(first).Child == Left();
  const bool second_left = Link(second).Child == Left();
  if (first_left == second_left) {
    throw EQVXException(
        10334, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
        {item1 ? item1->FieldName : Link(first).Name, item2 ? item2->FieldName : Link(second).Name, first,
         second});
  }
  if (!first_left) std::swap(first, second);
  if (FamilyOf(Link(first).FieldType) != FamilyOf(Link(second).FieldType)) merge_ = false;
  left_join_columns_.push_back(first);
  right_join_columns_.push_back(second);
}

void TQVXAOJoin::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  if (on_condition_) BindOwnTerms(*on_condition_, outer_cursor);
  // A subquery's join may run once per enclosing row, where an index made once outlasts a hash
  // table read anew at every run.
  runs_once_per_statement_ = outer_cursor == nullptr;
  if (probe_planned_ && !probe_prepared_ && Left() && Right()) {
    PlanScannedSideOrder();
    // The join reads its tables from their first rows itself (InternalFirst): the driving one
    // stepped there, the other read by key or from its records (or stood on its first row where
    // that way is let go for an order or a merge).
    for (TQVXAO* child : {Left(), Right()})
      if (child->IsBaseTable() && child->ResultTable()->EngineOptions().JoinTablesOpenUnpositioned)
        StepToFirstByParent(*child);
  }
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
}

void TQVXAOJoin::PlanScannedSideOrder() {
  TQVXAO& scanned = kind_ == jkRight ? *Left() : *Right();
  // An index made for the statement costs more than reading a small table whole; the rows of
  // each key then come in the order the index would give them.
  // A unique index of exactly the key columns gives each key one row at most, in whatever order
  // the table is read: read whole from its records, the side needs that index no more than a side
  // no index serves (the choice of a read by key is left as it was).
  // The table and its indexes are looked at once: the unique index is sought only where an index
  // leads with the key.
  std::vector<int32_t> key_fields;
  const TTableOrderFit fit = ScannedTableOrderFit(scanned, key_fields);
  const bool order_serves = fit == TTableOrderFit::kServes;
  const bool unique_key = row_scan_allowed_ && fit == TTableOrderFit::kIndexLeads &&
                          UniqueIndexOfKey(*scanned.ResultTable(), std::move(key_fields));
  hash_without_index_ = (order_serves || unique_key) && HashMayServe(scanned, order_serves, unique_key);
  if (!hash_without_index_) scanned.SetOrder(JoinedNames(scanned_order_names_), "", "");
}

TQVXAOJoin::TTableOrderFit TQVXAOJoin::ScannedTableOrderFit(TQVXAO& scanned,
                                                            std::vector<int32_t>& key_fields) {
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = scanned.IsBaseTable() ? scanned.ResultTable() : nullptr;
  if (!scanned.IsBaseTable() || scanned.Distinct() || table == nullptr || table->Cursor() == nullptr ||
      !table->IndexName().empty() || !table->IndexFieldNames().empty() || table->Cursor()->HasRange() ||
      table->IsDistinct())
    return TTableOrderFit::kNone;
  const std::vector<int32_t>& scanned_columns = kind_ == jkRight ? left_join_columns_ : right_join_columns_;
  key_fields.clear();
  key_fields.reserve(scanned_columns.size());
  for (const int32_t column : scanned_columns) {
    const TQVXFieldLink& child_link = scanned.Link(Link(column).SourceFieldNo);
    if (child_link.IsExpression || child_link.SourceDataSet != table) return TTableOrderFit::kNone;
    key_fields.push_back(child_link.SourceFieldNo);
  }
  // An index that leads with the join columns and holds more would order each key's rows by
  // those further columns. The fields are named as the table's definitions hold them, found by
  // the numbers the links keep: no list of names is made for the search.
  TQVXLocalCursor& cursor = *table->Cursor();
  TQVXTableData* data = cursor.TableData();
  if (data == nullptr) throw EQVXException(20221, "Pointer is nil");
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  constexpr size_t kNamesInPlace = 8;
  std::array<std::string_view, kNamesInPlace> names_in_place;
  std::vector<std::string_view> names_beyond;
  std::span<std::string_view> names(names_in_place.data(), std::min(key_fields.size(), kNamesInPlace));
  if (key_fields.size() > kNamesInPlace) {
    names_beyond.resize(key_fields.size());
    names = names_beyond;
  }
  for (size_t k = 0; k < key_fields.size(); ++k) {
    if (key_fields[k] < 0 || key_fields[k] >= fields.GetCount()) return TTableOrderFit::kNone;
    names[k] = fields.GetFieldDef(key_fields[k])->Name();
  }
  TQVXTableLock lock(*data);
  const TQVXFieldDefs* table_fields = data->FieldManager() ? &data->FieldManager()->FieldDefs() : nullptr;
  return FindAscendingIndexForFields(data->IndexManager()->IndexDefs(), names, cursor.SessionID(),
                                     table_fields) >= 0
             ? TTableOrderFit::kIndexLeads
             : TTableOrderFit::kServes;
}

bool TQVXAOJoin::UniqueIndexOfKey(TQVXTable& table, std::vector<int32_t> key_fields) {
  std::sort(key_fields.begin(), key_fields.end());
  key_fields.erase(std::unique(key_fields.begin(), key_fields.end()), key_fields.end());
  const TQVXLocalCursor& cursor = *table.Cursor();
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  const TQVXIndexDefs& indexes = cursor.IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef& index = *indexes.GetIndexDef(i);
    if ((index.Unique() == 0 && index.Primary() == 0) ||
        index.GetColumnCount() != static_cast<int32_t>(key_fields.size()))
      continue;
    std::vector<int32_t> index_fields;
    for (int32_t c = 0; c < index.GetColumnCount(); ++c)
      index_fields.push_back(fields.IndexOfName(index.GetColumn(c)->FieldName()));
    std::sort(index_fields.begin(), index_fields.end());
    if (index_fields == key_fields) return true;
  }
  return false;
}

void TQVXAOJoin::OrderScannedTable() {
  hash_without_index_ = false;
  TQVXTable& table = *(kind_ == jkRight ? Left() : Right())->ResultTable();
  ApplyOrderToTable(table, AscendingOrder(scanned_order_names_));
  table.First();
}

void TQVXAOJoin::ChildrenOpened() {
  // The probe is set up before the join decides whether it stores its rows: its driving side
  // may then give the join's order.
  if (!probe_prepared_ && Left() && Right()) PrepareProbe();
  if (TQVXAOJoin* driving = PipelinedDrivingJoin()) driving->MutablePlanNote().Pipelined = true;
  // INNER and FULL joins read the child with fewer rows as Left (the rows are the same).
  // A keyed join has chosen its scanned side already.
  if ((kind_ != jkInner && kind_ != jkFull) || probe_planned_ || !Left() || !Right()) return;
  if (Right()->RecordCount() >= Left()->RecordCount()) return;
  // The links name their child, so the output columns keep their places.
  std::swap(LeftOwner(), RightOwner());
  std::swap(left_join_columns_, right_join_columns_);
}

bool TQVXAOJoin::ReadsLeftAsStream() const {
  // Read by key or from memory, the scanned side needs no order of the driving side's, which is
  // read row by row (the key of each driving row taken through its columns); the merge and the
  // swap of sides read the children's tables.
  return pipeline_allowed_ && probe_planned_ && kind_ != jkRight && Left() != nullptr && Left()->IsJoin();
}

TQVXAOJoin* TQVXAOJoin::PipelinedDrivingJoin() const {
  if (kind_ == jkRight) return nullptr;
  TQVXAO* left = Left();
  if (left == nullptr || !left->IsJoin()) return nullptr;
  auto* driving = static_cast<TQVXAOJoin*>(left);
  return driving->Streams() ? driving : nullptr;
}

bool TQVXAOJoin::CanStream() {
  // Without an order of its own the join's rows go up as the join finds them.
  if (!HasOrder()) return true;
  return OrderDrivingTableByOwnOrder();
}

bool TQVXAOJoin::OrderDrivingTableByOwnOrder() {
  // Only the keyed join keeps its driving side's order (the merge needs the key order).
  if (!probe_ && !hash_planned_) return false;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = driving.IsBaseTable() ? driving.ResultTable() : nullptr;
  if (!driving.IsBaseTable() || driving.Distinct() || table == nullptr || table->Cursor() == nullptr ||
      !table->IndexName().empty() || !table->IndexFieldNames().empty() || table->Cursor()->HasRange() ||
      table->IsDistinct())
    return false;
  std::vector<TQVXOrderColumn> driving_order;
  for (const TQVXOrderColumn& column : Order()) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) return false;
    const TQVXFieldLink& link = Link(field_no);
    if (link.Child != &driving || link.IsExpression) return false;
    driving_order.push_back(
        {driving.Link(link.SourceFieldNo).Name, column.Descending, column.CaseInsensitive});
  }
  ApplyOrderToTable(*table, driving_order);
  table->First();
  return true;
}

int32_t TQVXAOJoin::InternalRecordCount() {
  if (kind_ == jkCross && Left() && Right()) return Left()->RecordCount() * Right()->RecordCount();
  return 0;
}

TQVXCompareResult TQVXAOJoin::CompareKeys() {
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    const TQVXFieldLink& left_link = Link(left_join_columns_[i]);
    const TQVXFieldLink& right_link = Link(right_join_columns_[i]);
    Left()->GetFieldValue(left_value_, left_link.SourceFieldNo, true);
    Right()->GetFieldValue(right_value_, right_link.SourceFieldNo, true);
    TQVXCompareResult result = crEqual;
    try {
      result = left_value_.Compare(right_value_, true, false, false);
    } catch (const std::exception& error) {
      throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {left_link.Name, right_link.Name, std::string(error.what())});
    }
    if (result != crEqual) return result;
  }
  return crEqual;
}

bool TQVXAOJoin::OnConditionHolds() {
  if (!on_condition_) return true;
  const bool left_null = LeftNullRow();
  const bool right_null = RightNullRow();
  SetNullRows(false, false);
  const bool holds = on_condition_->GetBooleanValue();
  SetNullRows(left_null, right_null);
  return holds;
}

bool TQVXAOJoin::ProbeMayServe() {
  if (!(kind_ == jkInner || kind_ == jkLeft || kind_ == jkRight)) return false;
  TQVXAO& scanned = kind_ == jkRight ? *Left() : *Right();
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = scanned.IsBaseTable() ? scanned.ResultTable() : nullptr;
  // A current index of the table's own would keep the join's order off it.
  if (!scanned.IsBaseTable() || table == nullptr || table->Cursor() == nullptr ||
      !table->IndexName().empty() || !table->IndexFieldNames().empty() || table->Cursor()->HasRange())
    return false;
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    const TQVXFieldType left_type = Link(left_join_columns_[i]).FieldType;
    const TQVXFieldType right_type = Link(right_join_columns_[i]).FieldType;
    // Text keys may be cut to an indexed length; numbers and dates are held whole.
    const TTypeFamily family = FamilyOf(left_type);
    if (family != TTypeFamily::kNumber && family != TTypeFamily::kDate) return false;
    if (FieldTypeToBaseType(left_type) != FieldTypeToBaseType(right_type)) return false;
  }
  return true;
}

void TQVXAOJoin::OrderDrivingSide() {
  // The merge reads the driving side's table in key order: a join opened to give its rows as it
  // makes them stores them after all.
  if (TQVXAOJoin* pipelined = PipelinedDrivingJoin()) pipelined->Materialize();
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  ApplyOrderToTable(*driving.ResultTable(), AscendingOrder(driving_order_names_));
  driving.ResultTable()->First();
}

void TQVXAOJoin::PrepareProbe() {
  probe_prepared_ = true;
  if (!probe_planned_) return;
  const bool right_drives = kind_ == jkRight;
  TQVXAO& scanned = right_drives ? *Left() : *Right();
  const std::vector<int32_t>& scanned_columns = right_drives ? left_join_columns_ : right_join_columns_;
  std::vector<int32_t> field_nos;
  for (size_t i = 0; i < scanned_columns.size(); ++i) {
    const TQVXFieldLink& child_link = scanned.Link(Link(scanned_columns[i]).SourceFieldNo);
    if (child_link.IsExpression || child_link.SourceDataSet != scanned.ResultTable()) {
      if (hash_without_index_) OrderScannedTable();
      OrderDrivingSide();
      return;
    }
    field_nos.push_back(child_link.SourceFieldNo);
  }
  const bool hashed = HashMayServe(scanned, hash_without_index_, false);
  // Left in its table's order for a hash that no longer serves, the side is read by key.
  if (hash_without_index_ && !hashed) OrderScannedTable();
  if (!hash_without_index_ && !TQVXJoinKeyProbe::IndexServes(*scanned.ResultTable(), field_nos)) {
    // The merge then needs the driving side in key order after all.
    OrderDrivingSide();
    return;
  }
  while (driving_key_.size() < scanned_columns.size())
    driving_key_.push_back(std::make_unique<TQVXVariant>());
  if (hashed) {
    // Read at First in index order, or in its own order where no index leads with the key, the
    // table gives each key's rows in the order the key reads would; a table grown past the limit
    // meanwhile is read by key after all.
    hash_planned_ = true;
    probe_field_nos_ = std::move(field_nos);
    return;
  }
  probe_ =
      std::make_unique<TQVXJoinKeyProbe>(*scanned.ResultTable(), scanned.LentRow(), std::move(field_nos));
}

std::optional<std::vector<int32_t>> TQVXAOJoin::DrivingTableFieldNos() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  const std::vector<int32_t>& driving_columns = right_drives ? right_join_columns_ : left_join_columns_;
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = driving.IsBaseTable() ? driving.ResultTable() : nullptr;
  if (!driving.IsBaseTable() || table == nullptr || table->Cursor() == nullptr) return std::nullopt;
  std::vector<int32_t> field_nos;
  for (const int32_t column : driving_columns) {
    // A computed column may give a value of another type than it declares; a table field gives
    // its own, from the row the table stands on.
    const TQVXFieldLink& link = driving.Link(Link(column).SourceFieldNo);
    if (link.IsExpression || link.SourceDataSet != table || link.SourceFieldNo < 0 ||
        link.SourceFieldNo >= table->Cursor()->FieldDefs().GetCount())
      return std::nullopt;
    field_nos.push_back(link.SourceFieldNo);
  }
  return field_nos;
}

void TQVXAOJoin::PlanDrivingKeyFromRow() {
  driving_key_from_row_ = false;
  const std::optional<std::vector<int32_t>> field_nos = DrivingTableFieldNos();
  if (!field_nos) return;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  driving_key_from_row_ = probe_->PlanKeyFromRow(driving.ResultTable()->Cursor()->FieldDefs(), *field_nos);
}

bool TQVXAOJoin::HashMayServe(TQVXAO& scanned, bool table_order_serves, bool unique_key_read_whole) const {
  if (hashed_row_limit_ <= 0) return false;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  const bool driven_by_table = driving.IsBaseTable();
  const std::vector<int32_t>& driving_columns = kind_ == jkRight ? right_join_columns_ : left_join_columns_;
  for (size_t i = 0; i < left_join_columns_.size(); ++i) {
    if (!TQVXJoinHashTable::IsKeyType(FieldTypeToBaseType(Link(left_join_columns_[i]).FieldType)) ||
        !TQVXJoinHashTable::IsKeyType(FieldTypeToBaseType(Link(right_join_columns_[i]).FieldType)))
      return false;
    // A computed driving column may give a value of another type than it declares; a table
    // field gives its own.
    if (!ReadsTableField(driving, Link(driving_columns[i]).SourceFieldNo)) return false;
  }
  // BLOB values would be read whole for every kept row, whether read above or not. The join
  // passes every column of the scanned side through, so the side's own columns are the ones.
  for (int32_t i = 0; i < scanned.LinkCount(); ++i)
    if (IsBlobBaseType(FieldTypeToBaseType(scanned.Link(i).FieldType))) return false;
  TQVXLocalCursor* cursor = scanned.ResultTable()->Cursor();
  if (cursor == nullptr || cursor->TableData() == nullptr) return false;
  const int64_t scanned_rows = cursor->TableData()->GetPhysicalRecordCount(cursor);
  if (scanned_rows > hashed_row_limit_) return false;
  // A join that drives counts its rows only as it makes them. A scanned side that no index of its
  // own serves would be read whole for the index that a read by key makes, so reading it whole
  // into memory instead costs no more. A side of a few rows that its unique index serves is read
  // whole for about what a couple of its key reads cost, and is kept with its table for the next
  // statement (a join in a subquery, run once per enclosing row, would read it at every run).
  if (!driven_by_table) {
    if (table_order_serves) return true;
    return unique_key_read_whole && runs_once_per_statement_ &&
           scanned_rows <= scanned.ResultTable()->EngineOptions().HashJoinUniqueSideRows;
  }
  // A side that no index of its own serves would be read whole for the index a read by key
  // makes, which costs more than a hash table over the same rows, however few rows drive.
  if (table_order_serves && runs_once_per_statement_) return true;
  // Reading the scanned table whole pays when it has no more rows than the driving table, each
  // of whose rows would search it once (a join in a subquery runs once per enclosing row).
  TQVXLocalCursor* driving_cursor = driving.ResultTable()->Cursor();
  return driving_cursor != nullptr && driving_cursor->TableData() != nullptr &&
         scanned_rows <= driving_cursor->TableData()->GetPhysicalRecordCount(driving_cursor);
}

bool TQVXAOJoin::BuildHashTable() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& scanned = right_drives ? *Left() : *Right();
  const std::vector<int32_t>& scanned_columns = right_drives ? left_join_columns_ : right_join_columns_;
  // The scanned side is a base table: each key part is its field's bytes in the record, as the
  // table gives them to GetFieldValue, and each row is kept as the record itself.
  TQVXTable& scanned_table = *scanned.ResultTable();
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXFieldDefs& defs = cursor.FieldDefs();
  std::vector<TRowKeyPart>& row_key = scanned_row_key_;
  row_key.clear();
  for (const int32_t field_no : probe_field_nos_) {
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    row_key.push_back({field_no, def.BufferOffset(), def.BufferSize(), def.BaseType()});
  }
  if (row_key.size() != scanned_columns.size()) return false;
  const auto data_size = static_cast<size_t>(cursor.DataSize());
  // The driving rows' keys go here, whether the rows are read now or kept from before.
  hash_key_.assign(scanned_columns.size(), 0);
  hash_keepable_ = false;
  MutablePlanNote().RowScan = false;
  const THashRowScan row_scan = row_scan_allowed_ ? HashRowScanOrder(scanned_table) : THashRowScan::kNone;
  if (row_scan != THashRowScan::kNone && TakeKeptHashTable(scanned_table, row_scan, data_size)) {
    MutablePlanNote().RowScan = true;
    return true;
  }
  if (!hash_) hash_ = std::make_unique<TQVXJoinHashTable>(static_cast<int32_t>(scanned_columns.size()));
  hash_->Clear(data_size);
  // False: a key part is no whole number, and the side is read by key after all.
  const auto keep = [&](const TQVXRowLoan& row) {
    for (size_t i = 0; i < row_key.size(); ++i) {
      const TRowKeyPart& part = row_key[i];
      // A null key meets no driving row.
      if (IsFieldNull(row.Record, part.FieldNo)) return true;
      if (!TQVXJoinHashTable::KeyPartOf(row.Record + part.Offset, part.Size, part.Type, hash_key_[i]))
        return false;
    }
    hash_->AddRow(hash_key_.data(), row);
    return true;
  };
  const auto give_up = [&] {
    hash_->Clear(data_size);
    return false;
  };
  if (row_scan != THashRowScan::kNone) {
    // The table's records read a page at a time, its row condition tested on them, without a step
    // of its data set.
    TQVXTableRowScan scan(cursor, cursor.Restrictions().ConditionExpression);
    if (scan.Read(hashed_row_limit_)) {
      if (row_scan == THashRowScan::kByRecordID) scan.SortByRecordID();
      hash_->Reserve(static_cast<size_t>(scan.Count()));
      for (int32_t i = 0; i < scan.Count(); ++i)
        if (!keep(scan.Row(i))) return give_up();
      MutablePlanNote().RowScan = true;
      hash_->Finish();
      NoteHashSource(scanned_table, row_scan, data_size);
      return true;
    }
  }
  if (cursor.TableData() != nullptr)
    hash_->Reserve(static_cast<size_t>(
        std::min<int64_t>(hashed_row_limit_, cursor.TableData()->GetPhysicalRecordCount(&cursor))));
  for (scanned.First(); !scanned.Eof(); scanned.Next()) {
    if (hash_->RowCount() >= hashed_row_limit_) return give_up();
    const uint8_t* record =
        scanned_table.Active() && !scanned_table.IsEmpty() ? scanned_table.ActiveRowBuffer() : nullptr;
    if (record == nullptr) return give_up();
    // The data set's buffer holds the record's id after its data.
    if (!keep({record, TQVXRecordID::Load(record + data_size)})) return give_up();
  }
  hash_->Finish();
  return true;
}

// The hash tables kept with one table: one for each way a join reads the table into memory (its
// key columns and key parts, the order of a key's rows, the row layout), so that statements that
// join the table by one key and by another in turn each find theirs. The last kept come last.
class TQVXAOJoin::TKeptHashTable final {
 public:
  struct TEntry {
    std::unique_ptr<TQVXJoinHashTable> Hash;
    THashSource Source;
  };
  std::vector<TEntry> Entries;
};

bool TQVXAOJoin::TakeKeptHashTable(TQVXTable& scanned_table, THashRowScan order, size_t row_size) {
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXTableData* data = cursor.AttachedTableData();
  // The statement's own WHERE on the table picks other rows than a hash read whole.
  if (!scanned_table.EngineOptions().JoinHashKeptWithTable ||
      cursor.Restrictions().ConditionExpression != nullptr || data == nullptr ||
      data->RecordManager() == nullptr)
    return false;
  std::unique_ptr<TKeptHashTable> kept = scanned_table.TakeReaderParts<TKeptHashTable>();
  // Another reader's parts, or none: they stay with the table.
  if (kept == nullptr) return false;
  // The tables are kept while the records stand as they were: once they moved on, none serves.
  const TQVXHeldWalkRecords::TState state = TQVXHeldWalkRecords::StateOf(*data, cursor);
  std::erase_if(kept->Entries,
                [&](const TKeptHashTable::TEntry& entry) { return !(entry.Source.State == state); });
  const auto found =
      std::find_if(kept->Entries.begin(), kept->Entries.end(), [&](const TKeptHashTable::TEntry& entry) {
        const THashSource& source = entry.Source;
        return source.Order == order && source.RowSize == row_size && source.FieldNos == probe_field_nos_ &&
               source.KeyParts == scanned_row_key_ && entry.Hash->RowCount() <= hashed_row_limit_;
      });
  const bool served = found != kept->Entries.end();
  if (served) {
    hash_ = std::move(found->Hash);
    hash_source_ = std::move(found->Source);
    hash_keepable_ = true;
    kept->Entries.erase(found);
  }
  // The others stay with the table for the statements that read it their ways.
  if (!kept->Entries.empty()) scanned_table.HoldReaderParts(std::move(kept));
  return served;
}

void TQVXAOJoin::NoteHashSource(TQVXTable& scanned_table, THashRowScan order, size_t row_size) {
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXTableData* data = cursor.AttachedTableData();
  // Another process may change the rows without the generation moving here.
  hash_keepable_ =
      scanned_table.EngineOptions().JoinHashKeptWithTable &&
      cursor.Restrictions().ConditionExpression == nullptr && data != nullptr &&
      data->RecordManager() != nullptr && !data->SharedWithOtherProcesses() &&
      static_cast<size_t>(hash_->RowCount()) * row_size <= scanned_table.EngineOptions().KeptJoinHashBytes;
  if (!hash_keepable_) return;
  hash_source_.State = TQVXHeldWalkRecords::StateOf(*data, cursor);
  hash_source_.FieldNos = probe_field_nos_;
  hash_source_.KeyParts = scanned_row_key_;
  hash_source_.Order = order;
  hash_source_.RowSize = row_size;
}

void TQVXAOJoin::KeepHashTableWithTable() noexcept {
  if (!hash_keepable_ || hash_ == nullptr) return;
  hash_keepable_ = false;
  TQVXAO* scanned = kind_ == jkRight ? Left() : Right();
  TQVXTable* table = scanned != nullptr && scanned->IsBaseTable() ? scanned->ResultTable() : nullptr;
  if (table == nullptr || table->Cursor() == nullptr) return;
  // One taken from the table was kept under the limit of its statement, which may have been
  // another.
  const size_t limit = table->EngineOptions().KeptJoinHashBytes;
  size_t bytes = static_cast<size_t>(hash_->RowCount()) * hash_source_.RowSize;
  if (bytes > limit) return;
  try {
    // Another reader's parts give way: a table keeps one reader's parts at a time.
    std::unique_ptr<TKeptHashTable> kept = table->TakeReaderParts<TKeptHashTable>();
    if (kept == nullptr) kept = std::make_unique<TKeptHashTable>();
    // This one replaces the one kept for the same read, and of the others the first kept give
    // way while the rows of all would be more than the limit.
    std::erase_if(kept->Entries, [&](const TKeptHashTable::TEntry& entry) {
      const THashSource& source = entry.Source;
      return source.Order == hash_source_.Order && source.RowSize == hash_source_.RowSize &&
             source.FieldNos == hash_source_.FieldNos && source.KeyParts == hash_source_.KeyParts;
    });
    const auto bytes_of = [](const TKeptHashTable::TEntry& entry) {
      return static_cast<size_t>(entry.Hash->RowCount()) * entry.Source.RowSize;
    };
    for (const TKeptHashTable::TEntry& entry : kept->Entries) bytes += bytes_of(entry);
    size_t first_kept = 0;
    while (bytes > limit && first_kept < kept->Entries.size()) bytes -= bytes_of(kept->Entries[first_kept++]);
    kept->Entries.erase(kept->Entries.begin(),
                        kept->Entries.begin() + static_cast<std::ptrdiff_t>(first_kept));
    kept->Entries.push_back({std::move(hash_), std::move(hash_source_)});
    table->HoldReaderParts(std::move(kept));
  } catch (const std::bad_alloc&) {
    // Kept only to spare the next statement a read: without the room, the next one reads.
  }
}

TQVXAOJoin::THashRowScan TQVXAOJoin::HashRowScanOrder(TQVXTable& scanned_table) const {
  // Left in its table's own order, the side reads as the scan does.
  if (hash_without_index_) return THashRowScan::kAsRead;
  // Read in index order, the rows of one key would come in the index's order. An index of exactly
  // the key columns keeps the rows of one key in the order of their record ids (the whole-number
  // keys of one value are equal whatever the columns' directions); a unique (or primary) one
  // holds one row a key, whose order is no matter. The null keys meet no driving row.
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXIndexDef* index = cursor.IndexDefs().FindIndexDef(cursor.IndexName());
  if (index == nullptr || index->GetColumnCount() != static_cast<int32_t>(probe_field_nos_.size()) ||
      !TQVXJoinKeyProbe::IndexServes(scanned_table, probe_field_nos_))
    return THashRowScan::kNone;
  return index->Unique() != 0 || index->Primary() != 0 ? THashRowScan::kAsRead : THashRowScan::kByRecordID;
}

void TQVXAOJoin::PlanHashKeyFromRow() {
  hash_key_from_row_ = false;
  hash_row_key_.clear();
  const std::optional<std::vector<int32_t>> field_nos = DrivingTableFieldNos();
  if (!field_nos) return;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  const TQVXFieldDefs& defs = driving.ResultTable()->Cursor()->FieldDefs();
  for (const int32_t field_no : *field_nos) {
    // A table field's value is its record's bytes, as the table gives it to GetFieldValue.
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    if (!TQVXJoinHashTable::IsKeyType(def.BaseType())) return;
    hash_row_key_.push_back({field_no, def.BufferOffset(), def.BufferSize(), def.BaseType()});
  }
  hash_key_from_row_ = true;
}

std::span<const int32_t> TQVXAOJoin::DrivingRowsInHash() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  const std::vector<int32_t>& driving_columns = right_drives ? right_join_columns_ : left_join_columns_;
  if (hash_key_from_row_) {
    const uint8_t* row = DrivingRowBuffer(driving);
    for (size_t i = 0; i < hash_row_key_.size(); ++i) {
      const TRowKeyPart& part = hash_row_key_[i];
      // A null key never finds a match.
      if (row == nullptr || IsFieldNull(row, part.FieldNo)) return {};
      if (!TQVXJoinHashTable::KeyPartOf(row + part.Offset, part.Size, part.Type, hash_key_[i]))
        throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                            {Link(left_join_columns_[i]).Name, Link(right_join_columns_[i]).Name,
                             std::string("not a whole number")});
    }
    return hash_->Find(hash_key_.data());
  }
  for (size_t i = 0; i < driving_columns.size(); ++i) {
    TQVXVariant& value = *driving_key_[i];
    // Lent where the driving side lends its columns: the key part is taken before it moves.
    driving.GetColumnValue(value, Link(driving_columns[i]).SourceFieldNo);
    if (!TQVXJoinHashTable::KeyPartOf(value, hash_key_[i])) {
      // A null key never finds a match; the column types let no other kind of value through.
      if (value.IsNull()) return {};
      throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {Link(left_join_columns_[i]).Name, Link(right_join_columns_[i]).Name,
                           std::string("not a whole number")});
    }
  }
  return hash_->Find(hash_key_.data());
}

inline bool TQVXAOJoin::StepDrivingSide(TQVXAO& driving) {
  if (advance_driving_) {
    advance_driving_ = false;
    driving.Next();
    scanning_ = false;
  }
  return !driving.Eof();
}

inline bool TQVXAOJoin::StepKeyedDrivingSide(TQVXAO& driving) {
  return driving_scanned_ ? StepDrivingScan(driving) : StepDrivingSide(driving);
}

bool TQVXAOJoin::StepDrivingScan(TQVXAO& driving) {
  if (advance_driving_) {
    advance_driving_ = false;
    ++driving_scan_pos_;
    ShowDrivingScanRow(driving);
    scanning_ = false;
  }
  return driving_scan_pos_ < driving_scan_->Count();
}

bool TQVXAOJoin::DrivingScanMayServe(TQVXAO& driving) const {
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = driving.IsBaseTable() ? driving.ResultTable() : nullptr;
  if (table == nullptr || driving.Distinct() || table->Cursor() == nullptr ||
      table->EngineOptions().JoinDrivingRowScanRows <= 0)
    return false;
  // Set in another order (the join's own ORDER BY, a merge's key), the table is stepped in it.
  TQVXLocalCursor& cursor = *table->Cursor();
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty() || cursor.HasRange() ||
      table->IsDistinct() || cursor.TableData() == nullptr)
    return false;
  // Counted before it is read: a scan stops only once it has read past the limit.
  return cursor.TableData()->GetPhysicalRecordCount(&cursor) <= table->EngineOptions().JoinDrivingRowScanRows;
}

void TQVXAOJoin::ShowDrivingScanRow(TQVXAO& driving) {
  if (driving_scan_pos_ < driving_scan_->Count()) {
    driving.LentRow().Show(driving_scan_->Row(driving_scan_pos_));
  } else {
    driving.LentRow().Withdraw();
  }
}

void TQVXAOJoin::FirstDrivingRow(TQVXAO& driving) {
  driving_scanned_ = false;
  driving_scan_pos_ = 0;
  if (DrivingScanMayServe(driving)) {
    TQVXTable& table = *driving.ResultTable();
    TQVXLocalCursor& cursor = *table.Cursor();
    // Made for each pass: the cursor and its WHERE may have been opened afresh since the last.
    driving_scan_ = std::make_unique<TQVXTableRowScan>(cursor, cursor.Restrictions().ConditionExpression);
    // The rows read and tested at once, as stepping the data set would give them one by one: a
    // table of more rows is stepped, its WHERE searched along an index where one serves.
    if (driving_scan_->Read(table.EngineOptions().JoinDrivingRowScanRows)) {
      // The operator's own row goes, as a step of its data set would let it go.
      driving.LentRow().Withdraw();
      driving_scanned_ = true;
      ShowDrivingScanRow(driving);
      return;
    }
    driving_scan_.reset();
  }
  driving.First();
}

const uint8_t* TQVXAOJoin::DrivingRowBuffer(TQVXAO& driving) {
  if (driving_scanned_) return driving.LentRow().Record();
  TQVXTable& table = *driving.ResultTable();
  return table.Active() && !table.IsEmpty() ? table.ActiveRowBuffer() : nullptr;
}

bool TQVXAOJoin::EndDrivingRow(bool keep_unmatched, bool right_drives) {
  advance_driving_ = true;
  if (match_count_ != 0 || !keep_unmatched) return false;
  if (right_drives) {
    SetNullRows(true, false);
  } else {
    SetNullRows(false, true);
  }
  return true;
}

void TQVXAOJoin::AdvanceByHash() {
  SetNullRows(false, false);
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  TQVXLentRow& scanned_row = (right_drives ? Left() : Right())->LentRow();
  for (;;) {
    if (!StepKeyedDrivingSide(driving)) {
      at_end_ = true;
      return;
    }
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      hash_rows_ = DrivingRowsInHash();
      hash_row_pos_ = 0;
    }
    while (hash_row_pos_ < hash_rows_.size()) {
      // The scanned side shows the kept row, as it shows the rows a read by key finds.
      scanned_row.Show(hash_->Row(hash_rows_[hash_row_pos_++]));
      if (OnConditionHolds()) {
        ++match_count_;
        return;
      }
    }
    if (EndDrivingRow(kind_ != jkInner, right_drives)) return;
  }
}

bool TQVXAOJoin::SetDrivingKey() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  // Whole numbers of one type go from the driving row into the key as they lie in the record.
  if (driving_key_from_row_)
    return probe_->SetKeyFromRow(driving_scanned_ ? driving.LentRow().Record()
                                                  : driving.ResultTable()->ActiveRowBuffer());
  const std::vector<int32_t>& driving_columns = right_drives ? right_join_columns_ : left_join_columns_;
  // The list is the join's own, filled anew for each driving row without a new allocation.
  driving_key_values_.clear();
  for (size_t i = 0; i < driving_columns.size(); ++i) {
    TQVXVariant& value = *driving_key_[i];
    // Lent where the driving side lends its columns: the probe copies the key before any side
    // moves.
    driving.GetColumnValue(value, Link(driving_columns[i]).SourceFieldNo);
    // A null key never finds a match.
    if (value.IsNull()) return false;
    driving_key_values_.push_back(&value);
  }
  return probe_->SetKey(driving_key_values_);
}

void TQVXAOJoin::AdvanceByProbe() {
  SetNullRows(false, false);
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  for (;;) {
    if (!StepKeyedDrivingSide(driving)) {
      at_end_ = true;
      return;
    }
    // The probe shows the key's rows that pass the scanned table's own condition, one by one.
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      probe_found_ = SetDrivingKey() && probe_->SeekKey();
    } else if (probe_found_) {
      probe_found_ = probe_->NextRow();
    }
    if (probe_found_) {
      if (OnConditionHolds()) {
        ++match_count_;
        return;
      }
      continue;
    }
    if (EndDrivingRow(kind_ != jkInner, right_drives)) return;
  }
}

void TQVXAOJoin::InternalFirst() {
  // A row the last pass lent the scanned side (a hash table's) goes before this pass reads.
  if (Left() && Right()) (kind_ == jkRight ? Left() : Right())->LentRow().Withdraw();
  // So does the driving row the last pass read whole: this pass reads the driving side anew.
  if (driving_scanned_) {
    (kind_ == jkRight ? Right() : Left())->LentRow().Withdraw();
    driving_scanned_ = false;
  }
  if (!probe_prepared_) PrepareProbe();
  if (hash_planned_) {
    hash_ready_ = BuildHashTable();
    scanned_side_in_memory_ = hash_ready_;
    if (!hash_ready_) {
      hash_planned_ = false;
      hash_.reset();
      TQVXAO& scanned = kind_ == jkRight ? *Left() : *Right();
      TQVXTable& scanned_table = *scanned.ResultTable();
      // A side left in its table's order gets its index now.
      if (hash_without_index_) OrderScannedTable();
      if (TQVXJoinKeyProbe::IndexServes(scanned_table, probe_field_nos_)) {
        probe_ =
            std::make_unique<TQVXJoinKeyProbe>(scanned_table, scanned.LentRow(), std::move(probe_field_nos_));
      } else {
        // The merge then needs the driving side (a base table, as the hash had it) in key order.
        OrderDrivingSide();
      }
    }
  }
  MutablePlanNote().Strategy = hash_ready_                             ? TQVXPlanStrategy::kJoinHash
                               : probe_                                ? TQVXPlanStrategy::kJoinKeyProbe
                               : merge_ && !left_join_columns_.empty() ? TQVXPlanStrategy::kJoinMerge
                                                                       : TQVXPlanStrategy::kJoinNestedLoop;
  if (hash_ready_ || probe_) {
    if (probe_) {
      probe_->Restart();
      // Each pass reads its first key anew. A base table drives in its own order, whose keys
      // seldom come one after another; the rows of an operator below (a join driven by the key)
      // come grouped by it.
      probe_->KeepRuns(key_runs_kept_ && !(kind_ == jkRight ? Right() : Left())->IsBaseTable());
      // Planned at each pass, as the probe plans its key columns: the tables may have been
      // opened afresh since.
      PlanDrivingKeyFromRow();
    } else {
      PlanHashKeyFromRow();
    }
    FirstDrivingRow(kind_ == jkRight ? *Right() : *Left());
    at_end_ = false;
    scanning_ = false;
    advance_driving_ = false;
    match_count_ = 0;
    if (hash_ready_) {
      AdvanceByHash();
    } else {
      AdvanceByProbe();
    }
    return;
  }
  Left()->First();
  Right()->First();
  at_end_ = false;
  scanning_ = false;
  advance_driving_ = false;
  right_rest_ = false;
  has_group_start_ = false;
  match_count_ = 0;
  matched_right_rows_.clear();
  Advance();
}

void TQVXAOJoin::InternalNext() {
  if (hash_ready_) {
    AdvanceByHash();
    return;
  }
  if (probe_) {
    AdvanceByProbe();
    return;
  }
  Advance();
}

void TQVXAOJoin::Advance() {
  SetNullRows(false, false);
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  TQVXAO& scanned = right_drives ? *Left() : *Right();
  TQVXTable& scanned_table = *scanned.ResultTable();
  const bool keep_unmatched_driving = kind_ == jkLeft || kind_ == jkRight || kind_ == jkFull;
  const bool keyed = !left_join_columns_.empty();
  if (right_rest_) {
    // FULL: the right rows that no left row matched, each alone.
    for (Right()->Next(); !Right()->Eof(); Right()->Next()) {
      if (matched_right_rows_.count(Right()->ResultTable()->GetBookmark()) != 0) continue;
      SetNullRows(true, false);
      return;
    }
    at_end_ = true;
    return;
  }
  for (;;) {
    if (!StepDrivingSide(driving)) {
      if (kind_ == jkFull) {
        right_rest_ = true;
        Right()->First();
        for (; !Right()->Eof(); Right()->Next()) {
          if (matched_right_rows_.count(Right()->ResultTable()->GetBookmark()) != 0) continue;
          SetNullRows(true, false);
          return;
        }
      }
      at_end_ = true;
      return;
    }
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      if (merge_ && keyed && has_group_start_) {
        scanned_table.GotoBookmark(group_start_);
      } else {
        scanned.First();
      }
    } else {
      scanned.Next();
    }
    bool scan_over = scanned.Eof();
    if (!scan_over) {
      const TQVXCompareResult result = keyed ? CompareKeys() : crEqual;
      if (merge_ && keyed) {
        const bool passed = right_drives
                                ? (result == crGreater || result == crSecondNull || result == crBothNull)
                                : (result == crLess || result == crFirstNull || result == crBothNull);
        const bool below = right_drives ? (result == crLess || result == crFirstNull)
                                        : (result == crGreater || result == crSecondNull);
        if (passed) {
          scan_over = true;
        } else if (below) {
          // Rows below the driving key are never read again for a later driving row.
          group_start_ = scanned_table.GetBookmark();
          has_group_start_ = true;
          continue;
        }
      }
      if (!scan_over) {
        if (result == crEqual && OnConditionHolds()) {
          if (merge_ && keyed && match_count_ == 0) {
            group_start_ = scanned_table.GetBookmark();
            has_group_start_ = true;
          }
          ++match_count_;
          if (kind_ == jkFull) matched_right_rows_.insert(scanned_table.GetBookmark());
          return;
        }
        continue;
      }
    }
    if (EndDrivingRow(keep_unmatched_driving, right_drives)) return;
  }
}

}  // namespace qvx

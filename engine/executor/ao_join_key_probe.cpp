#include "engine/executor/ao_join_key_probe.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/local/local_cursor.h"

namespace qvx {

TQVXAOKeyProbeJoin::TQVXAOKeyProbeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                       TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                                       const TQVXFields& fields2,
                                       std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOMergeJoin(TWays::kByKey, std::move(left), std::move(right), kind, natural, fields1, fields2,
                      std::move(on_condition)) {}

TQVXAOKeyProbeJoin::TQVXAOKeyProbeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                                       const TFoundPairs& found,
                                       std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOMergeJoin(TWays::kByKey, std::move(left), std::move(right), found, std::move(on_condition)) {}

TQVXAOKeyProbeJoin::~TQVXAOKeyProbeJoin() = default;

void TQVXAOKeyProbeJoin::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  BeginOpen(outer_cursor);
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

void TQVXAOKeyProbeJoin::PlanScannedSideOrder() {
  TQVXAO& scanned = Scanned();
  hash_without_index_ = LeaveScannedSideForMemory(scanned);
  if (!hash_without_index_) scanned.SetOrder(JoinedNames(scanned_order_names_), "", "");
}

void TQVXAOKeyProbeJoin::OrderScannedTable() {
  hash_without_index_ = false;
  TQVXTable& table = *Scanned().ResultTable();
  ApplyOrderToTable(table, AscendingOrder(scanned_order_names_));
  table.First();
}

void TQVXAOKeyProbeJoin::FreeChildren() {
  // The probe holds the scanned child's table.
  probe_.reset();
  driving_key_from_row_ = false;
  // The driving operator lends no row of the scan once it goes.
  if (Left() && Right()) driving_rows_.Release(Driving());
  driving_scanned_ = false;
  TQVXAO::FreeChildren();
}

void TQVXAOKeyProbeJoin::ChildrenOpened() {
  // The probe is set up before the join decides whether it stores its rows: its driving side
  // may then give the join's order.
  if (!probe_prepared_ && Left() && Right()) PrepareProbe();
  TQVXAOJoin::ChildrenOpened();
}

bool TQVXAOKeyProbeJoin::OrderDrivingTableByOwnOrder() {
  // Only the keyed join keeps its driving side's order (the merge needs the key order).
  if (!probe_ && !hash_planned_) return false;
  TQVXAO& driving = Driving();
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

void TQVXAOKeyProbeJoin::OrderDrivingSide() {
  // The merge reads the driving side's table in key order: a join opened to give its rows as it
  // makes them stores them after all.
  StorePipelinedDrivingRows();
  TQVXAO& driving = Driving();
  // The merge reads the driving table's own rows.
  driving.SetRowsReadThroughLinks(false);
  ApplyOrderToTable(*driving.ResultTable(), AscendingOrder(driving_order_names_));
  driving.ResultTable()->First();
}

void TQVXAOKeyProbeJoin::PrepareProbe() {
  probe_prepared_ = true;
  if (!probe_planned_) return;
  TQVXAO& scanned = Scanned();
  const std::vector<int32_t>& scanned_columns = ScannedColumns();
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
  const bool hashed = ScannedSideMayBeHeld(scanned);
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

std::optional<std::vector<int32_t>> TQVXAOKeyProbeJoin::DrivingTableFieldNos() {
  TQVXAO& driving = Driving();
  const std::vector<int32_t>& driving_columns = DrivingColumns();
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

void TQVXAOKeyProbeJoin::PlanDrivingKeyFromRow() {
  driving_key_from_row_ = false;
  const std::optional<std::vector<int32_t>> field_nos = DrivingTableFieldNos();
  if (!field_nos) return;
  driving_key_from_row_ = probe_->PlanKeyFromRow(Driving().ResultTable()->Cursor()->FieldDefs(), *field_nos);
}

bool TQVXAOKeyProbeJoin::StepDrivingScan(TQVXAO& driving) {
  if (advance_driving_) {
    advance_driving_ = false;
    ++driving_scan_pos_;
    driving_rows_.Show(driving, driving_scan_pos_);
    scanning_ = false;
  }
  return driving_scan_pos_ < driving_rows_.Count();
}

void TQVXAOKeyProbeJoin::FirstDrivingRow(TQVXAO& driving) {
  driving_scanned_ = false;
  driving_scan_pos_ = 0;
  // Asked of a base table only: a join's table would be made for nothing.
  if (driving.IsBaseTable() &&
      driving_rows_.Read(driving, driving.ResultTable()->EngineOptions().JoinDrivingRowScanRows)) {
    driving_scanned_ = true;
    MutablePlanNote().DrivingRowsReadWhole = true;
    driving_rows_.Show(driving, 0);
    return;
  }
  // The pass reads the driving side's rows through its links and the row it lends: a base table
  // may read the rows of its WHERE's key at once and lend them.
  driving.SetRowsReadThroughLinks(true);
  driving.First();
}

const uint8_t* TQVXAOKeyProbeJoin::DrivingRowBuffer(TQVXAO& driving) {
  if (driving_scanned_ || driving.LentRow().Record() != nullptr) return driving.LentRow().Record();
  TQVXTable& table = *driving.ResultTable();
  return table.Active() && !table.IsEmpty() ? table.ActiveRowBuffer() : nullptr;
}

bool TQVXAOKeyProbeJoin::SetDrivingKey() {
  TQVXAO& driving = Driving();
  // Whole numbers of one type go from the driving row into the key as they lie in the record.
  if (driving_key_from_row_)
    return probe_->SetKeyFromRow(driving_scanned_ || driving.LentRow().Record() != nullptr
                                     ? driving.LentRow().Record()
                                     : driving.ResultTable()->ActiveRowBuffer());
  const std::vector<int32_t>& driving_columns = DrivingColumns();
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

void TQVXAOKeyProbeJoin::AdvanceByProbe() {
  SetNullRows(false, false);
  const bool right_drives = RightDrives();
  TQVXAO& driving = Driving();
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

void TQVXAOKeyProbeJoin::BeginPass() {
  WithdrawScannedRow();
  MutablePlanNote().DrivingRowsReadWhole = false;
  // So does the driving row the last pass read whole: this pass reads the driving side anew.
  if (driving_scanned_) {
    Driving().LentRow().Withdraw();
    driving_scanned_ = false;
  }
  if (!probe_prepared_) PrepareProbe();
}

void TQVXAOKeyProbeJoin::StartKeyedPass() {
  FirstDrivingRow(Driving());
  at_end_ = false;
  scanning_ = false;
  advance_driving_ = false;
  match_count_ = 0;
}

void TQVXAOKeyProbeJoin::StartProbePass() {
  if (!probe_) {
    StartMergePass();
    return;
  }
  NoteStrategy(TQVXPlanStrategy::kJoinKeyProbe);
  probe_->Restart();
  // Each pass reads its first key anew. A base table drives in its own order, whose keys seldom
  // come one after another; the rows of an operator below (a join driven by the key) come
  // grouped by it.
  probe_->KeepRuns(key_runs_kept_ && !Driving().IsBaseTable());
  // Planned at each pass, as the probe plans its key columns: the tables may have been opened
  // afresh since.
  PlanDrivingKeyFromRow();
  StartKeyedPass();
  AdvanceByProbe();
}

void TQVXAOKeyProbeJoin::InternalFirst() {
  BeginPass();
  StartProbePass();
}

}  // namespace qvx

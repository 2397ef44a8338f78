#include "engine/executor/ao_table.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/refill_key_read.h"
#include "engine/executor/table_where_condition.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/table/engine_options.h"
#include "engine/table/table_data.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

TQVXAOTable::TQVXAOTable(std::string table_name, std::string alias, TQVXDatabase* database,
                         std::unique_ptr<TQVXTable> table, bool open_without_row)
    : TQVXAO(std::move(table_name), std::move(alias), std::move(table)), database_(database) {
  if (database_ != nullptr) SetDisableTempFiles(database_->DisableTempFiles());
  MarkBaseTable();
  TQVXPlanNote& note = MutablePlanNote();
  note.Operator = TQVXPlanOperator::kTable;
  note.Label =
      TableAlias().empty() || TableAlias() == TableName() ? TableName() : TableName() + " " + TableAlias();
  TQVXTable& base = *ResultTable();
  // The operators read the table through its cursor's definitions.
  base.SetDefinitionsOnDemand(true);
  base.SetNextOpenWithoutRow(open_without_row);
  try {
    rtl::ScopeExit read_rows_again([&] { base.SetNextOpenWithoutRow(false); });
    base.Open();
  } catch (const std::exception& error) {
    throw EQVXException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
                        {base.TableName(), base.InMemory() ? 1 : 0, std::string(error.what())});
  }
  const TQVXFieldDefs& fields = base.Cursor()->FieldDefs();
  // One link per field, made in one go: a table is opened so for every statement that reads it.
  Links().reserve(Links().size() + static_cast<size_t>(fields.GetCount()));
  // One origin for every field: the table's name and alias, and the fields' names.
  auto origin = std::make_shared<TQVXColumnOrigin>();
  origin->AddQualifier(TableName());
  origin->AddQualifier(TableAlias());
  origin->Names.reserve(static_cast<size_t>(fields.GetCount()));
  for (int32_t i = 0; i < fields.GetCount(); ++i) origin->Names.push_back(fields.GetFieldDef(i)->Name());
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const TQVXFieldDef& def = *fields.GetFieldDef(i);
    TQVXFieldLink& link = AppendLink();
    link.SourceDataSet = &base;
    link.SourceFieldNo = i;
    link.Hidden = true;
    link.Name = def.Name();
    link.FieldType = def.FieldType();
    link.Size = def.Size();
    link.BlobCompressionAlgorithm = def.BlobCompressionAlgorithm();
    link.BlobCompressionMode = def.BlobCompressionLevel();
    link.BlobBlockSize = def.BlobBlockSize();
    link.Origin = origin;
    link.OriginColumn = i;
  }
  SettleNames();
}

void TQVXAOTable::YieldRealName() {
  MarkRealNameYielded();
  // The fields keep their names; only the alias qualifies them now.
  std::shared_ptr<const TQVXColumnOrigin> yielded_from;
  std::shared_ptr<const TQVXColumnOrigin> aliased;
  for (TQVXFieldLink& link : Links()) {
    if (!link.Origin) continue;
    if (link.Origin != yielded_from) {
      yielded_from = link.Origin;
      auto origin = std::make_shared<TQVXColumnOrigin>();
      origin->AddQualifier(TableAlias());
      origin->Names = yielded_from->Names;
      aliased = std::move(origin);
    }
    link.Origin = aliased;
  }
  SettleNames();
}

TQVXAOTable::~TQVXAOTable() {
  // A read by key reads the table through a cursor of its own, which stays with the table for
  // the statements that read it next.
  if (own_read_ != nullptr) TQVXRefillKeyRead::GiveBack(std::move(own_read_));
  if (HasFillKeyRead()) TQVXRefillKeyRead::GiveBack(TakeFillKeyRead());
  // The condition is the cursor's until the table lets it go.
  if (where_condition_ && ResultTable() != nullptr && ResultTable()->Cursor() != nullptr)
    ResultTable()->Cursor()->SetCondition(nullptr);
  if (table_keeper_ != nullptr) {
    if (std::unique_ptr<TQVXTable> table = TakeBaseTable()) table_keeper_->Keep(std::move(table));
  }
}

void TQVXAOTable::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) {
  if (select_list.empty()) {
    TQVXAO::ExpandSelectList(select_list, distinct);
    return;
  }
  for (const TQVXSelectListItem& item : select_list) {
    if (item.TableName.empty() || NamedBy(item.TableName)) continue;
    throw EQVXException(30327,
                        "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                        {rtl::AnsiUpperCase(TableName()), rtl::AnsiUpperCase(TableAlias()),
                         rtl::AnsiUpperCase(item.TableName)});
  }
  for (const TQVXSelectListItem& item : select_list) {
    // "*" keeps every field of the table in view.
    if (item.AllFields) return;
  }
  TQVXAO::ExpandSelectList(select_list, distinct);
  // The table shows the selected fields, in select-list order, under their display names. Its
  // links keep reading by table field, so the fields out of view stay readable to the
  // conditions, the order and the joins.
  const auto shown_name = [](const TQVXFieldLink& link) -> const std::string& {
    return link.DisplayName.empty() ? link.Name : link.DisplayName;
  };
  bool renames = false;
  for (int32_t i = 0; i < VisibleColumns().Count(); ++i) {
    const TQVXFieldLink& link = Link(VisibleColumns()[i]);
    // A computed column is no field of the table.
    if (link.IsExpression || link.SourceDataSet != ResultTable()) return;
    renames = renames || shown_name(link) != link.Name;
  }
  // The table's conditions find a column by the name the table shows first: rows that are copied
  // read through the table's own names unless the select list gives a field another name.
  if (rows_copied_ && !renames) return;
  std::vector<std::string> field_names;
  std::vector<std::string> alias_names;
  for (int32_t i = 0; i < VisibleColumns().Count(); ++i) {
    const TQVXFieldLink& link = Link(VisibleColumns()[i]);
    field_names.push_back(link.Name);
    alias_names.push_back(shown_name(link));
  }
  if (!field_names.empty()) ResultTable()->SetFieldProjection(field_names, alias_names);
}

void TQVXAOTable::ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const {
  TQVXAO::ForEachExpression(take);
  if (where_condition_ && where_condition_->Expression() != nullptr) take(*where_condition_->Expression());
}

void TQVXAOTable::ResetForNewRun() {
  searched_by_open_ = false;
  if (ResultTable() != nullptr && ResultTable()->Cursor() != nullptr)
    ResultTable()->Cursor()->ResetFilterBitmap();
}

bool TQVXAOTable::OwnReadAllowed() const {
  const TQVXTable* table = ResultTable();
  return RowsReadThroughLinks() && table != nullptr && table->Active() && table->Cursor() != nullptr &&
         table->EngineOptions().TableKeyRowsLent;
}

void TQVXAOTable::DecideOwnRead(TQVXTable& table) {
  // The parent may have set the table in another order, or set other restrictions, since the
  // read was made: it is made anew for the table as it stands.
  if (own_read_ != nullptr && !own_read_->StillFits()) {
    TQVXRefillKeyRead::GiveBack(std::move(own_read_));
    own_read_decided_ = false;
  }
  if (own_read_decided_) return;
  own_read_decided_ = true;
  const TQVXTableData* data = table.Cursor()->TableData();
  if (data != nullptr && !data->SharedWithOtherProcesses()) own_read_ = TQVXRefillKeyRead::For(table);
}

bool TQVXAOTable::OwnReadServes() {
  if (!OwnReadAllowed() || searched_by_open_) return false;
  DecideOwnRead(*ResultTable());
  return own_read_ != nullptr;
}

bool TQVXAOTable::FirstByOwnRead() {
  if (!OwnReadAllowed() || std::exchange(searched_by_open_, false)) return false;
  TQVXTable* table = ResultTable();
  DecideOwnRead(*table);
  TQVXPlanNote& note = MutablePlanNote();
  note.RowsLentByKey = note.RowsLentByRange = false;
  if (own_read_ == nullptr || !own_read_->Read()) return false;
  (own_read_->ReadsRange() ? note.RowsLentByRange : note.RowsLentByKey) = true;
  SetRowsLentByOwnRead();
  own_read_->First(LentRow());
  // Stepped past no row, the table shows null fields.
  if (own_read_->Eof()) own_read_->ShowNullRow(LentRow());
  return true;
}

void TQVXAOTable::InternalNext() {
  own_read_->Next(LentRow());
}

bool TQVXAOTable::InternalEof() {
  return own_read_->Eof();
}

int32_t TQVXAOTable::InternalRecordCount() {
  return static_cast<int32_t>(ResultTable()->RecordCount());
}

void TQVXAOTable::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  TQVXTable& table = *ResultTable();
  TQVXLocalCursor& cursor = *table.Cursor();
  if (HasOrder() && table.IndexName().empty() && table.IndexFieldNames().empty()) {
    ApplyOrderToTable(table, Order());
    MutablePlanNote().Sort = TQVXPlanSort::kIndex;
  }
  if (Distinct()) {
    std::vector<TQVXOrderColumn> distinct_order = Order();
    for (const std::string& name : SplitFieldNames(DistinctFieldNames())) {
      bool listed = false;
      for (const TQVXOrderColumn& column : distinct_order)
        listed = listed || rtl::AnsiUpperCase(column.Column) == name;
      if (listed) continue;
      distinct_order.push_back({name, false, false});
    }
    const TQVXIndexOrderLists lists = ToIndexOrderLists(distinct_order);
    cursor.SetDistinct(lists.Fields, lists.Directions, lists.CaseModes);
  }
  ClearOrder();
  if (Condition() != nullptr) {
    where_condition_ =
        std::make_unique<TQVXTableWhereCondition>(cursor, RealNameYielded() ? std::string() : TableName(),
                                                  std::vector<std::string>{TableAlias(), DerivedAlias()},
                                                  QueryItemNames(), TakeCondition(), outer_cursor);
    where_condition_->SetRecordBytesTested(table.EngineOptions().RecordBytesTested,
                                           table.EngineOptions().RecordTextsTested);
    cursor.SetCondition(where_condition_.get());
  }
  TQVXAO::Open(open_result, outer_operator, outer_cursor);
  if (FirstStepByReader()) return;
  // The parent's fill reads the rows of the WHERE's key where that serves: no search here.
  const TQVXTableData* data = cursor.TableData();
  if (FillByKeyAsked() && table.EngineOptions().StatementKeyRead && data != nullptr &&
      !data->SharedWithOtherProcesses()) {
    SetFillKeyRead(TQVXRefillKeyRead::For(table));
    if (HasFillKeyRead()) return;
  }
  if (FirstStepByParent()) return;
  // A parent that reads the rows through the links steps to the first row itself: where the
  // table's key or range is read for it, the table need not be searched now.
  if (RowsReadThroughLinks() && table.EngineOptions().TableKeyRowsLent && data != nullptr &&
      !data->SharedWithOtherProcesses()) {
    own_read_decided_ = true;
    own_read_ = TQVXRefillKeyRead::For(table);
    if (own_read_ != nullptr) return;
  }
  table.First();
  searched_by_open_ = true;
}

}  // namespace qvx

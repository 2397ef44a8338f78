#include "engine/query/ao_group_by.h"

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/result_table_rows.h"
#include "engine/sql/expression.h"
#include "engine/table/cursor.h"
#include "engine/table/record_condition.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

TQVXAOGroupBy::TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAO(std::move(child), nullptr, "", "") {
  no_group_by_ = group_by_fields == nullptr || group_by_fields->Count() == 0;
  is_group_by_ = true;
  rows_in_result_table_ = false;
  TQVXAO& source = *Left();
  for (int32_t i = 0; i < source.LinkCount(); ++i) {
    TQVXFieldLink& link = AddPassThroughLink(source, i);
    link.Hidden = true;
  }
  if (no_group_by_) return;
  for (int32_t i = 0; i < group_by_fields->Count(); ++i) {
    const TQVXSelectListItem& item = group_by_fields->Item(i);
    int32_t found = FindFields(item.FieldName, item.TableName, true, &group_columns_, false, false);
    if (found == 0) {
      for (const TQVXSelectListItem& selected : select_list) {
        if (selected.Alias.empty() ||
            rtl::AnsiUpperCase(selected.Alias) != rtl::AnsiUpperCase(item.FieldName))
          continue;
        const bool aggregate =
            selected.IsExpression && selected.Expression && selected.Expression->IsAggregated();
        if (!aggregate && !selected.FieldName.empty())
          found = FindFields(selected.FieldName, selected.TableName, true, &group_columns_, false, false);
        break;
      }
    }
    if (found == 0)
      throw EQVXException(
          20245, "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
          {item.TableName, item.FieldName, i, found});
    if (!group_field_names_.empty()) group_field_names_ += ';';
    group_field_names_ += Link(group_columns_[group_columns_.Count() - 1]).Name;
  }
  source.SetOrder(group_field_names_, "", "");
}

void TQVXAOGroupBy::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool /*distinct*/) {
  // The plain items are checked before the base operation takes their names over.
  struct PlainItem {
    std::string table_name;
    std::string field_name;
  };
  std::vector<PlainItem> plain_items;
  for (const TQVXSelectListItem& item : select_list) {
    if (!item.IsExpression && !item.AllFields && !item.FieldName.empty())
      plain_items.push_back({item.TableName, item.FieldName});
  }
  TQVXAO::ExpandSelectList(select_list, false);
  if (select_list.empty()) return;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    if (!link.IsExpression || link.Hidden || !link.Expression) continue;
    if (!link.Expression->CheckGroupBy(group_field_names_))
      throw EQVXException(
          20269,
          "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
          "expression is not aggregate, but it uses fields not included into group fields",
          {link.Name, link.DisplayName});
  }
  for (const PlainItem& item : plain_items) {
    TQVXIntegerArray matches(0, 10, 100);
    if (FindFields(item.field_name, item.table_name, false, &matches, true, false) == 0)
      throw EQVXException(10341, "Cannot find field %s in table %s", {item.field_name, item.table_name});
    for (int32_t m = 0; m < matches.Count(); ++m) {
      if (group_columns_.Contains(matches[m])) continue;
      throw EQVXException(
          10342,
          "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = "
          "%d, Found field name = '%s'",
          {item.table_name, item.field_name, matches[m], Link(matches[m]).Name});
    }
  }
}

void TQVXAOGroupBy::ResetAggregates() {
  if (condition_) condition_->ResetAggregate();
  for (const TQVXFieldLink& link : Links())
    if (link.IsAggregate && link.Expression) link.Expression->ResetAggregate();
}

void TQVXAOGroupBy::AccumulateRow() {
  if (condition_) condition_->Accumulate();
  for (const TQVXFieldLink& link : Links())
    if (link.IsAggregate && link.Expression) link.Expression->Accumulate();
}

bool TQVXAOGroupBy::CountsRowsOnly() const {
  // A HAVING condition reads the rows itself (its aggregates need not be COUNT(*)): no shortcut.
  if (condition_) return false;
  bool any = false;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    if (!link.IsAggregate || !link.Expression) continue;
    if (!link.Expression->IsCountAll()) return false;
    any = true;
  }
  return any;
}

TQVXAOGroupBy::~TQVXAOGroupBy() {
  CloseLookAhead();
}

void TQVXAOGroupBy::ChildrenOpened() {
  if (!no_group_by_) OpenLookAhead();
}

void TQVXAOGroupBy::OpenLookAhead() {
  TQVXAO& child = *Left();
  TQVXTable& source = *child.ResultTable();
  look_ahead_field_nos_.clear();
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    const TQVXFieldLink& link = Link(group_columns_[i]);
    const TQVXFieldLink& stored = child.Link(link.SourceFieldNo);
    if (stored.IsExpression || stored.SourceDataSet != &source)
      throw EQVXException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                          {link.Name, link.Name, std::string("the column is not stored")});
    look_ahead_field_nos_.push_back(stored.SourceFieldNo);
  }
  look_ahead_ = std::make_unique<TQVXTable>();
  TQVXTable& look_ahead = *look_ahead_;
  look_ahead.SetDatabaseName(source.DatabaseName());
  look_ahead.SetSessionName(source.SessionName());
  look_ahead.SetTableName(source.TableName());
  look_ahead.SetInMemory(source.InMemory());
  look_ahead.SetTemporary(source.Temporary());
  look_ahead.SetReadOnly(true);
  try {
    look_ahead.Open();
  } catch (const std::exception&) {
    look_ahead_.reset();
    throw EQVXException(10304, "Cannot open table %s, InMemory = %d",
                        {source.TableName(), static_cast<int32_t>(source.InMemory())});
  }
  if (source.IsDistinct()) {
    look_ahead.CopyDistinctFrom(source);
  } else {
    look_ahead.SetIndexName(source.IndexName());
  }
  child_condition_ = nullptr;
  if (child.IsBaseTable() && source.Cursor() != nullptr)
    child_condition_ = source.Cursor()->Restrictions().ConditionExpression;
  if (child_condition_ != nullptr) {
    look_ahead.Cursor()->SetCondition(child_condition_);
    bound_table_ = &look_ahead;
  }
}

void TQVXAOGroupBy::CloseLookAhead() {
  if (!look_ahead_) return;
  try {
    if (look_ahead_->Cursor() != nullptr) look_ahead_->Cursor()->SetCondition(nullptr);
    look_ahead_->Close();
  } catch (...) {
  }
  look_ahead_.reset();
  // The child's table keeps the condition bound to its own cursor.
  if (child_condition_ != nullptr && Left() != nullptr) BindChildCondition(*Left()->ResultTable());
  child_condition_ = nullptr;
  bound_table_ = nullptr;
}

void TQVXAOGroupBy::FreeChildren() {
  // The look-ahead reads the child's table: it goes before the child does.
  CloseLookAhead();
  TQVXAO::FreeChildren();
}

void TQVXAOGroupBy::BindChildCondition(TQVXTable& table) {
  if (child_condition_ == nullptr || bound_table_ == &table || table.Cursor() == nullptr) return;
  child_condition_->Bind(*table.Cursor());
  bound_table_ = &table;
}

void TQVXAOGroupBy::MoveChild(bool first) {
  TQVXAO& child = *Left();
  BindChildCondition(*child.ResultTable());
  if (first) {
    child.First();
  } else {
    child.Next();
  }
}

void TQVXAOGroupBy::MoveLookAhead(bool first) {
  BindChildCondition(*look_ahead_);
  if (first) {
    look_ahead_->First();
  } else {
    look_ahead_->Next();
  }
}

bool TQVXAOGroupBy::SameGroup() {
  TQVXAO& child = *Left();
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    const TQVXFieldLink& link = Link(group_columns_[i]);
    child.GetFieldValue(child_value_, link.SourceFieldNo, true);
    ReadTableField(*look_ahead_, look_ahead_value_, look_ahead_field_nos_[static_cast<size_t>(i)]);
    TQVXCompareResult result = crEqual;
    try {
      result = child_value_.Compare(look_ahead_value_, false, false, false);
    } catch (const std::exception& error) {
      throw EQVXException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                          {link.Name, link.Name, std::string(error.what())});
    }
    if (result != crEqual) return false;
  }
  return true;
}

void TQVXAOGroupBy::CollectGroup() {
  TQVXAO& child = *Left();
  for (;;) {
    AccumulateRow();
    // The look-ahead past the end, or on another group: the child stands on the group's last row.
    if (look_ahead_->Eof() || !SameGroup()) return;
    MoveChild(false);
    MoveLookAhead(false);
    if (child.Eof()) return;
  }
}

void TQVXAOGroupBy::InternalFirst() {
  at_end_ = false;
  if (no_group_by_) {
    Left()->First();
  } else {
    MoveChild(true);
    MoveLookAhead(true);
    at_end_ = look_ahead_->Eof();
  }
  first_step_ = true;
  InternalNext();
}

void TQVXAOGroupBy::InternalNext() {
  TQVXAO& child = *Left();
  if (no_group_by_) {
    if (!first_step_) {
      at_end_ = true;
      return;
    }
    first_step_ = false;
    if (CountsRowsOnly()) {
      for (const TQVXFieldLink& link : Links())
        if (link.IsAggregate && link.Expression) link.Expression->SetRowCount(child.RecordCount());
      return;
    }
    ResetAggregates();
    for (child.First(); !child.Eof(); child.Next()) AccumulateRow();
    child.First();
    return;
  }
  if (first_step_) {
    first_step_ = false;
    ResetAggregates();
    if (at_end_) return;
    MoveLookAhead(false);
    if (look_ahead_->Eof()) {
      AccumulateRow();
      return;
    }
    CollectGroup();
    return;
  }
  MoveChild(false);
  MoveLookAhead(false);
  ResetAggregates();
  if (child.Eof()) {
    at_end_ = true;
    return;
  }
  CollectGroup();
}

}  // namespace qvx

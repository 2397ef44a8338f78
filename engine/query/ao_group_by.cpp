#include "engine/query/ao_group_by.h"

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/sql/expression.h"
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

bool TQVXAOGroupBy::SameGroup() {
  TQVXAO& child = *Left();
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    const TQVXFieldLink& link = Link(group_columns_[i]);
    child.GetFieldValue(probe_, link.SourceFieldNo, true);
    TQVXCompareResult result = crEqual;
    try {
      result = probe_.Compare(*group_key_[static_cast<size_t>(i)], false, false, false);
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
  while (group_key_.size() < static_cast<size_t>(group_columns_.Count()))
    group_key_.push_back(std::make_unique<TQVXVariant>());
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    child.GetFieldValue(probe_, Link(group_columns_[i]).SourceFieldNo, true);
    group_key_[static_cast<size_t>(i)]->Assign(probe_, true);
  }
  for (;;) {
    AccumulateRow();
    child.Next();
    // At the end the child stays on the group's last row.
    if (child.Eof()) return;
    if (!SameGroup()) {
      child.ResultTable()->Prior();
      return;
    }
  }
}

void TQVXAOGroupBy::InternalFirst() {
  at_end_ = false;
  Left()->First();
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
  } else {
    child.Next();
  }
  ResetAggregates();
  if (child.Eof()) {
    at_end_ = true;
    return;
  }
  CollectGroup();
}

}  // namespace qvx

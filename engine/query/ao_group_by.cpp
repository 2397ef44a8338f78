/*
 * Groups the child's rows for GROUP BY, or folds every row into one aggregate row when no group
 * fields are given. The constructor resolves the group fields to links, falling back to a
 * select-list alias, and has the child sort by them. This lets InternalFirst and InternalNext walk
 * each group's adjacent rows once through CollectGroup, feeding the HAVING condition and the
 * aggregate links. Each group is exposed as a row through last_row_. ExpandSelectList then rejects
 * select items that are neither aggregated nor among the group columns. group_key_ and row_key_
 * swap buffers, so the key read when one group ends becomes the next group's key.
 */
#include "engine/query/ao_group_by.h"

#include <utility>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/sql/expression.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

TQVXAOGroupBy::TQVXAOGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields* group_by_fields,
                             const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAO(std::move(child), nullptr, "", "") {
  // A null list and a list of zero fields both take the single-group path, here and in
  // InternalNext.
  no_group_by_ = group_by_fields == nullptr || group_by_fields->Count() == 0;
  MarkGroupBy();
  MarkRowsMadeFromChildren();
  TQVXAO& source = *Left();
  // Every child link is passed through, hidden, so FindFields below can resolve group fields
  // against them, and each link's SourceFieldNo points back into the child.
  for (int32_t i = 0; i < source.LinkCount(); ++i) {
    TQVXFieldLink& link = AddPassThroughLink(source, i);
    link.Hidden = true;
  }
  if (no_group_by_) return;
  for (int32_t i = 0; i < group_by_fields->Count(); ++i) {
    const TQVXSelectListItem& item = group_by_fields->Item(i);
    // Matches are appended to group_columns_; zero means the name matches no child column, as when
    // GROUP BY names a select-list alias.
    int32_t found = FindFields(item.FieldName, item.TableName, true, &group_columns_, false, false);
    if (found == 0) {
      // Only the first select item whose alias equals the field name (both upper-cased) is tried.
      // An aggregate alias, or an item without a field name, leaves found at zero and so ends in
      // error 20245.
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
    // The name of the group column appended last is joined with ';', so GROUP BY EngineID, Port
    // gives "EngineID;Port", the form passed to SetOrder and CheckGroupBy.
    group_field_names_ += Link(group_columns_[group_columns_.Count() - 1]).Name;
  }
  // Sorting the child by the group columns is what makes a group's rows adjacent; CollectGroup
  // ends a group at the first differing row and would split groups without it.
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
    // Hidden links, such as the constructor's pass-throughs, are skipped; each other expression
    // must be aggregate or use only fields in group_field_names_.
    if (!link.Expression->CheckGroupBy(group_field_names_))
      throw EQVXException(
          20269,
          "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
          "expression is not aggregate, but it uses fields not included into group fields",
          {link.Name, link.DisplayName});
  }
  // Without GROUP BY, group_columns_ is empty, so any plain column beside aggregates fails with
  // 10342. With GROUP BY, every link the name matches must be a group column.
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
  // The HAVING condition holds its own aggregates, so it is reset and fed alongside the aggregate
  // links, once per group.
  if (Condition() != nullptr) Condition()->ResetAggregate();
  for (const TQVXFieldLink& link : Links())
    if (link.IsAggregate && link.Expression) link.Expression->ResetAggregate();
}

void TQVXAOGroupBy::AccumulateRow() {
  if (Condition() != nullptr) Condition()->Accumulate();
  for (const TQVXFieldLink& link : Links())
    if (link.IsAggregate && link.Expression) link.Expression->Accumulate();
}

bool TQVXAOGroupBy::CountsRowsOnly() const {
  // A HAVING condition reads the rows itself (its aggregates need not be COUNT(*)): no shortcut.
  if (Condition() != nullptr) return false;
  // Stays false when there is no aggregate link at all, so such a query still reads its rows.
  bool any = false;
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = Link(i);
    if (!link.IsAggregate || !link.Expression) continue;
    if (!link.Expression->IsCountAll()) return false;
    any = true;
  }
  return any;
}

TQVXAOGroupBy::~TQVXAOGroupBy() = default;

void TQVXAOGroupBy::ReadGroupKey(std::vector<std::unique_ptr<TQVXVariant>>& key) {
  TQVXAO& child = *Left();
  // The key grows to the group column count on first use; its slots are then reused for every
  // later row.
  while (key.size() < static_cast<size_t>(group_columns_.Count()))
    key.push_back(std::make_unique<TQVXVariant>());
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    child.GetFieldValue(read_value_, Link(group_columns_[i]).SourceFieldNo, true);
    // The child's row bytes go when it moves on: the key keeps a copy.
    key[static_cast<size_t>(i)]->Assign(read_value_, true);
  }
}

bool TQVXAOGroupBy::SameGroup() {
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    TQVXCompareResult result = crEqual;
    try {
      result =
          group_key_[static_cast<size_t>(i)]->Compare(*row_key_[static_cast<size_t>(i)], false, false, false);
    } catch (const std::exception& error) {
      const TQVXFieldLink& link = Link(group_columns_[i]);
      throw EQVXException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                          {link.Name, link.Name, std::string(error.what())});
    }
    if (result != crEqual) return false;
  }
  return true;
}

void TQVXAOGroupBy::KeepRow() {
  TQVXAO& child = *Left();
  // Only the links chosen in InternalFirst are copied; when CollectGroup stops, last_row_ holds
  // the group's last row.
  for (const int32_t field_no : kept_links_) {
    child.GetFieldValue(read_value_, Link(field_no).SourceFieldNo, true);
    last_row_[static_cast<size_t>(field_no)]->Assign(read_value_, true);
  }
}

void TQVXAOGroupBy::CollectGroup() {
  TQVXAO& child = *Left();
  // row_key_ holds the key of the row the child stands on, read by InternalFirst or by the
  // previous group's last ReadGroupKey. After the swap it is this group's key, and the old buffers
  // are refilled by ReadGroupKey.
  std::swap(group_key_, row_key_);
  for (;;) {
    AccumulateRow();
    KeepRow();
    child.Next();
    if (child.Eof()) return;
    ReadGroupKey(row_key_);
    // The child now stands on the next group's first row, with its key already in row_key_, which
    // is where the next InternalNext starts.
    if (!SameGroup()) return;
  }
}

void TQVXAOGroupBy::InternalFirst() {
  at_end_ = false;
  SetKeptRow(nullptr);
  Left()->First();
  if (!no_group_by_) {
    // The stored columns that pass a child column through are read from the group's last row.
    kept_links_.clear();
    last_row_.clear();
    // last_row_ gets one slot per link, left empty for links not kept, so it can be indexed by
    // link number.
    for (int32_t i = 0; i < LinkCount(); ++i) {
      const TQVXFieldLink& link = Link(i);
      last_row_.emplace_back();
      // Hidden and expression links, and links not read from this child, are not stored.
      if (link.Hidden || link.IsExpression || link.SourceDataSet != nullptr || link.Child != Left()) continue;
      last_row_.back() = std::make_unique<TQVXVariant>();
      kept_links_.push_back(i);
    }
    // With an empty child, row_key_ stays unread; InternalNext sees Eof and ends without a group.
    if (!Left()->Eof()) ReadGroupKey(row_key_);
  }
  first_step_ = true;
  InternalNext();
}

void TQVXAOGroupBy::InternalNext() {
  TQVXAO& child = *Left();
  if (no_group_by_) {
    // Without GROUP BY exactly one row is produced, even over an empty child; the second call ends
    // the result.
    if (!first_step_) {
      at_end_ = true;
      return;
    }
    first_step_ = false;
    // When every aggregate is COUNT(*), the child's RecordCount is handed over and no row is read.
    if (CountsRowsOnly()) {
      for (const TQVXFieldLink& link : Links())
        if (link.IsAggregate && link.Expression) link.Expression->SetRowCount(child.RecordCount());
      return;
    }
    ResetAggregates();
    // Each child row is accumulated once, then the child is set back on its first row.
    for (child.First(); !child.Eof(); child.Next()) AccumulateRow();
    child.First();
    return;
  }
  // The child stands on the first row of the next group (row_key_ holds its group columns).
  first_step_ = false;
  // The previous group's row is withdrawn before its aggregates are reset.
  SetKeptRow(nullptr);
  ResetAggregates();
  if (child.Eof()) {
    at_end_ = true;
    return;
  }
  CollectGroup();
  // The output row's stored pass-through columns now come from last_row_, filled by KeepRow.
  SetKeptRow(&last_row_);
}

}  // namespace qvx

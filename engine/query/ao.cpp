#include "engine/query/ao.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/query/column_names.h"
#include "engine/query/result_row_sorter.h"
#include "engine/query/result_table_rows.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/index_def.h"
#include "engine/sql/expr_node.h"
#include "engine/sql/expression.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

// The links a search by name found, in the order found: a name mostly finds a link or two, kept
// in place, as the tree is built again at every run of a statement.
class TMatchedLinks {
 public:
  void Add(int32_t field_no) {
    if (count_ < kInPlace) {
      in_place_[count_] = field_no;
    } else {
      beyond_.push_back(field_no);
    }
    ++count_;
  }
  bool Contains(int32_t field_no) const {
    const auto kept = in_place_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kInPlace));
    return std::find(in_place_.begin(), kept, field_no) != kept ||
           std::find(beyond_.begin(), beyond_.end(), field_no) != beyond_.end();
  }
  int32_t Count() const { return static_cast<int32_t>(count_); }

 private:
  static constexpr size_t kInPlace = 8;
  std::array<int32_t, kInPlace> in_place_{};
  std::vector<int32_t> beyond_;
  size_t count_ = 0;
};

bool SameName(std::string_view a, std::string_view b) {
  return SameIdentifier(a, b);
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An index keeps only the first bytes of a text column unless told otherwise, and orders its
// entries by that cut part first: with case or punctuation significant that is not the order of
// the whole texts, and texts the collator calls equal may differ in their cut parts (an accent
// that straddles the cut). The indexes a result is sorted by or kept distinct by key texts
// whole as far as an index can.
std::string WholeTextLengths(size_t column_count) {
  std::string lengths;
  for (size_t i = 0; i < column_count; ++i) {
    if (i > 0) lengths += ';';
    lengths += std::to_string(TQVXIndexColumn::kWholeTextKeyLength);
  }
  return lengths;
}

}  // namespace

TQVXAO::TQVXAO(std::string table_name, std::string table_alias, std::unique_ptr<TQVXTable> result_table)
    : result_table_(std::move(result_table)),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {}

TQVXAO::TQVXAO(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, std::string table_name,
               std::string table_alias)
    : left_(std::move(left)),
      right_(std::move(right)),
      result_table_(std::make_unique<TQVXTable>()),
      table_name_(std::move(table_name)),
      table_alias_(std::move(table_alias)) {
  TQVXAO* session_source = right_ ? right_.get() : left_.get();
  if (session_source != nullptr && session_source->result_table_)
    result_table_->SetSessionName(session_source->result_table_->SessionName());
  disable_temp_files_ = (left_ && left_->disable_temp_files_) || (right_ && right_->disable_temp_files_);
}

TQVXAO::~TQVXAO() {
  try {
    if (holds_read_lock_ && result_table_ && result_table_->Active() && result_table_->Cursor() != nullptr)
      result_table_->Cursor()->UnlockTable(ltRead, true);
  } catch (...) {
  }
  links_.clear();
  if (owns_temporary_table_ && result_table_) {
    // A temporary result table goes with its operator, or to the query that runs it again.
    if (result_keeper_ != nullptr) {
      result_keeper_->Keep(std::move(result_table_), std::move(result_layout_));
    } else {
      DropTemporaryResultTable(*result_table_);
    }
  }
}

// ---- the row stream ----

void TQVXAO::First() {
  if (rows_in_result_table_) {
    result_table_->First();
  } else {
    InternalFirst();
  }
}

void TQVXAO::Next() {
  if (rows_in_result_table_) {
    // The operators read their tables row by row and no control shows them.
    result_table_->NextRow();
  } else {
    InternalNext();
  }
}

bool TQVXAO::Eof() {
  return rows_in_result_table_ ? result_table_->Eof() : InternalEof();
}

int32_t TQVXAO::RecordCount() {
  return rows_in_result_table_ ? static_cast<int32_t>(result_table_->RecordCount()) : InternalRecordCount();
}

int32_t TQVXAO::InternalRecordCount() {
  return rows_in_result_table_ ? static_cast<int32_t>(result_table_->RecordCount()) : 0;
}

// ---- links ----

TQVXFieldLink& TQVXAO::AppendLink() {
  return links_.emplace_back();
}

TQVXFieldLink& TQVXAO::AddPassThroughLink(TQVXAO& child, int32_t child_field_no) {
  const TQVXFieldLink& source = child.Link(child_field_no);
  TQVXFieldLink& link = AppendLink();
  link.Child = &child;
  link.SourceFieldNo = child_field_no;
  link.Hidden = source.Hidden;
  link.Name = source.Name;
  link.FieldType = source.FieldType;
  link.Size = source.Size;
  link.ReservedAttribute = source.ReservedAttribute;
  link.BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  link.BlobCompressionMode = source.BlobCompressionMode;
  link.BlobBlockSize = source.BlobBlockSize;
  if (child.is_derived_table_) {
    // Seen from above, a derived table's columns are qualified by its alias and named as its
    // select list shows them.
    link.OriginQualifiers = std::make_shared<const std::vector<std::string>>(
        1, child.derived_alias_.empty() ? child.table_alias_ : child.derived_alias_);
    link.OriginName = source.DisplayName.empty() ? source.Name : source.DisplayName;
  } else {
    link.OriginQualifiers = source.OriginQualifiers;
    link.OriginName = source.OriginName;
  }
  return link;
}

void TQVXAO::SetTableAlias(std::string alias) {
  if (is_base_table_ && !table_alias_.empty()) {
    derived_alias_ = std::move(alias);
  } else {
    table_alias_ = std::move(alias);
  }
}

bool TQVXAO::NamedBy(std::string_view qualifier) const {
  return SameName(qualifier, table_name_) || SameName(qualifier, table_alias_) ||
         (!derived_alias_.empty() && SameName(qualifier, derived_alias_));
}

void TQVXAO::AddChildLink(int32_t child_field_no, bool skip_hidden) {
  TQVXAO& child = *left_;
  const TQVXFieldLink& source = child.Link(child_field_no);
  if (child.select_list_expanded_ && source.Hidden && skip_hidden) return;
  TQVXFieldLink& link = AddPassThroughLink(child, child_field_no);
  if (child.select_list_expanded_ && !source.DisplayName.empty()) link.Name = source.DisplayName;
}

void TQVXAO::AddVisibleChildLinks() {
  TQVXAO& child = *left_;
  // Room for every link at once: a link holds names and lists that each growth would move.
  const bool shown_only = child.select_list_expanded_ && child.visible_columns_.Count() > 0;
  links_.reserve(links_.size() +
                 static_cast<size_t>(shown_only ? child.visible_columns_.Count() : child.LinkCount()));
  if (shown_only) {
    for (int32_t i = 0; i < child.visible_columns_.Count(); ++i)
      AddChildLink(child.visible_columns_[i], true);
  } else {
    for (int32_t i = 0; i < child.LinkCount(); ++i) AddChildLink(i, true);
  }
}

bool TQVXAO::LeftOrderServedByIndex() const {
  TQVXAO& child = *left_;
  TQVXLocalCursor* cursor = child.result_table_->Cursor();
  if (cursor == nullptr) return false;
  // Most tables have no index that starts where the order does: that is told without the lists.
  if (!child.order_.empty() && !cursor->HasIndexLeadingWith(child.order_.front().Column)) return false;
  TQVXIndexOrderLists lists = ToIndexOrderLists(child.order_);
  return cursor->HasIndexOnFields(std::move(lists.Fields), lists.Directions, lists.CaseModes);
}

void TQVXAO::TakeOverOrderOfLeft() {
  TQVXAO& child = *left_;
  order_ = std::move(child.order_);
  child.ClearOrder();
  // The child's ORDER BY names its own columns: each becomes the link of this operator that
  // passes that column through, added hidden when the select list does not show it. Names alone
  // would not do: the select list may show another column under the name (k AS v ... ORDER BY v
  // sorts by k, while a column x AS k would take its name).
  for (TQVXOrderColumn& column : order_) {
    std::string& name = column.Column;
    const int32_t child_field = child.OrderLink(name);
    if (child_field < 0) continue;
    int32_t own = -1;
    for (int32_t i = 0; i < LinkCount() && own < 0; ++i) {
      const TQVXFieldLink& link = Link(i);
      if (link.Child == &child && !link.IsExpression && link.SourceFieldNo == child_field) own = i;
    }
    if (own < 0) {
      AddChildLink(child_field, false);
      own = LinkCount() - 1;
      links_.back().Name = UniqueLinkName(links_.back().Name, own);
    }
    name = rtl::AnsiUpperCase(Link(own).Name);
  }
}

int32_t TQVXAO::OrderLink(std::string_view name) const {
  // ORDER BY lists name links; a display name serves when no link has the name.
  for (int32_t i = 0; i < LinkCount(); ++i)
    if (SameName(Link(i).Name, name)) return i;
  int32_t field_no = -1;
  return FindFieldByName(name, field_no) ? field_no : -1;
}

void TQVXAO::AddCondition(std::unique_ptr<TQVXExpression> condition) {
  if (!condition) return;
  if (!condition_) {
    condition_ = std::move(condition);
    return;
  }
  condition_->AddExpression(*condition);
}

void TQVXAO::SetResultTable(bool in_memory, bool immediate, std::string table_name,
                            std::string database_name) {
  result_in_memory_ = in_memory;
  result_immediate_ = immediate;
  result_table_name_ = std::move(table_name);
  result_database_name_ = std::move(database_name);
}

// ---- column names ----

std::string TQVXAO::GetColumnName(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10306, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).Name;
}

std::string TQVXAO::GetSourceFieldName(int32_t field_no, bool direct) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10306, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  const TQVXFieldLink& link = Link(field_no);
  if (link.SourceDataSet == nullptr) {
    if (direct || link.Child == nullptr || link.Child == this || link.IsExpression) return link.Name;
    return link.Child->GetSourceFieldName(link.SourceFieldNo, false);
  }
  if (link.SourceDataSet == result_table_.get() && !is_base_table_) return link.Name;
  const TQVXLocalCursor* cursor = link.SourceDataSet->Cursor();
  if (cursor == nullptr || link.SourceFieldNo >= cursor->FieldDefs().GetCount()) return link.Name;
  return cursor->FieldDefs().GetFieldDef(link.SourceFieldNo)->Name();
}

void TQVXAO::MakeFieldNamesUnique() {
  std::vector<std::string> names;
  names.reserve(links_.size());
  for (int32_t i = 0; i < LinkCount(); ++i) {
    std::string name = GetSourceFieldName(i, false);
    if (name.empty()) name = MakeExpressionName();
    names.push_back(std::move(name));
  }
  MakeNamesUnique(names);
  for (size_t i = 0; i < links_.size(); ++i) links_[i].Name = std::move(names[i]);
}

std::string TQVXAO::GetSelectDisplayName(int32_t position) const {
  if (position < 0 || position >= visible_columns_.Count())
    throw EQVXException(20243, "Invalid field number in ORDER BY clause: %d", {position + 1});
  return Link(visible_columns_[position]).DisplayName;
}

int32_t TQVXAO::GetSelectFieldNo(int32_t position) const {
  return visible_columns_.Count() == 0 ? position : visible_columns_[position];
}

std::string TQVXAO::UniqueLinkName(const std::string& name, int32_t field_no) const {
  std::string attempt = name;
  for (int suffix = 1;; ++suffix) {
    bool taken = false;
    for (int32_t i = 0; i < LinkCount() && !taken; ++i)
      taken = i != field_no && SameName(Link(i).Name, attempt);
    if (!taken) return attempt;
    if (suffix == 1) attempt += '_';
    attempt += std::to_string(suffix);
  }
}

int32_t TQVXAO::FindSelectColumn(std::string_view name) const {
  int32_t found = -1;
  for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
    if (!SameName(Link(visible_columns_[i]).DisplayName, name)) continue;
    if (found >= 0) return -1;
    found = visible_columns_[i];
  }
  return found;
}

bool TQVXAO::FindFieldByName(std::string_view name, int32_t& field_no) const {
  for (int32_t i = 0; i < LinkCount(); ++i) {
    if (SameName(Link(i).Name, name) || SameName(Link(i).DisplayName, name)) {
      field_no = i;
      return true;
    }
  }
  return false;
}

// ---- finding columns ----

int32_t TQVXAO::FindFields(std::string_view field_name, std::string_view table_name, bool unhide,
                           TQVXIntegerArray* result, bool no_unhide, bool only_visible) {
  bool table_matches_own = table_name.empty() || NamedBy(table_name);
  if (table_matches_own && is_base_table_ && !table_name.empty() && !table_alias_.empty() &&
      !SameName(table_name, table_alias_) && !SameName(table_name, derived_alias_) &&
      EnclosingRowHas(table_name, field_name))
    table_matches_own = false;
  if (is_base_table_ && !table_matches_own) return 0;
  TMatchedLinks matched;
  auto take = [&](int32_t field_no, bool may_unhide) {
    matched.Add(field_no);
    if (result != nullptr) result->Append(field_no);
    if (unhide && !no_unhide && may_unhide) links_[static_cast<size_t>(field_no)].Hidden = false;
  };
  const bool all_fields = field_name == "*";
  // A derived table's "*" is its select list, also when its tree is a single table.
  if (all_fields && is_base_table_ && !is_derived_table_) {
    for (int32_t i = 0; i < LinkCount(); ++i) take(i, true);
    return LinkCount();
  }
  if (all_fields && is_derived_table_ && table_matches_own) {
    // Seen from the enclosing query, a derived table is its select list: the computed columns
    // belong to it, the columns of its tables that the list does not name do not.
    for (int32_t field_no : DerivedTableColumns()) {
      if (only_visible && links_[static_cast<size_t>(field_no)].Hidden) continue;
      take(field_no, !is_group_by_);
    }
    return matched.Count();
  }
  if (all_fields && table_matches_own && !table_name.empty()) {
    for (int32_t i = 0; i < LinkCount(); ++i)
      if (links_[static_cast<size_t>(i)].IsExpression) take(i, !is_group_by_);
  }
  auto passes_through = [&](const TQVXFieldLink& link, const TQVXAO* child, int32_t child_field_no) {
    return link.Child == child && !link.IsExpression && link.SourceFieldNo == child_field_no &&
           !(only_visible && link.Hidden);
  };
  for (TQVXAO* child : {left_.get(), right_.get()}) {
    if (child == nullptr) continue;
    TQVXIntegerArray child_matches(0, 10, 100);
    if (child->FindFields(field_name, table_name, unhide, &child_matches, no_unhide, only_visible) == 0)
      continue;
    if (all_fields) {
      // "*" keeps the child's order of its columns (a derived table's select-list order).
      for (int32_t m = 0; m < child_matches.Count(); ++m) {
        for (int32_t i = 0; i < LinkCount(); ++i) {
          if (!passes_through(links_[static_cast<size_t>(i)], child, child_matches[m])) continue;
          if (!matched.Contains(i)) take(i, !is_group_by_);
        }
      }
      continue;
    }
    for (int32_t i = 0; i < LinkCount(); ++i) {
      const TQVXFieldLink& link = links_[static_cast<size_t>(i)];
      if (link.Child != child || link.IsExpression || !child_matches.Contains(link.SourceFieldNo)) continue;
      if (only_visible && link.Hidden) continue;
      take(i, true);
    }
  }
  if (!all_fields && !is_base_table_ && !is_derived_table_ && !left_ && !right_) {
    FindByOrigin(field_name, table_name, only_visible, [&](int32_t field_no) {
      if (!matched.Contains(field_no)) take(field_no, true);
    });
  }
  if (!all_fields && (table_name.empty() || NamedBy(table_name))) {
    // A link of that name first: a name that the select list gives another column (a AS k, k)
    // does not hide the column itself.
    for (const bool by_display_name : {false, true}) {
      int32_t found = -1;
      for (int32_t i = 0; i < LinkCount() && found < 0; ++i) {
        const TQVXFieldLink& link = links_[static_cast<size_t>(i)];
        if (!SameName(by_display_name ? link.DisplayName : link.Name, field_name)) continue;
        if (only_visible && link.Hidden) continue;
        found = i;
      }
      if (found < 0) continue;
      if (!matched.Contains(found)) take(found, true);
      break;
    }
  }
  return matched.Count();
}

void TQVXAO::FindByOrigin(std::string_view field_name, std::string_view table_name, bool only_visible,
                          const std::function<void(int32_t)>& take) const {
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = links_[static_cast<size_t>(i)];
    // A column that was not stored cannot be read any more.
    if (link.Child == nullptr && link.SourceDataSet == nullptr && !link.IsExpression) continue;
    if (only_visible && link.Hidden) continue;
    if (link.OriginName.empty() || !SameName(link.OriginName, field_name)) continue;
    bool qualified = table_name.empty();
    if (link.OriginQualifiers != nullptr) {
      for (const std::string& qualifier : *link.OriginQualifiers)
        qualified = qualified || (!qualifier.empty() && SameName(qualifier, table_name));
    }
    if (qualified) take(i);
  }
}

std::vector<int32_t> TQVXAO::DerivedTableColumns() const {
  std::vector<int32_t> columns;
  if (select_list_expanded_ && visible_columns_.Count() > 0) {
    for (int32_t i = 0; i < visible_columns_.Count(); ++i) columns.push_back(visible_columns_[i]);
    return columns;
  }
  // A table whose select list is "*" shows every field.
  for (int32_t i = 0; i < LinkCount(); ++i)
    if (is_base_table_ || !links_[static_cast<size_t>(i)].Hidden) columns.push_back(i);
  return columns;
}

bool TQVXAO::EnclosingRowHas(std::string_view table_name, std::string_view field_name) {
  TQVXColumnInfo info;
  if (enclosing_cursor_ != nullptr && enclosing_cursor_->FindColumn(table_name, field_name, false, info))
    return true;
  return enclosing_operator_ != nullptr &&
         enclosing_operator_->FindFields(field_name, table_name, false, nullptr, true, false) > 0;
}

bool TQVXAO::FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                        TQVXColumnInfo& info) {
  TQVXIntegerArray matches(0, 10, 100);
  // A column an expression reads is kept through materialisation: it is unhidden.
  if (FindFields(field_name, table_name, true, &matches, false, visible_only) != 1) return false;
  const int32_t field_no = matches[0];
  const TQVXFieldLink& link = Link(field_no);
  info.FieldNo = field_no;
  info.OutputName = link.Name;
  info.FieldType = link.FieldType;
  info.DataSize = link.Size;
  info.ValueOffset = 0;
  info.ReservedAttribute = link.ReservedAttribute;
  return true;
}

std::string TQVXAO::ReadBlob(int32_t field_no, const uint8_t* /*record_buffer*/) {
  TQVXVariant value;
  GetFieldValue(value, field_no, true);
  return value.IsNull() ? std::string() : value.GetAsString();
}

// ---- expanding the select list ----

void TQVXAO::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) {
  if (select_list.empty()) {
    FindFields("*", "", true, &visible_columns_, false, false);
  } else {
    for (TQVXSelectListItem& item : select_list) {
      const bool aggregate = item.IsExpression && item.Expression && item.Expression->IsAggregated();
      if (item.IsExpression && item.Expression && (!aggregate || is_group_by_)) {
        TQVXFieldLink& link = AppendLink();
        const int32_t field_no = LinkCount() - 1;
        link.Expression = std::move(item.Expression);
        link.Expression->Bind(this, outer_cursor_);
        // The link's name is the operator's own and unique in it; the user sees the alias.
        link.Name = UniqueLinkName(item.Alias.empty() ? MakeExpressionName() : item.Alias, field_no);
        link.DisplayName = item.AliasGenerated ? item.FieldName : item.Alias.empty() ? link.Name : item.Alias;
        link.FieldType = link.Expression->GetDataType();
        link.Size = link.Expression->GetDataSize();
        link.ReservedAttribute = link.Expression->GetReservedAttribute();
        link.Child = this;
        link.IsExpression = true;
        link.IsAggregate = aggregate;
        has_computed_columns_ = true;
        visible_columns_.Append(field_no);
        if (!is_group_by_ && !aggregate) {
          item.IsExpression = false;
          item.FieldName = link.Name;
          item.TableName.clear();
        }
        continue;
      }
      const std::string name = item.AllFields ? std::string("*") : item.FieldName;
      if (name.empty()) continue;
      const int32_t before = visible_columns_.Count();
      const int32_t found = FindFields(name, item.TableName, true, &visible_columns_, false, false);
      if (found == 0) throw EQVXException(10305, "Cannot find field %s", {name});
      if (name != "*") {
        while (visible_columns_.Count() > before + 1) visible_columns_.Delete(visible_columns_.Count() - 1);
        TQVXFieldLink& kept = links_[static_cast<size_t>(visible_columns_[before])];
        kept.DisplayName = item.Alias.empty() ? item.FieldName : item.Alias;
      }
    }
  }
  FinishSelectList(distinct);
}

bool TQVXAO::ShowSelectListOfLeft(const std::vector<TQVXSelectListItem>& select_list, bool distinct) {
  // Only a projection straight over a base table whose select list of plain columns is expanded
  // already, each link of this operator passing its column through in that order.
  const TQVXAO* child = left_.get();
  if (child == nullptr || right_ || !child->is_base_table_ || !child->select_list_expanded_) return false;
  const TQVXIntegerArray& shown = child->visible_columns_;
  const size_t count = select_list.size();
  if (count == 0 || static_cast<size_t>(shown.Count()) != count || links_.size() != count ||
      visible_columns_.Count() != 0)
    return false;
  for (size_t k = 0; k < count; ++k) {
    const TQVXSelectListItem& item = select_list[k];
    if (item.AllFields || item.IsExpression || item.DuplicateColumn || item.FieldName.empty()) return false;
    const int32_t column = shown[static_cast<int32_t>(k)];
    const TQVXFieldLink& link = links_[k];
    if (link.Child != child || link.IsExpression || link.SourceFieldNo != column) return false;
    // The table found the column by its own name, so a search by the item's name finds it again
    // (and no column that the select list renamed to that name); shown once only, it is passed
    // through by this one link.
    if (!SameName(child->Link(column).Name, item.FieldName)) return false;
    for (size_t j = 0; j < k; ++j)
      if (shown[static_cast<int32_t>(j)] == column) return false;
  }
  for (size_t k = 0; k < count; ++k) {
    const TQVXSelectListItem& item = select_list[k];
    links_[k].Hidden = false;
    links_[k].DisplayName = item.Alias.empty() ? item.FieldName : item.Alias;
    visible_columns_.Append(static_cast<int32_t>(k));
  }
  FinishSelectList(distinct);
  return true;
}

void TQVXAO::FinishSelectList(bool distinct) {
  std::vector<std::string> distinct_names;
  std::vector<std::string> display_names;
  if (distinct) distinct_names.reserve(static_cast<size_t>(visible_columns_.Count()));
  display_names.reserve(static_cast<size_t>(visible_columns_.Count()));
  for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
    TQVXFieldLink& link = links_[static_cast<size_t>(visible_columns_[i])];
    // A column that "*" brings is shown under its own name, which its link may have had to
    // change (r.* beside t p shows r's k as k, not as the join's k_1).
    if (link.DisplayName.empty()) link.DisplayName = link.OriginName.empty() ? link.Name : link.OriginName;
    if (distinct) distinct_names.push_back(link.Name);
    display_names.push_back(link.DisplayName);
  }
  // A column is renamed only when an earlier column is shown under its name.
  MakeNamesUnique(display_names);
  for (int32_t i = 0; i < visible_columns_.Count(); ++i)
    links_[static_cast<size_t>(visible_columns_[i])].DisplayName =
        std::move(display_names[static_cast<size_t>(i)]);
  if (distinct) SetDistinctFields(JoinNames(distinct_names));
  select_list_expanded_ = true;
}

// ---- order, distinct, row range ----

void TQVXAO::SetOrder(std::vector<TQVXOrderColumn> order) {
  order_ = std::move(order);
  if (distinct_) SetDistinctFields(distinct_field_names_);
}

void TQVXAO::SetOrder(std::string_view field_names, std::string_view desc_field_names,
                      std::string_view no_case_field_names) {
  const std::vector<std::string> desc = SplitFieldNames(desc_field_names);
  const std::vector<std::string> no_case = SplitFieldNames(no_case_field_names);
  std::vector<TQVXOrderColumn> order;
  for (std::string& name : SplitFieldNames(field_names)) {
    const bool descending = Contains(desc, name);
    const bool case_insensitive = Contains(no_case, name);
    order.push_back({std::move(name), descending, case_insensitive});
  }
  SetOrder(std::move(order));
}

void TQVXAO::OrderLists(std::string& fields, std::string& desc_fields, std::string& no_case_fields) const {
  std::vector<std::string> all, desc, no_case;
  for (const TQVXOrderColumn& column : order_) {
    all.push_back(column.Column);
    if (column.Descending) desc.push_back(column.Column);
    if (column.CaseInsensitive) no_case.push_back(column.Column);
  }
  fields = JoinNames(all);
  desc_fields = JoinNames(desc);
  no_case_fields = JoinNames(no_case);
}

void TQVXAO::SetDistinctFields(std::string_view field_names) {
  const std::vector<std::string> names = SplitFieldNames(field_names);
  distinct_ = !names.empty();
  if (!distinct_) return;
  distinct_field_names_ = std::string(field_names);
  distinct_field_nos_.clear();
  for (const std::string& name : names) {
    int32_t field_no = -1;
    for (int32_t i = 0; i < LinkCount(); ++i) {
      if (SameName(Link(i).Name, name)) {
        field_no = i;
        break;
      }
    }
    distinct_field_nos_.push_back(field_no);
  }
}

void TQVXAO::SetRowRange(int64_t first_row, int64_t count) {
  if (distinct_ || HasOrder()) return;
  row_limit_ = count;
  first_row_ = first_row < 0 ? 1 : first_row;
}

// ---- reading columns ----

[[noreturn]] void TQVXAO::RaiseHidden(int32_t code, int32_t field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  throw EQVXException(
      code, "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
      {table_name_, link.Name, link.DisplayName, field_no});
}

void TQVXAO::GetFieldValue(TQVXVariant& value, int32_t field_no, bool allow_hidden) {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10307, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  value.Clear();
  TQVXFieldLink& link = links_[static_cast<size_t>(field_no)];
  if (link.SourceDataSet == nullptr && link.Child == nullptr)
    throw EQVXException(10309, "Invalid field link: table name = %s, FieldNo = %d", {table_name_, field_no});
  if (!allow_hidden && link.Hidden) RaiseHidden(10310, field_no);
  if (link.IsExpression && link.Expression) {
    if (const TQVXVariant* computed = link.Expression->GetValue(true)) value.Assign(*computed, true);
    return;
  }
  if (link.SourceDataSet == nullptr) {
    if ((link.Child == left_.get() && left_null_row_) || (link.Child == right_.get() && right_null_row_))
      return;
    if (kept_row_ != nullptr) {
      if (const TQVXVariant* kept = (*kept_row_)[static_cast<size_t>(field_no)].get()) {
        value.Assign(*kept, false);
        return;
      }
    }
    link.Child->GetFieldValue(value, link.SourceFieldNo, allow_hidden);
    return;
  }
  // A base table's links number its table fields, whatever fields its projection shows.
  ReadTableField(*link.SourceDataSet, value, link.SourceFieldNo, is_base_table_);
}

TQVXFieldType TQVXAO::GetFieldType(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10376, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).FieldType;
}

int32_t TQVXAO::GetFieldSize(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10377, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).Size;
}

int32_t TQVXAO::GetFieldReservedAttribute(int32_t field_no) const {
  if (field_no < 0 || field_no >= LinkCount())
    throw EQVXException(10378, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, LinkCount()});
  return Link(field_no).ReservedAttribute;
}

TQVXTable* TQVXAO::FindSourceTable(int32_t field_no, int32_t& source_field_no,
                                   bool& by_table_field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression) return nullptr;
  if (link.SourceDataSet != nullptr) {
    source_field_no = link.SourceFieldNo;
    by_table_field_no = is_base_table_;
    return link.SourceDataSet;
  }
  if (link.Child == nullptr || link.Child == this) return nullptr;
  if (kept_row_ != nullptr && (*kept_row_)[static_cast<size_t>(field_no)] != nullptr) return nullptr;
  if ((link.Child == left_.get() && left_null_row_) || (link.Child == right_.get() && right_null_row_))
    return nullptr;
  return link.Child->FindSourceTable(link.SourceFieldNo, source_field_no, by_table_field_no);
}

const TQVXVariant* TQVXAO::KeptValue(int32_t field_no) const {
  if (kept_row_ == nullptr) return nullptr;
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression || link.SourceDataSet != nullptr || link.Child == nullptr) return nullptr;
  if ((link.Child == left_.get() && left_null_row_) || (link.Child == right_.get() && right_null_row_))
    return nullptr;
  return (*kept_row_)[static_cast<size_t>(field_no)].get();
}

bool TQVXAO::Readable(int32_t field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression || link.SourceDataSet != nullptr) return true;
  if (link.Child == nullptr || link.Child == this) return false;
  return link.Child->Readable(link.SourceFieldNo);
}

// ---- opening and materialisation ----

void TQVXAO::Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) {
  opened_as_result_ = open_result;
  outer_operator_ = outer_operator;
  outer_cursor_ = outer_cursor;
  if (!is_base_table_ && condition_) condition_->Bind(this, outer_cursor);
  if (left_ && !children_opened_) {
    left_->read_as_stream_ = ReadsLeftAsStream();
    left_->Open(false, outer_operator, outer_cursor);
  }
  if (right_ && !children_opened_) right_->Open(false, outer_operator, outer_cursor);
  if (left_ || right_) {
    ChildrenOpened();
    // A row limit stops the fill after that many rows: they must arrive in sort order, or every
    // row is kept and sorted (an operator above applies the range).
    if (row_limit_ > 0 && HasOrder() && left_ && !OrderLeftForRowLimit()) {
      row_limit_ = -1;
      first_row_ = -1;
    }
    // A child whose parent reads its rows one by one need not store them first; the operators
    // that sort, filter, limit or remove duplicates still do.
    streams_ = read_as_stream_ && !rows_in_result_table_ && !condition_ && !distinct_ && row_limit_ < 0 &&
               first_row_ < 0 && result_table_name_.empty() && CanStream();
    if (!streams_) Materialize();
  }
  if (HasOrder() && rows_in_result_table_ && result_table_->Active() && result_table_->IndexName().empty() &&
      result_table_->IndexFieldNames().empty()) {
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  ClearOrder();
}

bool TQVXAO::OrderLeftForRowLimit() {
  TQVXAO& child = *left_;
  // A join or a set operation reads its children in key order: that order stays theirs.
  if (right_ || !child.rows_in_result_table_ || !child.result_table_->Active()) return false;
  std::vector<TQVXOrderColumn> child_order;
  for (const TQVXOrderColumn& column : order_) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) return false;
    const TQVXFieldLink& link = Link(field_no);
    if (link.IsExpression || link.SourceDataSet != nullptr || link.Child != &child) return false;
    const TQVXFieldLink& child_link = child.Link(link.SourceFieldNo);
    if (child_link.IsExpression || child_link.SourceDataSet != child.result_table_.get()) return false;
    child_order.push_back(
        {child.GetSourceFieldName(link.SourceFieldNo, true), column.Descending, column.CaseInsensitive});
  }
  ApplyOrderToTable(*child.result_table_, child_order);
  child.plan_note_.Sort = TQVXPlanSort::kIndex;
  child.result_table_->First();
  return true;
}

void TQVXAO::ApplyOrderToTable(TQVXTable& table, const std::vector<TQVXOrderColumn>& order) {
  TQVXLocalCursor* cursor = table.Cursor();
  if (cursor == nullptr) throw EQVXException(10041, "Nil pointer occured");
  bool created = false;
  std::string index_name;
  TQVXIndexOrderLists lists = ToIndexOrderLists(order);
  cursor->CreateTemporaryIndex(std::move(lists.Fields), lists.Directions, lists.CaseModes, created,
                               index_name);
  table.SetIndexName(index_name);
}

void TQVXAO::Materialize() {
  if (rows_in_result_table_) return;
  // An operator opened to stream its rows may be asked to store them after all.
  streams_ = false;
  std::vector<std::string> field_names;
  std::vector<std::string> display_names;
  CreateResultTable(field_names, display_names);
  if (FillResultTable()) {
    // The rows are stored in sort order: the table is read as it is, without a sort index.
    ClearOrder();
  } else if (HasOrder() && result_table_->IndexName().empty()) {
    // A temporary result gets its sort index once it holds every row: the keys are sorted in
    // one go and the index written in order, instead of each row's key searched into it. Its
    // order (the ties in row order) is the one the index kept up row by row would give.
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  FinishResultTable(field_names, display_names);
}

void TQVXAO::CreateResultTable(std::vector<std::string>& field_names,
                               std::vector<std::string>& display_names) {
  TQVXTable& table = *result_table_;
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.CurrentAdvFieldDefs().Clear();
  table.CurrentAdvIndexDefs().Clear();
  // ORDER BY may name a column by its display name, or a column kept only for sorting: the
  // stored table names every field by its link name and stores every sort column.
  for (TQVXOrderColumn& column : order_) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) continue;
    links_[static_cast<size_t>(field_no)].Hidden = false;
    column.Column = Link(field_no).Name;
  }
  // Rows that no column above reads (COUNT(*) over a cross join) are still rows: a table of no
  // fields cannot hold them, so the first column that can still be read is kept.
  if (std::all_of(links_.begin(), links_.end(), [](const TQVXFieldLink& link) { return link.Hidden; })) {
    for (int32_t i = 0; i < LinkCount(); ++i) {
      if (!Readable(i)) continue;
      links_[static_cast<size_t>(i)].Hidden = false;
      break;
    }
  }
  // Without IMMEDIATE the statement copies the rows into its INTO table afterwards, also when this
  // operator (TOP above the select list) shows no select list of its own.
  if (!(opened_as_result_ && result_immediate_)) {
    result_table_name_.clear();
    result_database_name_.clear();
  }
  // Room for every name and column at once: the statement makes its result table at every run.
  const auto named =
      static_cast<size_t>(visible_columns_.Count() > 0 ? visible_columns_.Count() : LinkCount());
  field_names.reserve(named);
  display_names.reserve(named);
  if (visible_columns_.Count() > 0) {
    for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
      const int32_t field_no = visible_columns_[i];
      const TQVXFieldLink& link = Link(field_no);
      if (link.Hidden) RaiseHidden(10312, field_no);
      if (link.DisplayName.empty()) continue;
      field_names.push_back(link.Name);
      display_names.push_back(link.DisplayName);
    }
  }
  result_layout_ = TQVXResultLayout();
  result_layout_.Columns.reserve(links_.size());
  for (const TQVXFieldLink& link : links_) {
    if (link.Hidden) continue;
    TQVXResultColumn& column = result_layout_.Columns.emplace_back();
    column.Name = link.Name;
    column.FieldType = IsAutoincFieldType(link.FieldType)
                           ? BaseTypeToFieldType(FieldTypeToBaseType(link.FieldType))
                           : link.FieldType;
    column.Size = link.Size;
    column.BlobCompressionAlgorithm = link.BlobCompressionAlgorithm;
    column.BlobCompressionMode = link.BlobCompressionMode;
    column.BlobBlockSize = link.BlobBlockSize > 0 ? link.BlobBlockSize : TQVXFieldDef::kDefaultBlobBlockSize;
    if (visible_columns_.Count() == 0) {
      field_names.push_back(link.Name);
      display_names.emplace_back();
    }
  }
  std::string order_index_name;
  // A table of the statement's (INTO) keeps the index in its definition.
  if (HasOrder() && !result_table_name_.empty()) {
    std::string fields, desc_fields, no_case_fields;
    OrderLists(fields, desc_fields, no_case_fields);
    TQVXAdvIndexDef& index = table.CurrentAdvIndexDefs().AddIndexDef();
    order_index_name = MakeRandomName("TEMPORARY_INDEX_");
    index.Name = order_index_name;
    index.Fields = fields;
    index.DescFields = desc_fields;
    index.CaseInsFields = no_case_fields;
    index.MaxIndexedSizes = WholeTextLengths(order_.size());
  }
  if (!result_table_name_.empty()) {
    table.SetDatabaseName(result_database_name_);
    table.SetTableName(result_table_name_);
    table.SetInMemory(result_in_memory_);
    table.SetTemporary(false);
  } else {
    result_layout_.SessionName = table.SessionName();
    result_layout_.DisableTempFiles = disable_temp_files_;
    if (result_keeper_ != nullptr && !distinct_) {
      if (std::unique_ptr<TQVXTable> kept = result_keeper_->Take(result_layout_)) {
        // The table of the last run, emptied: it is open on the same fields already.
        result_table_ = std::move(kept);
        owns_temporary_table_ = true;
        return;
      }
    }
    table.SetInMemory(false);
    table.SetTemporary(true);
    table.SetTableDisableTempFiles(disable_temp_files_);
    do {
      table.SetTableName(MakeRandomName("TEMPORARY_TABLE_"));
    } while (table.Exists());
    owns_temporary_table_ = true;
  }
  for (const TQVXResultColumn& column : result_layout_.Columns) {
    TQVXAdvFieldDef& def = table.CurrentAdvFieldDefs().AddFieldDef();
    def.Name = column.Name;
    def.FieldType = column.FieldType;
    def.Size = column.Size;
    def.BlobCompressionAlgorithm = column.BlobCompressionAlgorithm;
    def.BlobCompressionMode = column.BlobCompressionMode;
    def.BlobBlockSize = column.BlobBlockSize;
  }
  if (distinct_) {
    TQVXAdvIndexDef& index = table.CurrentAdvIndexDefs().AddIndexDef();
    index.Name = MakeRandomName("TEMPORARY_INDEX_");
    index.Fields = distinct_field_names_;
    index.Options = {data::ixUnique};
    index.MaxIndexedSizes = WholeTextLengths(SplitFieldNames(distinct_field_names_).size());
  }
  table.CreateTable();
  table.Open();
  if (!order_index_name.empty()) table.SetIndexName(order_index_name);
}

bool TQVXAO::FillResultTable() {
  TQVXTable& table = *result_table_;
  TQVXResultRowWriter writer(table);
  std::vector<int32_t> stored;
  stored.reserve(links_.size());
  for (int32_t i = 0; i < LinkCount(); ++i)
    if (!Link(i).Hidden) stored.push_back(i);
  // A temporary table that is to be read in sort order gets its rows sorted in memory and
  // stored in that order; rows past what memory may hold go the way of a sort index.
  std::unique_ptr<TQVXResultRowSorter> sorter;
  if (HasOrder() && !distinct_ && owns_temporary_table_ && table.IndexName().empty() &&
      table.Cursor() != nullptr)
    sorter = TQVXResultRowSorter::For(*table.Cursor(), order_, result_keeper_);
  const auto kept_rows = [&] {
    return writer.RowCount() + static_cast<int64_t>(sorter ? sorter->Count() : 0);
  };
  int64_t counter = 0;
  for (First(); !Eof(); Next()) {
    ++counter;
    if (row_limit_ >= 0 && kept_rows() >= row_limit_) break;
    if (first_row_ >= 0 && counter < first_row_) continue;
    if (condition_ && !condition_->GetBooleanValue()) continue;
    // A row to be sorted is built in its place among the sorter's rows.
    writer.Begin(sorter ? sorter->NextRow() : nullptr);
    for (size_t target = 0; target < stored.size(); ++target) {
      int32_t source_field_no = 0;
      bool by_table_field_no = false;
      if (TQVXTable* source = FindSourceTable(stored[target], source_field_no, by_table_field_no)) {
        writer.CopyField(*source, source_field_no, static_cast<int32_t>(target), by_table_field_no);
      } else if (const TQVXVariant* kept = KeptValue(stored[target])) {
        writer.SetField(static_cast<int32_t>(target), *kept);
      } else {
        GetFieldValue(scratch_value_, stored[target], true);
        writer.SetField(static_cast<int32_t>(target), scratch_value_);
        scratch_value_.Clear();
      }
    }
    if (!sorter) {
      writer.Post(distinct_);
      continue;
    }
    sorter->Add();
    if (sorter->Full()) {
      for (size_t i = 0; i < sorter->Count(); ++i) writer.PostRow(sorter->Row(i), false);
      sorter.reset();
    }
  }
  row_limit_ = -1;
  if (!sorter) return false;
  writer.PostRows(sorter->Sorted());
  plan_note_.Sort = sorter->Method();
  return true;
}

void TQVXAO::FinishResultTable(const std::vector<std::string>& field_names,
                               const std::vector<std::string>& display_names) {
  TQVXTable& table = *result_table_;
  // The rows were posted past the data set: it reads them afresh. The statement's result shows
  // its select list under the names the user gave, and setting them reopens the data set on
  // its cursor, which reads the rows afresh as well.
  const bool projects = opened_as_result_ && !field_names.empty();
  if (projects && !ShowsStoredColumnsAsTheyAre(field_names, display_names)) {
    table.SetFieldProjection(field_names, display_names);
  } else if (projects) {
    // The select list is the stored table under its own names: the fields the data set made on
    // opening are those a projection would make, and it only has to read the rows from the start.
    table.First();
  } else {
    const std::string index_name = table.IndexName();
    table.Close();
    table.Open();
    if (!index_name.empty()) table.SetIndexName(index_name);
  }
  int32_t position = 0;
  for (TQVXFieldLink& link : links_) {
    if (link.Hidden) {
      // Not stored: the children it read from are gone.
      link.Child = nullptr;
      link.SourceDataSet = nullptr;
      link.Expression.reset();
      link.IsExpression = false;
      continue;
    }
    link.Child = nullptr;
    link.SourceDataSet = &table;
    link.SourceFieldNo = position++;
    link.IsExpression = false;
    link.IsAggregate = false;
    link.Expression.reset();
  }
  if (opened_as_result_ && !field_names.empty()) {
    // The projection numbers the shown columns by their place in the select list; a stored
    // column outside it (kept for sorting) is no longer readable through a link.
    std::vector<bool> shown(links_.size(), false);
    for (int32_t p = 0; p < visible_columns_.Count(); ++p) {
      links_[static_cast<size_t>(visible_columns_[p])].SourceFieldNo = p;
      shown[static_cast<size_t>(visible_columns_[p])] = true;
    }
    if (visible_columns_.Count() > 0) {
      for (size_t i = 0; i < links_.size(); ++i)
        if (!shown[i]) links_[i].SourceDataSet = nullptr;
    }
  }
  rows_in_result_table_ = true;
  FreeChildren();
}

bool TQVXAO::ShowsStoredColumnsAsTheyAre(const std::vector<std::string>& field_names,
                                         const std::vector<std::string>& display_names) const {
  if (display_names != field_names) return false;
  size_t shown = 0;
  for (const TQVXFieldLink& link : links_) {
    if (link.Hidden) continue;
    if (shown == field_names.size() || field_names[shown] != link.Name) return false;
    ++shown;
  }
  return shown == field_names.size();
}

void TQVXAO::FreeChildren() {
  if (left_) KeepPlanNoteOf(*left_);
  if (right_) KeepPlanNoteOf(*right_);
  left_.reset();
  right_.reset();
}

void TQVXAO::ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const {
  if (condition_) take(*condition_);
  for (const TQVXFieldLink& link : links_)
    if (link.Expression) take(*link.Expression);
}

namespace {

void CollectSubqueryNotes(const TQVXExprNode& node, std::vector<TQVXSubqueryNote>& notes) {
  // Asked of the node itself, without a cast's search through the class tree (this runs over
  // every expression of each operator that goes).
  if (const TQVXSubqueryOperand* subquery = node.AsSubquery()) notes.push_back(subquery->RunNote());
  for (int32_t i = 0; i < node.OperandCount(); ++i) CollectSubqueryNotes(node.Operand(i), notes);
}

}  // namespace

std::vector<TQVXSubqueryNote> TQVXAO::SubqueryNotes() const {
  std::vector<TQVXSubqueryNote> notes;
  ForEachExpression([&notes](const TQVXExpression& expression) {
    if (expression.Root() != nullptr) CollectSubqueryNotes(*expression.Root(), notes);
  });
  return notes;
}

void TQVXAO::KeepPlanNoteOf(TQVXAO& child) {
  // The child's own children go with it.
  if (child.left_) child.KeepPlanNoteOf(*child.left_);
  if (child.right_) child.KeepPlanNoteOf(*child.right_);
  TQVXPlanNote& note = child.plan_note_;
  // The table's cursor goes with it: the names of the index it walked are kept now, once per
  // table. A table read in turn needs none: "scan" is what a note without them shows.
  if (child.is_base_table_ && child.result_table_ != nullptr && child.result_table_->Cursor() != nullptr) {
    const TQVXCursor& cursor = *child.result_table_->Cursor();
    note.Search = cursor.LastSearch();
    if (note.Search.IndexID >= 0 || note.Search.Empty) {
      note.SearchIndex = SearchIndexNames(note.Search, cursor.IndexDefs());
      note.SearchKept = true;
    }
  }
  note.Subqueries = child.SubqueryNotes();
  plan_note_.FreedChildren.push_back(std::make_unique<TQVXPlanNote>(std::move(note)));
}

// ---- tables of the statement ----

bool TQVXAO::OpenTables() {
  if (is_base_table_) {
    try {
      result_table_->Open();
    } catch (...) {
      result_table_->Close();
      return false;
    }
  }
  if (left_ && !left_->OpenTables()) return false;
  return !right_ || right_->OpenTables();
}

bool TQVXAO::LockTables() {
  if (is_base_table_ && result_table_->Active() && result_table_->Cursor() != nullptr) {
    holds_read_lock_ = result_table_->Cursor()->LockTable(ltRead, 2, 20, false);
    if (!holds_read_lock_) return false;
  }
  if (left_ && !left_->LockTables()) return false;
  return !right_ || right_->LockTables();
}

bool TQVXAO::UnlockTables() {
  bool released = true;
  if (is_base_table_ && holds_read_lock_ && result_table_->Cursor() != nullptr) {
    if (result_table_->Cursor()->UnlockTable(ltRead, false)) {
      holds_read_lock_ = false;
    } else {
      released = false;
    }
  }
  if (left_ && !left_->UnlockTables()) released = false;
  if (right_ && !right_->UnlockTables()) released = false;
  return released;
}

}  // namespace qvx

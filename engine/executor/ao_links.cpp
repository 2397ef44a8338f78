// TQVXAO: links and naming; the class is in ao.h. The field links that describe the operator's
// output columns (passed through from a child or computed), their names and display names made
// unique, the search for a column by name and qualifier, and the expansion of the select list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_names.h"
#include "engine/executor/column_names.h"
#include "engine/executor/enclosing_rows.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The first of links from `from` on named name, else the first shown under it, that only_visible
// lets through; -1 when none is. A name that the select list gives another column (a AS k, k)
// does not hide the column itself.
inline int32_t FirstLinkNamed(const std::vector<TQVXFieldLink>& links, size_t from, std::string_view name,
                              bool only_visible) {
  for (const bool by_display_name : {false, true}) {
    for (size_t i = from; i < links.size(); ++i) {
      const TQVXFieldLink& link = links[i];
      if (!SameName(by_display_name ? link.DisplayName : link.Name, name)) continue;
      if (only_visible && link.Hidden) continue;
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

// The links a search by name found, in the order found: a name mostly finds a link or two, kept
// in place, as the tree is built again at every run of a statement and every operator on the way
// down a join tree keeps the matches of its child.
class TQVXAO::TFoundLinks {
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
  int32_t operator[](int32_t index) const {
    const auto at = static_cast<size_t>(index);
    return at < kInPlace ? in_place_[at] : beyond_[at - kInPlace];
  }

 private:
  static constexpr size_t kInPlace = 8;
  std::array<int32_t, kInPlace> in_place_{};
  std::vector<int32_t> beyond_;
  size_t count_ = 0;
};

// ---- links ----

TQVXFieldLink& TQVXAO::AppendLink() {
  LinksChanged();
  ForgetNames();
  return links_.emplace_back();
}

namespace {

// A link that passes source, column child_field_no of child, through, made in place at the end
// of links. from_above: where a derived table's columns come from seen from above, by column
// (nullptr for any other child, whose links keep their own origins).
TQVXFieldLink& AppendPassedLink(std::vector<TQVXFieldLink>& links, TQVXAO& child, int32_t child_field_no,
                                const TQVXFieldLink& source,
                                const std::shared_ptr<const TQVXColumnOrigin>& from_above) {
  TQVXFieldLink& link = links.emplace_back();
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
  if (from_above) {
    link.Origin = from_above;
    link.OriginColumn = child_field_no;
  } else {
    link.Origin = source.Origin;
    link.OriginColumn = source.OriginColumn;
  }
  return link;
}

}  // namespace

std::shared_ptr<const TQVXColumnOrigin> TQVXAO::OriginFromAbove(int32_t first, int32_t count) const {
  if (!is_derived_table_) return nullptr;
  // Seen from above, a derived table's columns are qualified by its alias and named as its
  // select list shows them.
  auto origin = std::make_shared<TQVXColumnOrigin>();
  origin->AddQualifier(derived_alias_.empty() ? table_alias_ : derived_alias_);
  origin->Names.reserve(static_cast<size_t>(count));
  for (int32_t i = first; i < first + count; ++i) {
    const TQVXFieldLink& link = Link(i);
    origin->Names.push_back(link.DisplayName.empty() ? link.Name : link.DisplayName);
  }
  return origin;
}

TQVXFieldLink& TQVXAO::AddPassThroughLink(TQVXAO& child, int32_t child_field_no) {
  LinksChanged();
  ForgetNames();
  const TQVXFieldLink& source = child.Link(child_field_no);
  // A derived table's column alone: an origin of its one name.
  const std::shared_ptr<const TQVXColumnOrigin> from_above = child.OriginFromAbove(child_field_no, 1);
  TQVXFieldLink& link = AppendPassedLink(links_, child, child_field_no, source, from_above);
  if (from_above) link.OriginColumn = 0;
  return link;
}

void TQVXAO::AddPassThroughLinksOf(TQVXAO& child) {
  LinksChanged();
  ForgetNames();
  // The child's columns share one origin, which no one changes.
  const std::shared_ptr<const TQVXColumnOrigin> from_above = child.OriginFromAbove(0, child.LinkCount());
  const std::vector<TQVXFieldLink>& sources = child.links_;
  for (size_t i = 0; i < sources.size(); ++i)
    AppendPassedLink(links_, child, static_cast<int32_t>(i), sources[i], from_above);
}

void TQVXAO::NoteNamesBelow() {
  names_below_ = TQVXNameFilter();
  names_below_known_ = false;
  for (TQVXAO* child : {left_.get(), right_.get()}) {
    if (child == nullptr) continue;
    if (!child->KnowsNamesBelow()) return;
    names_below_.Add(child->names_below_);
  }
  // The names a join gave its links are in its set, hashed: those it carried from its left child
  // are that child's (its filter has them).
  size_t named = 0;
  if (unique_names_ && unique_name_count_ == links_.size()) {
    const bool carried = left_ && left_->unique_names_ == unique_names_;
    for (size_t p = carried ? left_->unique_name_count_ : 0; p < unique_name_count_; ++p)
      names_below_.AddHash(unique_names_->HashAt(p));
    named = unique_name_count_;
  }
  for (size_t i = 0; i < links_.size(); ++i) {
    const TQVXFieldLink& link = links_[i];
    if (i >= named) names_below_.Add(link.Name);
    // Most links have no shown name of their own (a join's never has one when it is made).
    if (!link.DisplayName.empty()) names_below_.Add(link.DisplayName);
    // A column passed up from a child is known there by the name it passes up (OriginName is
    // made from the child's link); a table's field mostly passes up under its own name.
    const bool passed_up = !link.IsExpression && link.SourceDataSet == nullptr && link.Child != nullptr &&
                           (link.Child == left_.get() || link.Child == right_.get());
    if (!passed_up && link.OriginName() != link.Name) names_below_.Add(link.OriginName());
  }
  names_below_known_ = true;
}

void TQVXAO::NoteChildrenPassedInOrder() {
  in_order_links_changed_ = 0;
  if (!left_ || !right_ || LinkCount() != left_->LinkCount() + right_->LinkCount()) return;
  in_order_left_ = left_.get();
  in_order_right_ = right_.get();
  in_order_left_count_ = left_->LinkCount();
  in_order_right_count_ = right_->LinkCount();
  in_order_links_changed_ = links_changed_;
}

int32_t TQVXAO::InOrderPlaceOf(const TQVXAO& child, int32_t& child_columns) const {
  if (in_order_links_changed_ != links_changed_) return -1;
  if (&child == in_order_left_) {
    child_columns = in_order_left_count_;
    return 0;
  }
  if (&child == in_order_right_) {
    child_columns = in_order_right_count_;
    return in_order_left_count_;
  }
  return -1;
}

bool TQVXAO::KnowsNamesBelow() {
  if (!names_below_known_ && names_settled_ && !left_ && !right_) NoteNamesBelow();
  return names_below_known_;
}

void TQVXAO::SetTableAlias(std::string alias) {
  if (is_base_table_ && !table_alias_.empty()) {
    derived_alias_ = std::move(alias);
  } else {
    table_alias_ = std::move(alias);
  }
}

bool TQVXAO::NamesOtherEnclosingItem(std::string_view qualifier) const {
  if (binding_own_terms_ || qualifier.empty()) return false;
  // The name this derived table goes by in the enclosing query.
  const std::string& own_alias = derived_alias_.empty() ? table_alias_ : derived_alias_;
  return ItemNamesHold(enclosing_query_item_names_, qualifier) && !SameName(qualifier, own_alias);
}

void TQVXAO::BindOwnTerms(TQVXExpression& terms, TQVXColumnSource* outer_cursor) {
  binding_own_terms_ = true;
  auto end = rtl::ScopeExit([&] { binding_own_terms_ = false; });
  terms.Bind(this, outer_cursor);
}

bool TQVXAO::NamedBy(std::string_view qualifier) const {
  if (NamesOtherEnclosingItem(qualifier)) return false;
  return (!real_name_yielded_ && SameName(qualifier, table_name_)) || SameName(qualifier, table_alias_) ||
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

const std::string& TQVXAO::SourceFieldNameRef(int32_t field_no, bool direct) const {
  // Walked down the pass-through links to where the name is kept, and copied only there: a
  // join over joins asks this of every column below it.
  const TQVXAO* op = this;
  for (;;) {
    if (field_no < 0 || field_no >= op->LinkCount())
      throw EQVXException(10306, "Invalid field number - FieldNo = %d, FieldCount = %d",
                          {field_no, op->LinkCount()});
    const TQVXFieldLink& link = op->Link(field_no);
    if (link.SourceDataSet == nullptr) {
      if (direct || link.Child == nullptr || link.Child == op || link.IsExpression) return link.Name;
      field_no = link.SourceFieldNo;
      op = link.Child;
      direct = false;
      continue;
    }
    if (link.SourceDataSet == op->result_table_.get() && !op->is_base_table_) return link.Name;
    const TQVXLocalCursor* cursor = link.SourceDataSet->Cursor();
    if (cursor == nullptr || link.SourceFieldNo >= cursor->FieldDefs().GetCount()) return link.Name;
    return cursor->FieldDefs().GetFieldDef(link.SourceFieldNo)->Name();
  }
}

size_t TQVXAO::CarriedNameCount() const {
  // The left child's names carry over when its links open this operator's, in order, and are
  // the ones its set holds (a link added since, as for a select list, lets them go).
  // The set must end with them: names a parent added once before would stand in the way.
  if (!left_ || !left_->unique_names_ || left_->unique_name_count_ == 0 ||
      left_->unique_name_count_ != left_->links_.size() ||
      left_->unique_names_->Count() != left_->unique_name_count_ || left_->links_.size() > links_.size())
    return 0;
  // Links made as a join makes them, unchanged since, pass the left child's columns in order.
  int32_t left_columns = 0;
  if (InOrderPlaceOf(*left_, left_columns) == 0 && static_cast<size_t>(left_columns) == left_->links_.size())
    return left_->links_.size();
  for (size_t i = 0; i < left_->links_.size(); ++i) {
    const TQVXFieldLink& link = links_[i];
    if (link.Child != left_.get() || link.IsExpression || link.SourceDataSet != nullptr ||
        link.SourceFieldNo != static_cast<int32_t>(i))
      return 0;
  }
  return left_->links_.size();
}

void TQVXAO::MakeFieldNamesUnique() {
  // Each name depends only on those before it, so the left child's unique names, already the
  // names of this operator's first links, stay as they are and only the rest are added behind.
  const size_t carried = CarriedNameCount();
  unique_names_.reset();
  unique_name_count_ = 0;
  ForgetNames();
  // The links take their source names first and are made unique where they stand.
  bool drawn = false;
  for (size_t i = carried; i < links_.size(); ++i) {
    std::string& name = links_[i].Name;
    // The source is the link's own name where the link is its own source.
    const std::string& source = SourceFieldNameRef(static_cast<int32_t>(i), false);
    if (&source != &name) name = source;
    if (name.empty()) {
      name = MakeExpressionName();
      drawn = true;
    }
  }
  // The left child keeps its view of the set: the names it holds first.
  std::shared_ptr<TQVXUniqueNames> unique =
      carried > 0 ? left_->unique_names_ : std::make_shared<TQVXUniqueNames>();
  if (unique->AddEach(links_.size() - carried,
                      [this, carried](size_t k) -> std::string& { return links_[carried + k].Name; })) {
    if (!drawn) {
      unique_names_ = std::move(unique);
      unique_name_count_ = links_.size();
      unique_names_answer_search_ = std::all_of(
          links_.begin(), links_.end(), [](const TQVXFieldLink& link) { return link.DisplayName.empty(); });
    }
    return;
  }
  // A name beyond ASCII: the whole list is made unique in place. The carried names were drawn
  // from no generator, so the names drawn above stay in the order they were drawn.
  std::vector<std::string> names;
  names.reserve(links_.size());
  for (size_t i = 0; i < carried; ++i) names.push_back(SourceFieldNameRef(static_cast<int32_t>(i), false));
  for (size_t i = carried; i < links_.size(); ++i) names.push_back(std::move(links_[i].Name));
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
  TFoundLinks found;
  FindLinks(field_name, table_name, unhide, found, no_unhide, only_visible,
            TQVXNameFilter::TProbe(field_name));
  if (result != nullptr)
    for (int32_t i = 0; i < found.Count(); ++i) result->Append(found[i]);
  return found.Count();
}

void TQVXAO::FindLinks(std::string_view field_name, std::string_view table_name, bool unhide,
                       TFoundLinks& matched, bool no_unhide, bool only_visible,
                       const TQVXNameFilter::TProbe& probe) {
  // No column here or below goes by the name: none is found (and none unhidden). "*" is no name
  // a filter knows. An operator without children is asked only where it is a base table: such a
  // table finds a column by its links' names and shown names alone, which its filter holds while
  // it is known (a join notes it for each table below it); any other keeps answering by the
  // origins of the links it kept from children it let go.
  if (names_below_known_ && (left_ || right_ || (is_base_table_ && !is_derived_table_)) &&
      field_name != "*" && !names_below_.MayHold(probe))
    return;
  // Nothing inside a derived table answers to a name another item of its enclosing query has.
  if (NamesOtherEnclosingItem(table_name)) return;
  bool table_matches_own = table_name.empty() || NamedBy(table_name);
  if (table_matches_own && is_base_table_ && !table_name.empty() && !table_alias_.empty() &&
      !SameName(table_name, table_alias_) && !SameName(table_name, derived_alias_) &&
      EnclosingRowTakes(table_name, field_name))
    table_matches_own = false;
  if (is_base_table_ && !table_matches_own) return;
  auto take = [&](int32_t field_no, bool may_unhide) {
    matched.Add(field_no);
    if (unhide && !no_unhide && may_unhide) links_[static_cast<size_t>(field_no)].Hidden = false;
  };
  const bool all_fields = field_name == "*";
  // Seen from the enclosing query, a derived table's columns are named as its select list shows
  // them: a column shown under the name is the one meant, though a column of its tables below (or
  // one it keeps for its own work) have that name too. Its own terms read its input rows.
  if (is_derived_table_ && !binding_own_terms_ && !all_fields && table_matches_own) {
    const int32_t shown = FindSelectColumn(field_name);
    if (shown >= 0 && !(only_visible && links_[static_cast<size_t>(shown)].Hidden)) {
      take(shown, !is_group_by_);
      return;
    }
  }
  // A derived table's "*" is its select list, also when its tree is a single table.
  if (all_fields && is_base_table_ && !is_derived_table_) {
    for (int32_t i = 0; i < LinkCount(); ++i) take(i, true);
    return;
  }
  if (all_fields && is_derived_table_ && table_matches_own) {
    // Seen from the enclosing query, a derived table is its select list: the computed columns
    // belong to it, the columns of its tables that the list does not name do not.
    for (int32_t field_no : DerivedTableColumns()) {
      if (only_visible && links_[static_cast<size_t>(field_no)].Hidden) continue;
      take(field_no, !is_group_by_);
    }
    return;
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
    TFoundLinks child_matches;
    child->FindLinks(field_name, table_name, unhide, child_matches, no_unhide, only_visible, probe);
    if (child_matches.Count() == 0) continue;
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
    // Where the links pass the child's columns in order, each column the child found has its link
    // at its place: taken in the order of the links, as the comparison below takes them, which
    // would compare every link of every operator on the way down a join tree.
    int32_t child_columns = 0;
    if (const int32_t place = InOrderPlaceOf(*child, child_columns); place >= 0) {
      // The child's columns in ascending order, each once: the few a name finds are picked
      // smallest first.
      for (int32_t last = -1;;) {
        int32_t next = child_columns;
        for (int32_t m = 0; m < child_matches.Count(); ++m)
          if (child_matches[m] > last && child_matches[m] < next) next = child_matches[m];
        if (next == child_columns) break;
        last = next;
        const int32_t field_no = place + next;
        if (only_visible && links_[static_cast<size_t>(field_no)].Hidden) continue;
        take(field_no, true);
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
    const int32_t found = unique_names_answer_search_ ? OwnLinkNamed(field_name, only_visible)
                                                      : FirstLinkNamed(links_, 0, field_name, only_visible);
    if (found >= 0 && !matched.Contains(found) && !PassesDerivedTableColumn(found)) take(found, true);
  }
}

bool TQVXAO::PassesDerivedTableColumn(int32_t field_no) const {
  const TQVXFieldLink& link = links_[static_cast<size_t>(field_no)];
  return !link.IsExpression && link.Child != nullptr && link.Child != this &&
         (link.Child == left_.get() || link.Child == right_.get()) && link.Child->is_derived_table_;
}

bool TQVXAO::ShowsColumnAsBelow(std::string_view field_name, std::string_view table_name) {
  if (!is_derived_table_) return true;
  TFoundLinks outside;
  const TQVXNameFilter::TProbe probe(field_name);
  FindLinks(field_name, table_name, false, outside, true, false, probe);
  if (outside.Count() == 0) return true;
  if (outside.Count() != 1) return false;
  TFoundLinks inside;
  {
    binding_own_terms_ = true;
    auto end = rtl::ScopeExit([&] { binding_own_terms_ = false; });
    FindLinks(field_name, table_name, false, inside, true, false, probe);
  }
  if (inside.Count() != 1 || inside[0] != outside[0]) return false;
  const TQVXFieldLink& link = links_[static_cast<size_t>(outside[0])];
  // A table's condition reads its fields by their own names, never by the names they are shown by.
  return !link.IsExpression && !link.IsAggregate && (!is_base_table_ || SameName(link.Name, field_name));
}

int32_t TQVXAO::OwnLinkNamed(std::string_view name, bool only_visible) const {
  // The links the unique names hold are looked up there: their names are unique, so one of them
  // at most has the name, and none is shown under a name. The links behind them are compared.
  size_t compared_from = 0;
  if (unique_names_answer_search_ && !name.empty()) {
    const int32_t held = unique_names_->Find(name);
    if (held >= 0 && static_cast<size_t>(held) < unique_name_count_ &&
        !(only_visible && links_[static_cast<size_t>(held)].Hidden))
      return held;
    // A name beyond ASCII may equal an ASCII one that the set holds without being found there.
    if (IsAsciiName(name)) compared_from = unique_name_count_;
  }
  return FirstLinkNamed(links_, compared_from, name, only_visible);
}

void TQVXAO::FindByOrigin(std::string_view field_name, std::string_view table_name, bool only_visible,
                          const std::function<void(int32_t)>& take) const {
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const TQVXFieldLink& link = links_[static_cast<size_t>(i)];
    // A column that was not stored cannot be read any more.
    if (link.Child == nullptr && link.SourceDataSet == nullptr && !link.IsExpression) continue;
    if (only_visible && link.Hidden) continue;
    if (link.OriginName().empty() || !SameName(link.OriginName(), field_name)) continue;
    bool qualified = table_name.empty();
    for (const std::string& qualifier : link.OriginQualifiers())
      qualified = qualified || (!qualifier.empty() && SameName(qualifier, table_name));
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

bool TQVXAO::QueryItemGoesBy(std::string_view qualifier) {
  return ItemNamesHold(query_item_names_, qualifier) || ItemNamesHold(enclosing_query_item_names_, qualifier);
}

bool TQVXAO::EnclosingRowTakes(std::string_view table_name, std::string_view field_name) {
  return SomeRowOutTakes(enclosing_cursor_, table_name, field_name) ||
         (enclosing_operator_ != nullptr &&
          (enclosing_operator_->FindFields(field_name, table_name, false, nullptr, true, false) > 0 ||
           enclosing_operator_->QueryItemGoesBy(table_name)));
}

bool TQVXAO::FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                        TQVXColumnInfo& info) {
  TFoundLinks matches;
  // A column an expression reads is kept through materialisation: it is unhidden.
  FindLinks(field_name, table_name, true, matches, false, visible_only, TQVXNameFilter::TProbe(field_name));
  if (matches.Count() != 1) return false;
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

// ---- expanding the select list ----

void TQVXAO::ExpandSelectList(std::vector<TQVXSelectListItem>& select_list, bool distinct) {
  if (select_list.empty()) {
    FindFields("*", "", true, &visible_columns_, false, false);
  } else {
    // Room for the computed columns at once: a join holds exactly its children's links, and each
    // growth would move every link with its names.
    size_t computed = 0;
    for (const TQVXSelectListItem& item : select_list)
      if (item.IsExpression && item.Expression) ++computed;
    if (computed > 0) links_.reserve(links_.size() + computed);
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
        ForgetNames();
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
  ForgetNames();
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
  ForgetNames();
  std::vector<std::string> distinct_names;
  std::vector<std::string> display_names;
  if (distinct) distinct_names.reserve(static_cast<size_t>(visible_columns_.Count()));
  display_names.reserve(static_cast<size_t>(visible_columns_.Count()));
  for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
    TQVXFieldLink& link = links_[static_cast<size_t>(visible_columns_[i])];
    // A column that "*" brings is shown under its own name, which its link may have had to
    // change (r.* beside t p shows r's k as k, not as the join's k_1).
    if (link.DisplayName.empty()) {
      const std::string_view origin_name = link.OriginName();
      if (origin_name.empty()) {
        link.DisplayName = link.Name;
      } else {
        link.DisplayName = origin_name;
      }
    }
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

}  // namespace qvx

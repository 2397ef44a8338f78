#include "engine/executor/ao_group_sorted.h"

#include <utility>

namespace qvx {

TQVXAOSortedGroupBy::TQVXAOSortedGroupBy(std::unique_ptr<TQVXAO> child, const TQVXFields& group_by_fields,
                                         const std::vector<TQVXSelectListItem>& select_list)
    : TQVXAOGroupBy(std::move(child), &group_by_fields, select_list) {
  Left()->SetOrder(group_field_names_, "", "");
}

TQVXAOSortedGroupBy::~TQVXAOSortedGroupBy() = default;

void TQVXAOSortedGroupBy::InternalFirst() {
  StartRun();
  GroupArrivingRows();
}

void TQVXAOSortedGroupBy::GroupArrivingRows() {
  MutablePlanNote().Strategy = TQVXPlanStrategy::kGroupSorted;
  if (!Left()->Eof()) ReadGroupKey(row_key_);
  NextArrivingGroup();
}

void TQVXAOSortedGroupBy::InternalNext() {
  NextArrivingGroup();
}

void TQVXAOSortedGroupBy::NextArrivingGroup() {
  // The child stands on the first row of the next group (row_key_ holds its group columns).
  SetKeptRow(nullptr);
  ResetAggregates();
  if (Left()->Eof()) {
    at_end_ = true;
    return;
  }
  CollectGroup();
  SetKeptRow(&last_row_);
}

bool TQVXAOSortedGroupBy::SameGroup(const std::vector<std::unique_ptr<TQVXVariant>>& previous,
                                    const std::vector<std::unique_ptr<TQVXVariant>>& current) {
  for (int32_t i = 0; i < group_columns_.Count(); ++i) {
    if (!SameGroupValue(*previous[static_cast<size_t>(i)], *current[static_cast<size_t>(i)],
                        Link(group_columns_[i]).Name))
      return false;
  }
  return true;
}

void TQVXAOSortedGroupBy::KeepRow() {
  for (const int32_t field_no : kept_links_)
    ReadOwnedValue(Link(field_no).SourceFieldNo, *last_row_[static_cast<size_t>(field_no)]);
}

void TQVXAOSortedGroupBy::KeepLastKey(std::vector<std::unique_ptr<TQVXVariant>>& last_key) {
  // The key read from the last row holds exactly what a copy of its columns would: the values
  // change hands, and the key's place gets a variant that the next row's key overwrites.
  for (const KeyLink& key_link : key_links_)
    std::swap(last_row_[static_cast<size_t>(key_link.field_no)], last_key[key_link.key_index]);
}

void TQVXAOSortedGroupBy::CollectGroup() {
  TQVXAO& child = *Left();
  for (;;) {
    AccumulateRow();
    KeepRow();
    child.Next();
    if (child.Eof()) {
      KeepLastKey(row_key_);
      return;
    }
    std::swap(previous_key_, row_key_);
    ReadGroupKey(row_key_);
    if (!SameGroup(previous_key_, row_key_)) {
      KeepLastKey(previous_key_);
      return;
    }
  }
}

}  // namespace qvx

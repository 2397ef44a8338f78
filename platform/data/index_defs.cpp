/*
 * Keeps the index list and finds an index by name, letter case aside, or by a field list.
 * GetIndexForFields splits both the wanted list and each index's list with SplitFieldNames and
 * compares the names one by one. FindIndexForFields searches the indexes that heed letter case
 * first, then the case-insensitive ones, and raises EDatabaseError when neither finds one. Update
 * asks the data set to refresh the list once, until the updated flag is cleared again.
 */
#include "platform/data/index_defs.h"

#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/field_names.h"

namespace data {

namespace {

// Whether the index's field list starts with the wanted names (all of them when exact).
bool FieldsMatch(const std::vector<std::string>& index_fields, const std::vector<std::string>& wanted,
                 bool exact) {
  // An empty wanted list matches nothing, so "" finds no index, not even one whose field list is
  // empty. An index with fewer fields than wanted cannot begin with them.
  if (wanted.empty() || index_fields.size() < wanted.size()) return false;
  if (exact && index_fields.size() != wanted.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!SameFieldName(index_fields[i], wanted[i])) return false;
  }
  return true;
}

}  // namespace

void TIndexDef::Assign(const TIndexDef& source) {
  name_ = source.name_;
  fields_ = source.fields_;
  desc_fields_ = source.desc_fields_;
  case_ins_fields_ = source.case_ins_fields_;
  options_ = source.options_;
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  items_.push_back(std::make_unique<TIndexDef>(std::move(name), std::move(fields), options));
  return *items_.back();
}

int32_t TIndexDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (SameFieldName(items_[static_cast<size_t>(i)]->Name(), name)) return i;
  }
  return -1;
}

TIndexDef& TIndexDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  // The test shows DatabaseErrorFmt throws, so the return below is reached only with a valid
  // index.
  if (index < 0) DatabaseErrorFmt("Index '%s' not found", {name}, data_set_);
  return *items_[static_cast<size_t>(index)];
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) const {
  const std::vector<std::string> wanted = SplitFieldNames(fields);
  // The first pass takes only an index whose fields are exactly the wanted ones. The second takes
  // the first index that begins with them. An exact match further down the list therefore beats an
  // earlier prefix match.
  for (bool exact : {true, false}) {
    for (const auto& item : items_) {
      // Expression indexes are skipped in both passes, whatever their field text holds.
      if (item->Options().Contains(ixExpression)) continue;
      if (item->Options().Contains(ixCaseInsensitive) != case_insensitive) continue;
      if (FieldsMatch(SplitFieldNames(item->Fields()), wanted, exact)) return item.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) const {
  TIndexDef* found = GetIndexForFields(fields, false);
  if (found == nullptr) found = GetIndexForFields(fields, true);
  if (found == nullptr) DatabaseErrorFmt("No index for fields '%s'", {fields}, data_set_);
  return *found;
}

void TIndexDefs::Clear() {
  items_.clear();
}

void TIndexDefs::Assign(const TIndexDefs& source) {
  // Without this guard, Clear would destroy the source's items before they are copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) {
    // Add creates the item from its name, fields and options. Assign then copies the descending
    // and case-insensitive field lists too.
    Add(item->Name(), item->Fields(), item->Options()).Assign(*item);
  }
}

void TIndexDefs::Update() {
  // Without a data set there is nothing to ask, and updated_ stays false. Once set, later calls do
  // nothing until SetUpdated(false).
  if (updated_ || data_set_ == nullptr) return;
  data_set_->UpdateIndexDefs();
  updated_ = true;
}

}  // namespace data

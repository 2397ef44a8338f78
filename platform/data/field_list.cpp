// The field list of a data set and its lookup by name.
#include <algorithm>
#include <bit>

#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/fields.h"

namespace data {

TField* TFields::FindField(std::string_view name) const {
  if (by_name_.empty()) return nullptr;
  const size_t hash = FieldNameHash()(name);
  const size_t mask = by_name_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameSlot& slot = by_name_[at];
    if (slot.index < 0) return nullptr;
    const auto index = static_cast<size_t>(slot.index);
    if (slot.hash == hash && SameFieldName(names_[index], name)) return fields_[index].get();
  }
}

void TFields::IndexName(size_t hash, int32_t index) {
  const size_t mask = by_name_.size() - 1;
  size_t at = hash & mask;
  while (by_name_[at].index >= 0) at = (at + 1) & mask;
  by_name_[at] = NameSlot{hash, index};
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt("Field '%s' not found", {name}, &data_set_);
  return *field;
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  field->SetIndex(Count());
  const bool first_of_its_name = FindField(field->FieldName()) == nullptr;
  names_.push_back(field->FieldName());
  fields_.push_back(std::move(field));
  if (2 * fields_.size() > by_name_.size()) {
    // Grow and lay every first name anew.
    by_name_.assign(std::bit_ceil(std::max<size_t>(16, 4 * fields_.size())), NameSlot{});
    for (size_t i = 0; i < names_.size(); ++i) {
      if (FindField(names_[i]) == nullptr) IndexName(FieldNameHash()(names_[i]), static_cast<int32_t>(i));
    }
  } else if (first_of_its_name) {
    IndexName(FieldNameHash()(names_.back()), Count() - 1);
  }
  return *fields_.back();
}

void TFields::Clear() {
  by_name_.clear();
  names_.clear();
  fields_.clear();
}

}  // namespace data

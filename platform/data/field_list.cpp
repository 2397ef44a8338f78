// The field list of a data set and its lookup by name.
#include <algorithm>
#include <bit>

#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/fields.h"

namespace data {

// An empty slot table, as before the first Add or after Clear, answers null at once, since
// FindHashed would mask with size minus one on a table of size zero.
TField* TFields::FindField(std::string_view name) const {
  if (by_name_.empty()) return nullptr;
  return FindHashed(name, FieldNameHash()(name));
}

// Linear probing from the hash's home slot in a power-of-two table, ending at a slot with a
// negative index; the loop ends because Add and Reserve keep the table at most half full. The
// stored hash is compared before the costlier case-blind name comparison.
TField* TFields::FindHashed(std::string_view name, size_t hash) const {
  const size_t mask = by_name_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameSlot& slot = by_name_[at];
    if (slot.index < 0) return nullptr;
    const auto index = static_cast<size_t>(slot.index);
    if (slot.hash == hash && SameFieldName(names_[index], name)) return fields_[index].get();
  }
}

// Takes the first free slot from the home slot on without looking for the name, so callers index
// only a name not yet found.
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
  // The index is Count() before the push, so it equals the field's position in fields_.
  field->SetIndex(Count());
  // The name is hashed once: the slots keep their hashes, so a table that grows is laid anew
  // from them, and only the first field of a name is found by it.
  const size_t hash = FieldNameHash()(field->FieldName());
  const bool first_of_its_name = by_name_.empty() || FindHashed(field->FieldName(), hash) == nullptr;
  names_.push_back(field->FieldName());
  fields_.push_back(std::move(field));
  // The first Add finds 0 slots and lays 16; the ninth finds 18 > 16 and lays bit_ceil(36) = 64
  // slots. The relay moves only older slots, so the new field is indexed after it.
  if (2 * fields_.size() > by_name_.size()) LayNames(std::bit_ceil(std::max<size_t>(16, 4 * fields_.size())));
  if (first_of_its_name) IndexName(hash, Count() - 1);
  return *fields_.back();
}

// Rebuilt from the stored hashes alone, with no name hashed again; the old slots hold no duplicate
// names, so none are checked.
void TFields::LayNames(size_t size) {
  std::vector<NameSlot> old = std::move(by_name_);
  by_name_.assign(size, NameSlot{});
  for (const NameSlot& slot : old) {
    if (slot.index >= 0) IndexName(slot.hash, slot.index);
  }
}

void TFields::Reserve(size_t count) {
  fields_.reserve(count);
  names_.reserve(count);
  if (2 * count > by_name_.size()) LayNames(std::bit_ceil(std::max<size_t>(16, 4 * count)));
}

// Table size and field order stay, so indices do not change; the slots are emptied and filled
// again in order, the first of equal names winning.
void TFields::Rename(const std::vector<std::string>& names) {
  if (names.size() != fields_.size())
    DatabaseErrorFmt("Cannot rename %d fields with %d names",
                     {static_cast<int64_t>(fields_.size()), static_cast<int64_t>(names.size())}, &data_set_);
  std::fill(by_name_.begin(), by_name_.end(), NameSlot{});
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i]->field_name_ = names[i];
    names_[i] = names[i];
    const size_t hash = FieldNameHash()(names_[i]);
    if (FindHashed(names_[i], hash) == nullptr) IndexName(hash, static_cast<int32_t>(i));
  }
}

void TFields::Swap(TFields& other) noexcept {
  fields_.swap(other.fields_);
  names_.swap(other.names_);
  by_name_.swap(other.by_name_);
}

void TFields::Clear() {
  by_name_.clear();
  names_.clear();
  fields_.clear();
}

}  // namespace data

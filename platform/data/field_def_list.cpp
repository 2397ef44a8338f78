// Field definitions and the fields made from them.
#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/field_defs.h"
#include "platform/data/field_kinds.h"
#include "platform/data/field_names.h"

namespace data {

// CreateFieldOfType chooses the field kind. Only the field number and the required flag are copied
// beyond the constructor's arguments.
std::unique_ptr<TField> TFieldDef::CreateField(TDataSet& data_set) const {
  auto field = CreateFieldOfType(data_set, name_, data_type_, size_);
  field->SetFieldNo(field_no_);
  field->SetRequired(required_);
  return field;
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType data_type, int32_t size, bool required) {
  // The number is taken from Count() before the push, so the first definition gets 1, the second
  // 2, and so on.
  items_.push_back(std::make_unique<TFieldDef>(std::move(name), data_type, size, required, Count() + 1));
  return *items_.back();
}

int32_t TFieldDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // A linear search. When two names match, the first definition wins.
    if (SameFieldName(items_[static_cast<size_t>(i)]->Name(), name)) return i;
  }
  return -1;
}

TFieldDef& TFieldDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) DatabaseErrorFmt("Field '%s' not found", {name}, data_set_);
  return *items_[static_cast<size_t>(index)];
}

void TFieldDefs::Clear() {
  items_.clear();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Without this guard, Clear would empty the source before its items were copied.
  if (&source == this) return;
  Clear();
  // Add numbers the copies again from 1 in the source's order. The updated flag is not copied.
  for (const auto& item : source.items_) Add(item->Name(), item->DataType(), item->Size(), item->Required());
}

void TFieldDefs::Update() {
  // Nothing happens when the list is up to date or has no data set.
  if (updated_ || data_set_ == nullptr) return;
  data_set_->InitFieldDefs();
  // The flag is set only after InitFieldDefs returns, so if InitFieldDefs throws, the next Update
  // tries again.
  updated_ = true;
}

}  // namespace data

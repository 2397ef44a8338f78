// The field list of a data set and its lookup by name.
#include "platform/data/data_set.h"
#include "platform/data/database_error.h"
#include "platform/data/fields.h"

namespace data {

TField* TFields::FindField(std::string_view name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : fields_[static_cast<size_t>(found->second)].get();
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt("Field '%s' not found", {name}, &data_set_);
  return *field;
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  field->SetIndex(Count());
  by_name_.emplace(field->FieldName(), field->Index());
  fields_.push_back(std::move(field));
  return *fields_.back();
}

void TFields::Clear() {
  by_name_.clear();
  fields_.clear();
}

}  // namespace data

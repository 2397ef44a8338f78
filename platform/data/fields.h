#pragma once
// TFields: the field objects of a data set, in order, owned by it. Names are found without
// regard to letter case through a map that is kept as fields are added, so the first field of
// a name wins and a lookup costs one hash.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/field.h"
#include "platform/data/field_names.h"

namespace data {

class TFields {
 public:
  explicit TFields(TDataSet& data_set) : data_set_(data_set) {}

  int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
  TField& operator[](int32_t index) const { return *fields_.at(static_cast<size_t>(index)); }
  TField* FindField(std::string_view name) const;
  // EDatabaseError "Field '%s' not found", with the data set's name.
  TField& FieldByName(std::string_view name) const;

  TField& Add(std::unique_ptr<TField> field);
  void Clear();

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  TDataSet& data_set_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unordered_map<std::string, int32_t, FieldNameHash, FieldNameEqual> by_name_;
};

}  // namespace data

#pragma once
// TFields: the field objects of a data set, in order, owned by it. Names are found without
// regard to letter case through a small open-addressing table of name hashes that is kept as
// fields are added (and laid anew when they are renamed), so the first field of a name wins and
// a lookup costs one hash and, as a rule, one name comparison.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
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
  // Room for count fields, so that adding them grows nothing.
  void Reserve(size_t count);
  void Clear();
  // Trades fields, names and name table with other, a list of the same data set.
  void Swap(TFields& other) noexcept;
  // Gives the fields new names, one per field in order, and finds them by those names only: a
  // data set shows other columns of the same types without making its fields anew.
  void Rename(const std::vector<std::string>& names);

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  TDataSet& data_set_;
  // One slot of the name table: the name's hash and the field's index, -1 when empty.
  struct NameSlot {
    size_t hash = 0;
    int32_t index = -1;
  };
  void IndexName(size_t hash, int32_t index);
  TField* FindHashed(std::string_view name, size_t hash) const;
  // A name table of the given size (a power of two) holding the names indexed so far.
  void LayNames(size_t size);

  std::vector<std::unique_ptr<TField>> fields_;
  // The names as the fields had them when added (a later rename does not move a field).
  std::vector<std::string> names_;
  // A power of two in size, at most half full.
  std::vector<NameSlot> by_name_;
};

}  // namespace data

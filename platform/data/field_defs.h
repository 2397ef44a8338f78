#pragma once
// TFieldDefs: the columns a data set has (name, type, size, required), whether or not it is
// open; the fields of an open data set are made from them. The list can be out of date (after a
// property of the data set changed); Update then has the data set read it again.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_types.h"

namespace data {

class TDataSet;
class TField;

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType data_type, int32_t size, bool required, int32_t field_no)
      : name_(std::move(name)),
        data_type_(data_type),
        size_(size),
        required_(required),
        field_no_(field_no) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value) { data_type_ = value; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t value) { size_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  // 1-based position in the list.
  int32_t FieldNo() const { return field_no_; }

  // The field object of this column for the data set.
  std::unique_ptr<TField> CreateField(TDataSet& data_set) const;

 private:
  friend class TFieldDefs;
  std::string name_;
  TFieldType data_type_;
  int32_t size_;
  bool required_;
  int32_t field_no_;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* data_set = nullptr) : data_set_(data_set) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFieldDef& operator[](int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  TFieldDef& Add(std::string name, TFieldType data_type, int32_t size = 0, bool required = false);
  // -1 when no definition has the name (letter case ignored).
  int32_t IndexOf(std::string_view name) const;
  // EDatabaseError "Field '%s' not found", with the data set's name.
  TFieldDef& Find(std::string_view name) const;
  // Room for count definitions, so that adding them grows nothing.
  void Reserve(size_t count) { items_.reserve(count); }
  void Clear();
  void Assign(const TFieldDefs& source);

  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  // Has the data set read the definitions again when they are out of date.
  void Update();

 private:
  TDataSet* data_set_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
};

}  // namespace data

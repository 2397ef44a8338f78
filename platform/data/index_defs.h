#pragma once
// TIndexDefs: the indexes a table has, as the data-set layer sees them (name, ";"-separated
// field list, descending and case-insensitive fields, options). A table keeps its list; Update
// has it read the list again when it is out of date.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/set_of.h"

namespace data {

class TDataSet;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = SetOf<TIndexOption>;

class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  const std::string& Fields() const { return fields_; }
  void SetFields(std::string value) { fields_ = std::move(value); }
  const std::string& DescFields() const { return desc_fields_; }
  void SetDescFields(std::string value) { desc_fields_ = std::move(value); }
  const std::string& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(std::string value) { case_ins_fields_ = std::move(value); }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions value) { options_ = value; }

  void Assign(const TIndexDef& source);

 private:
  std::string name_;
  std::string fields_;
  std::string desc_fields_;
  std::string case_ins_fields_;
  TIndexOptions options_;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* data_set = nullptr) : data_set_(data_set) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TIndexDef& operator[](int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = {});
  // -1 when no index has the name (letter case ignored).
  int32_t IndexOf(std::string_view name) const;
  // EDatabaseError "Index '%s' not found", with the data set's name.
  TIndexDef& Find(std::string_view name) const;
  // The index whose fields are the given ones (";"-separated, letter case and blanks aside), else
  // the first whose fields begin with them; an expression index never fits. nullptr when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive) const;
  // As GetIndexForFields, preferring an index that heeds letter case; EDatabaseError
  // "No index for fields '%s'", with the data set's name, when none fits.
  TIndexDef& FindIndexForFields(std::string_view fields) const;
  void Clear();
  void Assign(const TIndexDefs& source);

  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  void Update();

 private:
  TDataSet* data_set_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

}  // namespace data

#pragma once
// The values that a query hands to the parameter markers of its SQL text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXSQLParam : public TQVXVariant {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }

 private:
  std::string name_;
};

class TQVXSQLParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TQVXSQLParam& Items(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  // A new parameter without name or value; the caller sets both.
  TQVXSQLParam& Add();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals name ignoring case, or nullptr.
  TQVXSQLParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TQVXSQLParam>> items_;
};

}  // namespace qvx

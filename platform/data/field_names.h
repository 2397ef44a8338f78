#pragma once
// Names of fields: lists separated by ";" and the comparison of names without regard to letter
// case (simple per-character case mapping, as everywhere in the system).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// The names of a ";"-separated list, blanks around each dropped, empty names skipped.
std::vector<std::string> SplitFieldNames(std::string_view names);

bool SameFieldName(std::string_view a, std::string_view b);

// Hash and equality for maps keyed by field name, letter case ignored; both take any string
// view, so that a lookup allocates nothing.
struct FieldNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const;
};
struct FieldNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameFieldName(a, b); }
};

}  // namespace data

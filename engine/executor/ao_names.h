#pragma once
// The name rules that the sections of TQVXAO (ao_links.cpp, ao_ordering.cpp) share: column and
// table names compare as identifiers do, without regard to case, and a list of names is written
// ";"-separated, the form SetOrder and SetDistinctFields read. Only the operator's own sources
// include this header.

#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/definition_names.h"

namespace qvx {

inline bool SameName(std::string_view a, std::string_view b) {
  return SameIdentifier(a, b);
}

inline std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

}  // namespace qvx

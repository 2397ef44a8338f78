#pragma once
// The name rules that the sections of TQVXAO (ao_links.cpp, ao_ordering.cpp) share: column and
// table names compare as identifiers do, without regard to case, and a list of names is written
// ";"-separated, the form SetOrder and SetDistinctFields read. Only the operator's own sources
// include this header.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/definition_names.h"

namespace qvx {

// SameIdentifier, with its ASCII part in line: the search for a column by name compares it with
// every link of every operator down the tree, and two ASCII names mostly differ within a byte or
// two. From the first byte beyond ASCII on, SameIdentifier decides, as it would from the start
// (the bytes before are the same ASCII letters but for case either way).
inline bool SameName(std::string_view a, std::string_view b) {
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (((x | y) & 0x80) != 0) return SameIdentifier(a, b);
    if (x != y && upper(x) != upper(y)) return false;
  }
  return a.size() == b.size();
}

inline bool IsAsciiName(std::string_view name) {
  for (const char c : name)
    if ((static_cast<unsigned char>(c) & 0x80) != 0) return false;
  return true;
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

#pragma once
// Names of the streams of a compound document: what the format allows, and the order in which
// the directory's red-black tree keeps siblings (shorter names first, then by upper-cased
// UTF-16 code units, so that names differing only in case are one name).

#include <string>
#include <string_view>

namespace compound_file {

// At most 31 UTF-16 units: the directory entry holds 32 with the terminating zero.
inline constexpr size_t kMaxStreamNameLength = 31;

// Raises EOleSysError(STG_E_INVALIDNAME) for an empty name, one longer than 31 units, or one
// holding '/', '\', ':', '!' or a zero unit.
void CheckStreamName(std::u16string_view name);

// The key under which the directory orders and compares a name.
std::u16string StreamNameKey(std::u16string_view name);

// <0, 0 or >0 as a sorts before, equal to or after b in the directory's order.
int CompareStreamNames(std::u16string_view a, std::u16string_view b);

}  // namespace compound_file

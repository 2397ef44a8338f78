#pragma once
// Names in table definitions: how much of a name the stored forms hold, and how lists match
// names (without regard to case, by simple per-character case mapping).

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

// Raises "Name '%s' is too long to be stored: %d bytes, at most %d" with native_error when the
// name has more than max_bytes bytes.
void CheckStorableName(std::string_view name, int32_t max_bytes, int32_t native_error);

// The form in which names are compared.
std::string IdentifierUpperCase(std::string_view name);
bool SameIdentifier(std::string_view a, std::string_view b);

}  // namespace qvx

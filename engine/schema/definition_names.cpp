#include "engine/schema/definition_names.h"

#include <algorithm>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

void CheckStorableName(std::string_view name, int32_t max_bytes, int32_t native_error) {
  if (name.size() <= static_cast<size_t>(max_bytes)) return;
  throw EQVXException(native_error, "Name '%s' is too long to be stored: %d bytes, at most %d",
                      {name, static_cast<long long>(name.size()), max_bytes});
}

std::string IdentifierUpperCase(std::string_view name) {
  return rtl::AnsiUpperCase(name);
}

bool SameIdentifier(std::string_view a, std::string_view b) {
  // Names are nearly always ASCII, where simple case mapping is the ASCII one, one byte for one
  // byte: while both sides are ASCII they compare in place, and the first difference there
  // decides, as does a longer name whose shorter peer ends there. A character beyond ASCII may
  // equal an ASCII one (U+0131 is 'I' in upper case), so from one on, the full mapping decides.
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (((x | y) & 0x80) != 0) return IdentifierUpperCase(a) == IdentifierUpperCase(b);
    if (upper(x) != upper(y)) return false;
  }
  // Every character maps to at least one byte, so a longer tail never maps to nothing.
  return a.size() == b.size();
}

}  // namespace qvx

#include "engine/schema/definition_names.h"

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
  return IdentifierUpperCase(a) == IdentifierUpperCase(b);
}

}  // namespace qvx

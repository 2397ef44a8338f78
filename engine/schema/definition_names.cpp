#include "engine/schema/definition_names.h"

#include "engine/core/qvx_exception.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

void CheckStorableName(std::string_view name, int32_t max_bytes, int32_t native_error) {
  if (name.size() <= static_cast<size_t>(max_bytes)) return;
  throw EQVXException(native_error, "Name '%s' is too long to be stored: %d bytes, at most %d",
                      {name, static_cast<long long>(name.size()), max_bytes});
}

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string IdentifierUpperCase(std::string_view name) {
  return rtl::AnsiUpperCase(name);
}

bool SameIdentifier(std::string_view a, std::string_view b) {
  // Names are nearly always ASCII, where simple case mapping is the ASCII one: those compare in
  // place. A name with another character may equal an ASCII one (U+0131 is 'I' in upper case),
  // so any such pair takes the full mapping.
  if (a.size() == b.size()) {
    bool ascii = true;
    bool same = true;
    for (size_t i = 0; i < a.size() && ascii; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      ascii = x < 0x80 && y < 0x80;
      const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
      same = same && upper(x) == upper(y);
    }
    if (ascii) return same;
  } else if (IsAscii(a) && IsAscii(b)) {
    return false;
  }
  return IdentifierUpperCase(a) == IdentifierUpperCase(b);
}

}  // namespace qvx

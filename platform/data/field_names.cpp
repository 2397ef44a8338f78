/*
 * Splits ';'-separated name lists and compares and hashes names without regard to letter case.
 * Comparison and hash both go through the same per-character upper-casing, so names that compare
 * equal also hash alike, which lookups checking the hash before the name rely on. ASCII bytes are
 * folded directly; other bytes are decoded as UTF-8.
 */
#include "platform/data/field_names.h"

#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/text_encoding.h"

namespace data {

namespace {

// The next character of a name, upper-cased; ASCII without decoding.
char32_t NextUpper(std::string_view text, size_t& index) {
  const auto byte = static_cast<unsigned char>(text[index]);
  if (byte < 0x80) {
    ++index;
    return (byte >= 'a' && byte <= 'z') ? static_cast<char32_t>(byte - 'a' + 'A') : byte;
  }
  const int32_t code_point = rtl::NextUtf8CodePoint(text, index);
  // An undecodable sequence maps to U+FFFD, so any two of them compare equal.
  return code_point < 0 ? 0xFFFD : rtl::UpperChar(static_cast<char32_t>(code_point));
}

}  // namespace

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> result;
  size_t start = 0;
  // Using <= runs one last pass after a trailing ';', whose empty piece is dropped: "A;;B;" gives
  // A and B.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    const std::string_view name = TrimText(names.substr(start, end - start));
    if (!name.empty()) result.emplace_back(name);
    start = end + 1;
  }
  return result;
}

bool SameFieldName(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    // The usual case, a name asked for as it is written, and plain ASCII names are settled here.
    if (a == b) return true;
    size_t k = 0;
    for (; k < a.size(); ++k) {
      const auto x = static_cast<unsigned char>(a[k]);
      const auto y = static_cast<unsigned char>(b[k]);
      if (((x | y) & 0x80) != 0) break;
      // Bytes differing by 0x20 match only when both are letters, so '@' and '`' do not.
      if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
    }
    if (k == a.size()) return true;
  }
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (NextUpper(a, i) != NextUpper(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

size_t FieldNameHash::operator()(std::string_view name) const {
  // FNV-1a over the upper-cased characters.
  uint64_t hash = 1469598103934665603ULL;
  for (size_t i = 0; i < name.size();) {
    hash ^= NextUpper(name, i);
    hash *= 1099511628211ULL;
  }
  return static_cast<size_t>(hash);
}

}  // namespace data

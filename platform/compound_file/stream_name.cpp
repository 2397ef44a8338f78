/*
 * Checks stream names against the format's rules and defines their order. CheckStreamName rejects
 * bad names, StreamNameKey gives the case-blind key that duplicate checks and sorting use, and
 * CompareStreamNames combines length and key into the directory's order.
 */
#include "platform/compound_file/stream_name.h"

#include "platform/compound_file/ole_error.h"
#include "platform/rtl/case_mapping.h"

namespace compound_file {

void CheckStreamName(std::u16string_view name) {
  // 31 units plus the terminating zero fill the 64-byte name field of a directory entry.
  if (name.empty() || name.size() > kMaxStreamNameLength) {
    throw EOleSysError("Invalid stream name length", STG_E_INVALIDNAME);
  }
  for (const char16_t unit : name) {
    if (unit == u'/' || unit == u'\\' || unit == u':' || unit == u'!' || unit == 0) {
      throw EOleSysError("Invalid character in stream name", STG_E_INVALIDNAME);
    }
  }
}

std::u16string StreamNameKey(std::u16string_view name) {
  return rtl::WideUpperCase(name);
}

int CompareStreamNames(std::u16string_view a, std::u16string_view b) {
  // Length decides before case does: "Zz" sorts before "aaa".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const std::u16string key_a = StreamNameKey(a);
  const std::u16string key_b = StreamNameKey(b);
  // Code units compare as unsigned numbers, as the format orders them.
  return key_a.compare(key_b);
}

}  // namespace compound_file

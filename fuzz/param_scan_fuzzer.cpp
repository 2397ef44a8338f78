// The parameter scan of SQL text from outside: every name found is non-empty and found once
// (letter case aside), the text comes back unchanged, and the same text quoted as one string
// literal holds no parameter at all.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/data/field_names.h"
#include "platform/data/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const std::string sql = input.TakeRest();

  data::TParams params;
  KORVEX_FUZZ_CHECK(params.ParseSQL(sql, true) == sql);
  const auto names = data::ScanParamNames(sql);
  KORVEX_FUZZ_CHECK(static_cast<size_t>(params.Count()) == names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    KORVEX_FUZZ_CHECK(!names[i].empty());
    for (size_t j = 0; j < i; ++j) KORVEX_FUZZ_CHECK(!data::SameFieldName(names[i], names[j]));
  }

  std::string quoted = "'";
  for (char c : sql) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += "'";
  KORVEX_FUZZ_CHECK(data::ScanParamNames(quoted).empty());
  return 0;
}

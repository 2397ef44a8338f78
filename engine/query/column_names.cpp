#include "engine/query/column_names.h"

#include <set>

#include "engine/core/random_name.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

std::string MakeExpressionName() {
  return MakeRandomName("Expr");
}

void MakeNamesUnique(std::vector<std::string>& names) {
  std::set<std::string> earlier;
  for (std::string& name : names) {
    std::string attempt = name;
    // Each attempt is longer than the one before, so the loop ends once it passes every
    // earlier name.
    for (int suffix = 1; earlier.count(rtl::AnsiUpperCase(attempt)) != 0; ++suffix) {
      attempt += (suffix == 1 ? "_" : "") + std::to_string(suffix);
    }
    name = attempt;
    earlier.insert(rtl::AnsiUpperCase(name));
  }
}

}  // namespace qvx

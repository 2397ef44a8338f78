#include "engine/executor/column_names.h"

#include <string_view>
#include <utility>

#include "engine/core/random_name.h"
#include "engine/schema/definition_names.h"

namespace qvx {

std::string MakeExpressionName() {
  return MakeRandomName("Expr");
}

void MakeNamesUnique(std::vector<std::string>& names) {
  // The names of a select list are few: each is compared with those before it in place, without
  // upper-cased copies in a set.
  for (size_t i = 0; i < names.size(); ++i) {
    const auto taken = [&names, i](std::string_view attempt) {
      for (size_t j = 0; j < i; ++j) {
        if (SameIdentifier(names[j], attempt)) return true;
      }
      return false;
    };
    if (!taken(names[i])) continue;
    std::string attempt = names[i];
    // Each attempt is longer than the one before, so the loop ends once it passes every
    // earlier name.
    for (int suffix = 1; taken(attempt); ++suffix) {
      attempt += (suffix == 1 ? "_" : "") + std::to_string(suffix);
    }
    names[i] = std::move(attempt);
  }
}

}  // namespace qvx

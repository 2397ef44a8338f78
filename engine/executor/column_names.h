#pragma once
// The names of an operator's output columns: a computed column without a name of its own is
// called "Expr" and a random number, and a name that an earlier column already has is extended
// until it is unique (X, X_1, X_12, X_123, ...).

#include <string>
#include <vector>

namespace qvx {

// "Expr" followed by a number below 1,000,000 from the one generator of random names.
std::string MakeExpressionName();

// Every name from the second on that equals an earlier one (ignoring case) is extended, first by
// "_1", then by the next number appended to the previous attempt, until no earlier name equals it.
void MakeNamesUnique(std::vector<std::string>& names);

}  // namespace qvx

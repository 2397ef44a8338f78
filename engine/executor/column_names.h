#pragma once
// The names of an operator's output columns: a computed column without a name of its own is
// called "Expr" and a random number, and a name that an earlier column already has is extended
// until it is unique (X, X_1, X_12, X_123, ...).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// "Expr" followed by a number below 1,000,000 from the one generator of random names.
std::string MakeExpressionName();

// Every name from the second on that equals an earlier one (ignoring case) is extended, first by
// "_1", then by the next number appended to the previous attempt, until no earlier name equals it.
void MakeNamesUnique(std::vector<std::string>& names);

// The unique names of a row's columns so far, kept so that more columns can be added behind them:
// a join's columns are its left child's and then its right child's, so it takes over the set its
// left child made and adds only the right child's names, where making the whole list unique again
// at each join step hashed and compared every column below it once more. Adding gives the names
// MakeNamesUnique gives the whole list; it holds ASCII names only (they compare by a hash that
// ignores case).
class TQVXUniqueNames {
 public:
  // Extends each of names as MakeNamesUnique would behind the names already held, and adds them.
  // False, with nothing changed, when a name is not ASCII.
  bool AddAll(std::vector<std::string>& names);
  size_t Count() const { return names_.size(); }

 private:
  size_t FindSlot(std::string_view name, size_t hash, bool& found) const;
  void Grow();

  std::vector<std::string> names_;
  std::vector<size_t> hashes_;
  // Open addressing: the position in names_ of each name, -1 in a free slot.
  std::vector<int32_t> slots_;
};

}  // namespace qvx

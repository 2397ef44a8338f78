#pragma once
// The names of an operator's output columns: a computed column without a name of its own is
// called "Expr" and a random number, and a name that an earlier column already has is extended
// until it is unique (X, X_1, X_12, X_123, ...).

#include <array>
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
// a join's columns are its left child's and then its right child's, so it carries on the set its
// left child made and adds only the right child's names, where making the whole list unique again
// at each join step hashed and compared every column below it once more. Adding gives the names
// MakeNamesUnique gives the whole list; it holds ASCII names only (they compare by a hash that
// ignores case). The names a set held first stay where they are, so a child whose names are the
// first ones of its parent's set finds its own columns by name in that set as well.
class TQVXUniqueNames {
 public:
  // Extends each of names as MakeNamesUnique would behind the names already held, and adds them.
  // False, with nothing changed, when a name is not ASCII.
  bool AddAll(std::vector<std::string>& names) {
    return AddEach(names.size(), [&names](size_t k) -> std::string& { return names[k]; });
  }
  // The same for count names where they stand (name_at(k) gives the k-th as a std::string&), so
  // that an operator makes the names of its links unique in the links themselves.
  template <typename TNameAt>
  bool AddEach(size_t count, const TNameAt& name_at) {
    for (size_t k = 0; k < count; ++k)
      if (!IsAscii(name_at(k))) return false;
    MakeRoom(count);
    for (size_t k = 0; k < count; ++k) Add(name_at(k));
    return true;
  }
  size_t Count() const { return names_.size(); }
  // The position of the name held equal to name (ignoring case, as SameIdentifier compares);
  // -1 when none is, and for a name that is not ASCII, which may equal an ASCII one in a way
  // the hash does not see.
  int32_t Find(std::string_view name) const;
  // The hash of the name held at position, which ignores ASCII case.
  size_t HashAt(size_t position) const { return hashes_[position]; }

 private:
  static bool IsAscii(std::string_view name);
  void MakeRoom(size_t count);
  // Extends name until no name held equals it, and adds it.
  void Add(std::string& name);
  size_t FindSlot(std::string_view name, size_t hash, bool& found) const;
  void Grow();

  std::vector<std::string> names_;
  std::vector<size_t> hashes_;
  // Open addressing: the position in names_ of each name, -1 in a free slot.
  std::vector<int32_t> slots_;
};

// The names that the columns of an operator and of every operator below it go by (names, shown
// names, the names of the columns they pass up), as a filter: a search for a column by name goes
// down to every operator of a tree, and a subtree none of whose columns goes by the name finds
// nothing there. It may let through a name that none has, never the reverse. A name beyond ASCII
// may equal an ASCII one under simple case mapping, so such a name, held or sought, gets through.
class TQVXNameFilter {
 public:
  // A sought name as a filter reads it: its hash is worked out when a filter first asks (one that
  // lets every name through never does).
  class TProbe {
   public:
    explicit TProbe(std::string_view name) : name_(name) {}

   private:
    friend class TQVXNameFilter;
    void WorkOut() const;
    std::string_view name_;
    mutable bool worked_out_ = false;
    mutable size_t first_ = 0;
    mutable size_t second_ = 0;
    // Every filter lets the name through (empty, or beyond ASCII).
    mutable bool passes_ = true;
  };

  void Add(std::string_view name);
  // A name by its hash as TQVXUniqueNames keeps it (an ASCII name's).
  void AddHash(size_t hash);
  void Add(const TQVXNameFilter& other);
  bool MayHold(const TProbe& probe) const;

 private:
  // Two bits of 256 per name, chosen by its hash that ignores ASCII case.
  static constexpr size_t kWords = 4;
  static void Bits(size_t hash, size_t& first, size_t& second);
  std::array<uint64_t, kWords> bits_{};
  bool holds_every_name_ = false;
};

}  // namespace qvx

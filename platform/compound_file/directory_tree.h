#pragma once
// The red-black tree in which a compound document's directory keeps the children of a storage.
// The tree is built balanced from the sorted names: every level but the deepest is full, the
// deepest level is red and the rest black, so every path from the top to a missing child passes
// the same number of black entries and no red entry has a red child.

#include <cstdint>
#include <string>
#include <vector>

namespace compound_file {

inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

enum class TreeColor : uint8_t { Red = 0, Black = 1 };

struct TreeLinks {
  uint32_t left = kNoStream;
  uint32_t right = kNoStream;
  TreeColor color = TreeColor::Black;
};

struct SiblingTree {
  // The entry the parent's child field names; kNoStream for no children.
  uint32_t top = kNoStream;
  // links[i] belongs to names[i].
  std::vector<TreeLinks> links;
};

// Builds the tree over names (all distinct in the directory's order); the entry numbers in the
// result are first_entry + the name's index.
SiblingTree BuildSiblingTree(const std::vector<std::u16string>& names, uint32_t first_entry);

}  // namespace compound_file

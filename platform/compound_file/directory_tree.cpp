#include "platform/compound_file/directory_tree.h"

#include <algorithm>
#include <numeric>

#include "platform/compound_file/stream_name.h"

namespace compound_file {
namespace {

struct Builder {
  const std::vector<size_t>& sorted;
  uint32_t first_entry;
  SiblingTree& tree;
  int red_depth;

  // Makes sorted[lo, hi) a subtree at the given depth; returns its top entry.
  uint32_t Build(size_t lo, size_t hi, int depth) {
    if (lo >= hi) return kNoStream;
    const size_t mid = lo + (hi - lo) / 2;
    const size_t name_index = sorted[mid];
    TreeLinks& links = tree.links[name_index];
    links.color = depth == red_depth ? TreeColor::Red : TreeColor::Black;
    const uint32_t left = Build(lo, mid, depth + 1);
    const uint32_t right = Build(mid + 1, hi, depth + 1);
    tree.links[name_index].left = left;
    tree.links[name_index].right = right;
    return first_entry + static_cast<uint32_t>(name_index);
  }
};

// Levels of a tree of n entries built by halving: the smallest h with 2^h - 1 >= n.
int LevelCount(size_t n) {
  int levels = 0;
  while (((size_t{1} << levels) - 1) < n) ++levels;
  return levels;
}

}  // namespace

SiblingTree BuildSiblingTree(const std::vector<std::u16string>& names, uint32_t first_entry) {
  SiblingTree tree;
  tree.links.resize(names.size());
  std::vector<size_t> sorted(names.size());
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  // Upper-cased once per name, not once per comparison.
  std::vector<std::u16string> keys;
  keys.reserve(names.size());
  for (const std::u16string& name : names) keys.push_back(StreamNameKey(name));
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
    if (names[a].size() != names[b].size()) return names[a].size() < names[b].size();
    return keys[a] < keys[b];
  });
  const int levels = LevelCount(names.size());
  // A full tree is all black; otherwise the partly filled deepest level is red. The top of the
  // tree is black in either case (a single entry is a full tree of one level).
  const bool full = names.size() == (size_t{1} << levels) - 1;
  const int red_depth = full ? -1 : levels - 1;
  Builder builder{sorted, first_entry, tree, red_depth};
  tree.top = builder.Build(0, sorted.size(), 0);
  return tree;
}

}  // namespace compound_file

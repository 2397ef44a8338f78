/*
 * Builds the sibling tree for every size from 0 to 70 names. Each time it checks that the top is
 * black, that an in-order walk yields the names in strictly increasing directory order, that every
 * path has the same number of black entries, and that no red entry has a red parent. A second test
 * pins down the name order: length first, then case-blind comparison.
 */
#include "platform/compound_file/directory_tree.h"

#include <gtest/gtest.h>

#include "platform/compound_file/stream_name.h"

namespace compound_file {
namespace {

// Entries are numbered from 1 (the tree is built with first_entry 1), so entry - 1 indexes links
// and names.
struct Walk {
  const std::vector<std::u16string>& names;
  const SiblingTree& tree;
  std::vector<std::u16string> in_order;
  int black_height = -1;

  void Visit(uint32_t entry, int blacks, bool parent_red) {
    if (entry == kNoStream) {
      // The first missing child reached sets the black height that every later path must match.
      if (black_height < 0) black_height = blacks;
      EXPECT_EQ(blacks, black_height) << "paths differ in black entries";
      return;
    }
    const TreeLinks& links = tree.links.at(entry - 1);
    const bool red = links.color == TreeColor::Red;
    EXPECT_FALSE(red && parent_red) << "red entry under a red entry";
    Visit(links.left, blacks + (red ? 0 : 1), red);
    in_order.push_back(names[entry - 1]);
    Visit(links.right, blacks + (red ? 0 : 1), red);
  }
};

TEST(DirectoryTreeTest, EveryTreeSizeIsAValidRedBlackTreeInNameOrder) {
  std::vector<std::u16string> names;
  // The tree is built before name n is added, so pass n checks n names, starting with the empty
  // tree.
  for (int n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    const SiblingTree tree = BuildSiblingTree(names, 1);
    Walk walk{names, tree, {}};
    if (n > 0) {
      EXPECT_EQ(tree.links.at(tree.top - 1).color, TreeColor::Black);
    }
    walk.Visit(tree.top, 0, false);
    // A walk that finds every name confirms that each entry is reachable exactly once.
    ASSERT_EQ(walk.in_order.size(), names.size());
    for (size_t i = 1; i < walk.in_order.size(); ++i) {
      EXPECT_LT(CompareStreamNames(walk.in_order[i - 1], walk.in_order[i]), 0);
    }
    // Names of mixed lengths and cases, added in no particular order.
    std::u16string next(static_cast<size_t>(1 + (n * 7) % 5), static_cast<char16_t>(u'a' + n % 26));
    next[0] = static_cast<char16_t>((n % 2 ? u'A' : u'a') + (n * 11) % 26);
    next += static_cast<char16_t>(u'0' + n / 26);
    names.push_back(next);
  }
}

TEST(DirectoryTreeTest, ShorterNamesSortFirstAndCaseIsIgnored) {
  EXPECT_LT(CompareStreamNames(u"Zz", u"aaa"), 0);
  EXPECT_LT(CompareStreamNames(u"abc", u"ABD"), 0);
  EXPECT_EQ(CompareStreamNames(u"Workbook", u"WORKBOOK"), 0);
  EXPECT_EQ(CompareStreamNames(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
}

}  // namespace
}  // namespace compound_file

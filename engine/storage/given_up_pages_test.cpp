#include "engine/storage/given_up_pages.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvx {
namespace {

TEST(GivenUpPagesTest, RemembersEachPageUntilLimitMoreAreGivenUpOrItIsRecalled) {
  TQVXGivenUpPages pages;
  pages.SetLimit(3);  // a table of 8 slots
  EXPECT_EQ(pages.Recall(1), std::nullopt);
  pages.Remember(1, 10);
  pages.Remember(2, 20);
  pages.Remember(3, 30);
  EXPECT_EQ(pages.Recall(2), std::optional<uint64_t>(20));
  EXPECT_EQ(pages.Recall(2), std::nullopt) << "a page recalled is forgotten";

  // Three pages given up after it: 1 is forgotten, 3 (one after it) is not.
  pages.Remember(4, 40);
  EXPECT_EQ(pages.Recall(1), std::nullopt);
  EXPECT_EQ(pages.Recall(3), std::optional<uint64_t>(30));

  // Recalled and given up again, a page answers with its later stamp.
  EXPECT_EQ(pages.Recall(4), std::optional<uint64_t>(40));
  pages.Remember(4, 45);
  EXPECT_EQ(pages.Recall(4), std::optional<uint64_t>(45));

  // 5 and 13 share a slot: the later one takes it.
  pages.Remember(5, 50);
  pages.Remember(13, 130);
  EXPECT_EQ(pages.Recall(5), std::nullopt);
  EXPECT_EQ(pages.Recall(13), std::optional<uint64_t>(130));

  pages.Remember(6, 60);
  pages.Clear();
  EXPECT_EQ(pages.Recall(6), std::nullopt);
  pages.SetLimit(0);
  pages.Remember(7, 70);
  EXPECT_EQ(pages.Recall(7), std::nullopt) << "a limit of 0 remembers nothing";
}

}  // namespace
}  // namespace qvx

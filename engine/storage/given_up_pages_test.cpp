#include "engine/storage/given_up_pages.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvx {
namespace {

TEST(GivenUpPagesTest, RemembersTheLastPagesGivenUpEachUntilRecalled) {
  TQVXGivenUpPages pages;
  pages.SetLimit(3);
  pages.Remember(1, 10);
  pages.Remember(2, 20);
  pages.Remember(3, 30);
  EXPECT_EQ(pages.Recall(2), std::optional<uint64_t>(20));
  EXPECT_EQ(pages.Recall(2), std::nullopt) << "a page recalled is forgotten";
  EXPECT_EQ(pages.Count(), 2);

  // Full: the oldest entry (1) makes room, and the recalled one's place passes without a trace.
  pages.Remember(4, 40);
  EXPECT_EQ(pages.Recall(1), std::nullopt);
  pages.Remember(5, 50);
  EXPECT_EQ(pages.Count(), 3);
  EXPECT_EQ(pages.Recall(3), std::optional<uint64_t>(30));

  // A page recalled and given up again keeps its later stamp when its earlier entry's turn comes.
  EXPECT_EQ(pages.Recall(4), std::optional<uint64_t>(40));
  pages.Remember(4, 45);
  pages.Remember(6, 60);  // the entry (4, 40) comes round: 4 stays, given up since
  pages.Remember(7, 70);
  EXPECT_EQ(pages.Recall(4), std::optional<uint64_t>(45));
  EXPECT_EQ(pages.Recall(5), std::nullopt) << "the oldest of a full history goes";
  EXPECT_EQ(pages.Recall(6), std::optional<uint64_t>(60));

  // A new limit starts afresh; none remembers nothing.
  pages.SetLimit(2);
  EXPECT_EQ(pages.Count(), 0);
  pages.SetLimit(0);
  pages.Remember(8, 80);
  EXPECT_EQ(pages.Recall(8), std::nullopt);
}

}  // namespace
}  // namespace qvx

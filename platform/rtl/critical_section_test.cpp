/*
 * Tests TCriticalSection with gtest: the holding thread may enter again, another thread's TryEnter
 * fails until every entry is left, and the guard serialises increments from four threads.
 */
#include "platform/rtl/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace rtl {
namespace {

// Runs TryEnter on a fresh thread, which leaves at once if it got in, so the result says whether
// the section is free for other threads.
bool TryFromAnotherThread(TCriticalSection& section) {
  bool entered = false;
  std::thread([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  }).join();
  return entered;
}

TEST(CriticalSectionTest, TheOwnerMayEnterAgainOthersWait) {
  TCriticalSection section;
  {
    TCriticalSectionGuard outer(section);
    {
      TCriticalSectionGuard inner(section);
      EXPECT_TRUE(section.TryEnter());
      section.Leave();
    }
    EXPECT_FALSE(TryFromAnotherThread(section));  // still held once
  }
  EXPECT_TRUE(TryFromAnotherThread(section));
}

TEST(CriticalSectionTest, SerialisesThreads) {
  TCriticalSection section;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        TCriticalSectionGuard guard(section);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  // Four threads each make 10000 guarded increments; any lost update would leave fewer than 40000.
  EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace rtl

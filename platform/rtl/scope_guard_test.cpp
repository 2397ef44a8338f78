/*
 * Checks when the scope guards run their steps: ScopeGuard only on an exception from its own scope
 * unless dismissed, RunNow once with its error passed on, ScopeExit on every exit, and a failing
 * step never replacing the error already in flight.
 */
#include "platform/rtl/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace rtl {
namespace {

TEST(ScopeGuardTest, UndoesOnlyWhenTheScopeFails) {
  int undone = 0;
  {
    ScopeGuard undo([&] { ++undone; });
  }
  EXPECT_EQ(undone, 0);
  EXPECT_THROW(
      {
        ScopeGuard undo([&] { ++undone; });
        throw std::runtime_error("ME PORT");
      },
      std::runtime_error);
  EXPECT_EQ(undone, 1);
  EXPECT_THROW(
      {
        ScopeGuard undo([&] { ++undone; });
        undo.Dismiss();
        throw std::runtime_error("ME PORT");
      },
      std::runtime_error);
  EXPECT_EQ(undone, 1);
}

TEST(ScopeGuardTest, AFailingUndoKeepsTheFirstError) {
  try {
    // This step throws while the scope unwinds; the destructor swallows it, since a second
    // exception escaping during unwinding would call std::terminate.
    ScopeGuard undo([] { throw std::runtime_error("undo"); });
    throw std::runtime_error("KORVEX CL 70");
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "KORVEX CL 70");
  }
}

TEST(ScopeGuardTest, RunNowRunsOnceAndReportsItsError) {
  int runs = 0;
  {
    ScopeGuard finish([&] { ++runs; });
    // RunNow clears the guard, so the destructor does not run the step a second time.
    finish.RunNow();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        ScopeGuard finish([&] {
          ++runs;
          throw std::runtime_error("finish");
        });
        finish.RunNow();
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
}

// A guard made inside a destructor that runs during unwinding tells that scope's own failure
// from the error already on its way.
struct UnwindingWork {
  int& undone;
  bool fail;
  ~UnwindingWork() {
    try {
      // Built while "outer" unwinds, the guard records one uncaught exception and runs its step
      // only when the count grows past that.
      ScopeGuard undo([&] { ++undone; });
      if (fail) throw std::runtime_error("inner");
    } catch (const std::runtime_error&) {  // the test's outer error is the one that matters
    }
  }
};

void FailWhileUnwinding(int& undone, bool inner_fails) {
  UnwindingWork work{undone, inner_fails};
  throw std::runtime_error("outer");
}

TEST(ScopeGuardTest, CountsOnlyErrorsOfItsOwnScope) {
  int undone = 0;
  // Without an inner failure the count stays at one, so nothing is undone even though an exception
  // is in flight.
  EXPECT_THROW(FailWhileUnwinding(undone, false), std::runtime_error);
  EXPECT_EQ(undone, 0);
  EXPECT_THROW(FailWhileUnwinding(undone, true), std::runtime_error);
  EXPECT_EQ(undone, 1);
}

TEST(ScopeExitTest, RunsOnEveryWayOut) {
  int runs = 0;
  {
    ScopeExit always([&] { ++runs; });
  }
  EXPECT_THROW(
      {
        ScopeExit always([&] { ++runs; });
        throw std::runtime_error("ME PORT");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace rtl

// The show rule of the wait dialog on a fake clock, and a copy stopped by its Abort button.

#include "engine/components/wait_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/clock.h"

namespace qvx {
namespace {

TEST(WaitDialogTest, ShowsAfterHalfASecondOnlyWhileOpenAndAtMostHalfDone) {
  struct Case {
    int percent_at_timer;
    bool close_first;
    bool shown;
  };
  for (const Case& c :
       {Case{10, false, true}, Case{50, false, true}, Case{60, false, false}, Case{10, true, false}}) {
    rtl::FakeClock clock(1000);
    TfrmWait wait(clock);
    wait.SetProgress(0);
    wait.ShowWaitDialog("Copy Table...");
    clock.Advance(499);
    wait.SetProgress(c.percent_at_timer);
    EXPECT_FALSE(wait.Shown());
    if (c.close_first) wait.CloseWaitDialog();
    clock.Advance(1);
    wait.Poll();
    EXPECT_EQ(wait.Shown(), c.shown) << c.percent_at_timer;
    // The timer fires once: a later drop below half does not bring the dialog.
    wait.SetProgress(5);
    EXPECT_EQ(wait.Shown(), c.shown);
  }
}

TEST(WaitDialogTest, BackgroundModeBringsTheDialogBackHalfASecondAfterARestore) {
  rtl::FakeClock clock(0xFFFFFF00u);  // across a wrap of the tick count
  TfrmWait wait(clock);
  wait.ShowWaitDialog("Repairing Database...");
  clock.Advance(600);
  wait.SetProgress(20);
  ASSERT_TRUE(wait.Shown());
  wait.BackgroundModeClicked();
  EXPECT_FALSE(wait.Shown());
  clock.Advance(2000);
  wait.SetProgress(30);
  EXPECT_FALSE(wait.Shown());
  wait.RestoredFromBackground();
  clock.Advance(499);
  wait.Poll();
  EXPECT_FALSE(wait.Shown());
  clock.Advance(1);
  wait.Poll();
  EXPECT_TRUE(wait.Shown());
  EXPECT_EQ(wait.Message(), "Repairing Database...");
  wait.AbortClicked();
  EXPECT_TRUE(wait.Cancelled());
  wait.CloseWaitDialog();
  EXPECT_FALSE(wait.Shown());
}

TEST(WaitDialogTest, PendingEventsAreProcessedAtMostEveryFiftyMilliseconds) {
  rtl::FakeClock clock(0);
  TfrmWait wait(clock);
  EXPECT_TRUE(wait.EventsDue());
  clock.Advance(49);
  EXPECT_FALSE(wait.EventsDue());
  clock.Advance(1);
  EXPECT_TRUE(wait.EventsDue());
}

}  // namespace
}  // namespace qvx

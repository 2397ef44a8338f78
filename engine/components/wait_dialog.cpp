/*
 * Keeps the wait dialog's state and decides when its form appears. ShowWaitDialog resets the flags
 * and arms a one-shot timer, and Poll, also reached through SetProgress, fires it once the delay
 * has passed. Hide, background mode, restore and close all act through these shared flags, and the
 * view is only told when it is present.
 */
#include "engine/components/wait_dialog.h"

#include <algorithm>

#include "platform/rtl/clock.h"

namespace qvx {

void TfrmWait::ShowWaitDialog(std::string_view message) {
  message_ = message;
  cancelled_ = false;
  shown_ = false;
  closed_ = false;
  in_background_ = false;
  timer_enabled_ = true;
  timer_start_ = clock_.TickCount();
}

void TfrmWait::SetProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  Poll();
}

void TfrmWait::Poll() {
  if (!timer_enabled_) return;
  // Unsigned difference: right across a wrap of the tick count.
  if (clock_.TickCount() - timer_start_ < kShowDelay) return;
  // Disarmed before the rule is checked, so the timer fires once: a later drop in progress cannot
  // bring the dialog.
  timer_enabled_ = false;
  if (closed_ || progress_ > kLatestShowPercent) return;
  shown_ = true;
  if (view_ != nullptr) view_->ShowForm(message_);
}

bool TfrmWait::EventsDue() {
  const uint32_t now = clock_.TickCount();
  // The first call is always due; from 0, a call at 49 is not, and one at 50 is.
  if (events_started_ && now - last_events_ < kEventInterval) return false;
  events_started_ = true;
  last_events_ = now;
  return true;
}

void TfrmWait::Hide() {
  timer_enabled_ = false;
  if (!shown_) return;
  shown_ = false;
  if (view_ != nullptr) view_->HideForm();
}

void TfrmWait::BackgroundModeClicked() {
  in_background_ = true;
  Hide();
  if (view_ != nullptr) view_->MinimiseApplication();
}

void TfrmWait::RestoredFromBackground() {
  if (!in_background_ || closed_) return;
  in_background_ = false;
  // The dialog may come back through the timer, as at the start.
  const bool was_cancelled = cancelled_;
  ShowWaitDialog(std::string(message_));
  // ShowWaitDialog clears the Abort mark, so a restore puts it back.
  cancelled_ = was_cancelled;
}

void TfrmWait::CloseWaitDialog() {
  in_background_ = false;
  Hide();
  if (view_ != nullptr) view_->RestoreApplication();
  // Set after the view is told; Poll then never shows the form again.
  closed_ = true;
}

}  // namespace qvx

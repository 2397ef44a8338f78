#pragma once
// TfrmWait: the rules of the progress dialog of long operations, apart from its window. The
// dialog appears only 500 ms after ShowWaitDialog, and then only when the operation was not
// closed meanwhile and stands at 50 % or below; "Abort" marks it cancelled, so that the
// operation stops at its next progress call; "Background Mode" hides it and minimises the
// application, and a restore arms the 500 ms timer again. The timer runs on an injectable clock
// and is looked at whenever the operation reports progress or the form's event loop polls it.
//
// The application's form implements TWaitView and forwards its buttons here; without a view the
// dialog keeps its state only (what the engine's tests read).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/components/engine_dialogs.h"

namespace rtl {
class Clock;
}

namespace qvx {

class TfrmWait final : public TQVXWaitDialog {
 public:
  static constexpr uint32_t kShowDelay = 500;
  static constexpr int kLatestShowPercent = 50;
  // Pending window messages are processed at most this often during an operation.
  static constexpr uint32_t kEventInterval = 50;

  class TWaitView {
   public:
    virtual ~TWaitView() = default;
    virtual void ShowForm(std::string_view message) = 0;
    virtual void HideForm() = 0;
    virtual void MinimiseApplication() = 0;
    virtual void RestoreApplication() = 0;
  };

  explicit TfrmWait(rtl::Clock& clock, TWaitView* view = nullptr) : clock_(clock), view_(view) {}

  void ShowWaitDialog(std::string_view message) override;
  void SetProgress(int percent) override;
  bool Cancelled() const override { return cancelled_; }
  void CloseWaitDialog() override;

  // The timer event: shows the form when its time has come and the rule allows.
  void Poll();
  // True at most once per kEventInterval: the caller then processes pending messages.
  bool EventsDue() override;
  void AbortClicked() { cancelled_ = true; }
  void BackgroundModeClicked();
  // The application was restored from the background.
  void RestoredFromBackground();

  bool Shown() const { return shown_; }
  bool Closed() const { return closed_; }
  int Progress() const { return progress_; }
  const std::string& Message() const { return message_; }

 private:
  void Hide();

  rtl::Clock& clock_;
  TWaitView* view_;
  std::string message_ = "Wait...";
  int progress_ = 0;
  bool timer_enabled_ = false;
  uint32_t timer_start_ = 0;
  uint32_t last_events_ = 0;
  bool events_started_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool cancelled_ = false;
  bool in_background_ = false;
};

}  // namespace qvx

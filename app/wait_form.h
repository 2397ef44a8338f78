#pragma once
// TWaitForm: the wait dialog of long engine operations as a Qt window, "Please Wait..." (312 x 118):
// the message, a progress bar from 0 to 100, "Abort" and "Background Mode". When it shows is the
// engine's rule (TfrmWait): not before 500 ms have passed, and only while the operation runs and
// stands at 50 % or below. While it shows, the program's other windows take no input. "Abort"
// marks the operation cancelled; "Background Mode" hides the dialog and minimises the program,
// and when the program is restored the dialog may come back by the same rule.

#include <QtWidgets/QDialog>
#include <memory>
#include <string_view>

#include "engine/components/wait_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rtl {
class Clock;
}

namespace app {

class TWaitForm final : public QDialog, public qvx::TQVXWaitDialog, private qvx::TfrmWait::TWaitView {
 public:
  explicit TWaitForm(rtl::Clock& clock);
  ~TWaitForm() override;
  TWaitForm(const TWaitForm&) = delete;
  TWaitForm& operator=(const TWaitForm&) = delete;

  void ShowWaitDialog(std::string_view message) override;
  void SetProgress(int percent) override;
  bool Cancelled() const override { return rules_.Cancelled(); }
  void CloseWaitDialog() override;

  // The timer's look at the show rule (also run by every progress report).
  void ShowFormOnTimer();

  QLabel& lMessage() const { return *message_; }
  QProgressBar& pb() const { return *progress_; }
  QPushButton& btnCancel() const { return *cancel_; }
  QPushButton& btnBgMode() const { return *background_; }
  const qvx::TfrmWait& Rules() const { return rules_; }

 private:
  void ShowForm(std::string_view message) override;
  void HideForm() override;
  void MinimiseApplication() override;
  void RestoreApplication() override;
  void ApplicationStateChanged(Qt::ApplicationState state);

  qvx::TfrmWait rules_;
  QLabel* message_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* background_ = nullptr;
  QTimer* show_timer_ = nullptr;
};

}  // namespace app

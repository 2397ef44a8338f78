/*
 * Builds the Qt wait dialog and wires it to rules_, the engine's show rule. The engine's
 * wait-dialog calls pass through to rules_, and rules_ acts on the window through the private view
 * methods ShowForm, HideForm, MinimiseApplication and RestoreApplication. A 50 ms timer polls
 * rules_ so that the form appears as soon as the rule allows. ShowWaitDialog starts the timer, and
 * so does a return of the program to the active state while the operation has not closed. ShowForm
 * and CloseWaitDialog stop it. The progress bar shows the value rules_ keeps rather than the raw
 * percent passed in.
 */
#include "app/wait_form.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <string>

namespace app {
namespace {

// How often the timer looks at the show rule while events run.
constexpr int kShowTimerInterval = 50;

}  // namespace

// rules_ receives this as its view through the private TWaitView base, so its decisions come back
// here.
TWaitForm::TWaitForm(rtl::Clock& clock) : QDialog(nullptr), rules_(clock, this) {
  setObjectName("frmWait");
  setWindowTitle("Please Wait...");
  setFixedSize(312, 118);
  // With CustomizeWindowHint and only the title hint, the dialog has a title bar but no close
  // button, and it stays above the other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setCursor(Qt::WaitCursor);
  // While it shows, the other windows take no input, yet the operation behind it goes on.
  setWindowModality(Qt::ApplicationModal);

  message_ = new QLabel("Wait...", this);
  message_->setObjectName("lMessage");
  message_->setGeometry(0, 0, 312, 49);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("pb");
  progress_->setGeometry(16, 64, 281, 16);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);

  cancel_ = new QPushButton("Abort", this);
  cancel_->setObjectName("btnCancel");
  cancel_->setGeometry(104, 89, 75, 25);
  cancel_->setDefault(true);
  background_ = new QPushButton("Background Mode", this);
  background_->setObjectName("btnBgMode");
  background_->setGeometry(192, 88, 105, 25);
  setTabOrder(cancel_, background_);

  connect(cancel_, &QPushButton::clicked, this, [this] { rules_.AbortClicked(); });
  connect(background_, &QPushButton::clicked, this, [this] {
    rules_.BackgroundModeClicked();
    // Runs pending events so that the hide and the minimising take effect at once, even while the
    // engine's operation keeps control.
    QApplication::processEvents();
  });
  show_timer_ = new QTimer(this);
  show_timer_->setInterval(kShowTimerInterval);
  connect(show_timer_, &QTimer::timeout, this, [this] { ShowFormOnTimer(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { ApplicationStateChanged(state); });
}

TWaitForm::~TWaitForm() = default;

void TWaitForm::ShowWaitDialog(std::string_view message) {
  // The length is passed explicitly because a string_view need not end in a zero byte.
  message_->setText(QString::fromUtf8(message.data(), static_cast<int>(message.size())));
  cancel_->setFocus();
  rules_.ShowWaitDialog(message);
  // Polling goes on until the rule shows the form or the dialog is closed.
  show_timer_->start();
}

void TWaitForm::SetProgress(int percent) {
  rules_.SetProgress(percent);
  progress_->setValue(rules_.Progress());
}

void TWaitForm::ShowFormOnTimer() {
  rules_.Poll();
}

void TWaitForm::CloseWaitDialog() {
  show_timer_->stop();
  rules_.CloseWaitDialog();
}

void TWaitForm::ShowForm(std::string_view message) {
  // Once the form is shown there is nothing left to poll for.
  show_timer_->stop();
  message_->setText(QString::fromUtf8(message.data(), static_cast<int>(message.size())));
  show();
  // Paints the dialog now, since the caller may not return to the event loop before the operation
  // ends.
  QApplication::processEvents();
}

void TWaitForm::HideForm() {
  hide();
}

void TWaitForm::MinimiseApplication() {
  // Skips this dialog itself, and leaves hidden windows alone so that they are not brought up
  // minimised.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->showMinimized();
}

void TWaitForm::RestoreApplication() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isMinimized()) window->showNormal();
}

void TWaitForm::ApplicationStateChanged(Qt::ApplicationState state) {
  // Only a return to the active state counts as a restore from background mode.
  if (state != Qt::ApplicationActive) return;
  rules_.RestoredFromBackground();
  // Polls again so the dialog can reappear by the same rule, unless the operation has already
  // closed it.
  if (!rules_.Closed()) show_timer_->start();
}

}  // namespace app

/*
 * Routes each request the engine makes to the borrowed prompts or to Qt. Questions and notices
 * become message boxes with fixed captions, the exception in flight goes to the exception display,
 * and each wait gets a new TWaitForm timed by the borrowed clock. The password form runs modally,
 * and the typed text is copied out only when the run ends in OK.
 */
#include "app/engine_dialogs_form.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <exception>

#include "app/password_form.h"
#include "app/prompts.h"
#include "app/wait_form.h"

namespace app {

bool TEngineDialogsForm::AskPassword(std::string_view name, std::string& password) {
  // The form is parented to whichever window is active, and QApplication::activeWindow gives null
  // when none is.
  TPasswordForm form(name, QApplication::activeWindow());
  if (prompts_.ShowModal(form) != mrOk) return false;
  // On any result but mrOk the function has already returned, so password keeps whatever it held
  // before.
  password = form.Pass().text().toStdString();
  // The edit is cleared only after the copy, so the typed text does not stay in the form once the
  // call returns.
  form.Pass().clear();
  return true;
}

bool TEngineDialogsForm::AskYesNo(std::string_view text) {
  return prompts_.MessageBox(std::string(text), std::string(kEngineConfirmCaption), TMessageButtons::YesNo) ==
         mrYes;
}

void TEngineDialogsForm::Inform(std::string_view text) {
  prompts_.ShowMessage(std::string(text), std::string(kEngineInformationCaption));
}

void TEngineDialogsForm::Warn(std::string_view text) {
  prompts_.ShowMessage(std::string(text), std::string(kEngineWarningCaption));
}

void TEngineDialogsForm::ProcessEvents() {
  QApplication::processEvents();
}

void TEngineDialogsForm::HandleException() {
  // This is meaningful only inside a catch handler, because outside one std::current_exception
  // gives an empty pointer.
  prompts_.ShowCaughtException(std::current_exception());
}

std::unique_ptr<qvx::TQVXWaitDialog> TEngineDialogsForm::CreateWaitDialog() {
  return std::make_unique<TWaitForm>(clock_);
}

}  // namespace app

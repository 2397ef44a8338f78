#include "app/engine_dialogs_form.h"

#include <QtWidgets/QApplication>
#include <exception>

#include "app/prompts.h"
#include "app/wait_form.h"

namespace app {

bool TEngineDialogsForm::AskPassword(std::string_view, std::string&) {
  return false;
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
  prompts_.ShowCaughtException(std::current_exception());
}

std::unique_ptr<qvx::TQVXWaitDialog> TEngineDialogsForm::CreateWaitDialog() {
  return std::make_unique<TWaitForm>(clock_);
}

}  // namespace app

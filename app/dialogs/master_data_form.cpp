/*
 * Wires the dialog's life into the subclass's handlers: FormShow runs only on shows the program
 * asks for, not on spontaneous ones from the window system, and FormClose runs before the base
 * done records the result.
 */
#include "app/dialogs/master_data_form.h"

#include <QtGui/QShowEvent>

#include "app/handler_guard.h"

namespace app {

TMasterDataForm::TMasterDataForm(TPrompts& prompts, const char* name, const char* caption, QWidget* parent)
    : TVesselForm(name, caption, parent), prompts_(prompts) {}

void TMasterDataForm::done(int result) {
  Guarded([this] { FormClose(); });
  TVesselForm::done(result);
}

void TMasterDataForm::showEvent(QShowEvent* event) {
  TVesselForm::showEvent(event);
  if (!event->spontaneous()) Guarded([this] { FormShow(); });
}

void TMasterDataForm::Guarded(const std::function<void()>& handler) {
  RunGuarded(prompts_, handler);
}

}  // namespace app

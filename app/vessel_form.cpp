/*
 * Makes each vessel form a named, titled modal dialog in the shared background colour.
 */
#include "app/vessel_form.h"

#include "app/window_style.h"

namespace app {

TVesselForm::TVesselForm(const char* name, const char* caption, QWidget* parent) : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  setModal(true);
  PaintBackground(*this);
}

}  // namespace app

#include "app/dialogs/measured_data_form.h"

#include <QtGui/QPalette>

namespace app {

TFormMeasuredData::TFormMeasuredData(QWidget* parent)
    : TVesselForm("FormMeasuredData", "Cylinder Measured Data", parent) {
  resize(640, 420);
  // The popup keeps the standard button-face colour, and has minimise and maximise buttons but no
  // close box.
  setAutoFillBackground(false);
  setPalette(QPalette());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
}

}  // namespace app

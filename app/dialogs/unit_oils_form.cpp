#include "app/dialogs/unit_oils_form.h"

namespace app {

TFormUnitOils::TFormUnitOils(QWidget* parent)
    : TVesselForm("FormUnitOils", "Configure Cylinder Unit", parent) {
  resize(520, 400);
}

}  // namespace app

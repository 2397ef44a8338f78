#include "app/dialogs/cylinder_oil_form.h"

namespace app {

TFormCylinderOil::TFormCylinderOil(QWidget* parent) : TVesselForm("FormCylinderOil", "Cylinder Oil", parent) {
  // A fixed dialog frame.
  setFixedSize(509, 405);
}

}  // namespace app

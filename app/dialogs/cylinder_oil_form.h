#pragma once
// TFormCylinderOil: the cylinder oil dialog, which keeps the list of cylinder-oil products.

#include "app/vessel_form.h"

namespace app {

class TFormCylinderOil final : public TVesselForm {
 public:
  explicit TFormCylinderOil(QWidget* parent = nullptr);
};

}  // namespace app

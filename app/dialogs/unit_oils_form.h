#pragma once
// TFormUnitOils: the unit oils dialog, which sets the cylinder oil of each cylinder unit of an engine.

#include "app/vessel_form.h"

namespace app {

class TFormUnitOils final : public TVesselForm {
 public:
  explicit TFormUnitOils(QWidget* parent = nullptr);
};

}  // namespace app

#pragma once
// TFormEngineDetails: the engine specifications dialog, where the crew keeps the vessel's engines and their
// alarm levels.

#include "app/vessel_form.h"

namespace app {

class TFormEngineDetails final : public TVesselForm {
 public:
  explicit TFormEngineDetails(QWidget* parent = nullptr);
};

}  // namespace app

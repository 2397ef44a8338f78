#pragma once
// TFormDataSheet: the holder of the engine data sheet report, the seventh form made at start-up.
// It is never shown itself: the report it holds is filled from one sample and opened in the print
// preview.

#include "app/vessel_form.h"

namespace app {

class TFormDataSheet final : public TVesselForm {
 public:
  explicit TFormDataSheet(QWidget* parent = nullptr);
};

}  // namespace app

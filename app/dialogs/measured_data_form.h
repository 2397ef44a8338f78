#pragma once
// TFormMeasuredData: the measured-data popup, an older way of entering the per-unit readings of a sample.

#include "app/vessel_form.h"

namespace app {

class TFormMeasuredData final : public TVesselForm {
 public:
  explicit TFormMeasuredData(QWidget* parent = nullptr);
};

}  // namespace app

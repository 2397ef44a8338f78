#pragma once
// TFormSearchEngineData: the sample search dialog, which lists every stored sample, newest first, and keeps
// the SampleID last picked in it.

#include "app/vessel_form.h"

namespace app {

class TFormSearchEngineData final : public TVesselForm {
 public:
  explicit TFormSearchEngineData(QWidget* parent = nullptr);
};

}  // namespace app

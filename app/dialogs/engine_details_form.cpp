#include "app/dialogs/engine_details_form.h"

namespace app {

TFormEngineDetails::TFormEngineDetails(QWidget* parent)
    : TVesselForm("FormEngineDetails", "Engine Specifications", parent) {
  resize(760, 560);
}

}  // namespace app

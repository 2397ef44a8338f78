#include "app/dialogs/search_engine_data_form.h"

namespace app {

TFormSearchEngineData::TFormSearchEngineData(QWidget* parent)
    : TVesselForm("FormSearchEngineData", "Search Engine", parent) {
  resize(992, 379);
}

}  // namespace app

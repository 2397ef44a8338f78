#include "app/reports/data_sheet_form.h"

namespace app {

TFormDataSheet::TFormDataSheet(QWidget* parent) : TVesselForm("FormDataSheet", "Engine Data Sheet", parent) {
  // The report's printable width: 720 pixels at 96 per inch on a Letter page.
  resize(720, 960);
}

}  // namespace app

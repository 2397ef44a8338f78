/*
 * Finds a band by name: the first match in print order, or nullptr.
 */
#include "app/reports/report_layout.h"

namespace app {

const TReportBand* TReportLayout::Band(const std::string& name) const {
  for (const TReportBand& band : Bands) {
    if (band.Name == name) return &band;
  }
  return nullptr;
}

}  // namespace app

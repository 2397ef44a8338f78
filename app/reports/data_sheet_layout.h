#pragma once
// The engine data sheet's own layout: the page header with the artwork and the notice, the
// DripOil band with the field grid, and the remarks band. Letter paper, portrait, 12.7 mm
// margins: a printable area of 720 x 960 pixels.

#include <string>
#include <vector>

#include "app/reports/report_layout.h"

namespace app {

// The names of the value labels, in the order of the field grid.
const std::vector<std::string>& DataSheetValueLabels();
// The names of the mark labels (the check boxes' labels and the lubricator detail).
const std::vector<std::string>& DataSheetMarkLabels();

TReportLayout BuildDataSheetLayout();

}  // namespace app

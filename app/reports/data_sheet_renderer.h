#pragma once
// Paints the engine data sheet onto a printer or a PDF writer with one QPainter: page 1 holds the
// page header and the DripOil band, shrunk together to the printable height, and page 2 the
// remarks band at full size.

#include <map>
#include <string>
#include <vector>

#include "app/reports/report_layout.h"

class QPagedPaintDevice;

namespace app {

// Letter, portrait, 12.7 mm margins on every side.
void SetUpDataSheetPage(QPagedPaintDevice& device);

void RenderDataSheet(const TReportLayout& layout, const std::map<std::string, std::string>& captions,
                     const std::map<std::string, std::vector<std::string>>& memos, QPagedPaintDevice& device);

}  // namespace app

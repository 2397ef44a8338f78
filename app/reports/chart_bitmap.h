#pragma once
// The trend chart saved as a Windows bitmap, and the file name proposed for it.

#include <string>

#include "platform/rtl/date_time.h"

namespace app {

class TTrendChart;

// The engine designation (a "/" in it made "-", so it names no folder), "-", then month, day,
// two-digit year, hour, minute and second joined by "-": ME1 at 2009-03-07 14:05:09 gives
// "ME1-3-7-09-14-5-9". The date texts are formed on a copy of the process-wide settings, which
// stay as they are.
std::string ProposedChartFileName(const std::string& designation, rtl::TDateTime now);

// Draws the chart, its overlay included, onto a white image of its size and writes it to path as
// a 24-bit bitmap, over an existing file. A file that cannot be written raises the stream error.
void SaveChartBitmap(TTrendChart& chart, const std::string& path);

}  // namespace app

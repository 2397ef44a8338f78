#pragma once
// The screens of the sample work for korvex_screenshots, on the screenshots' fixture fleet: the
// Data Entry page filled for the six units of ME PORT, the Historical Data page with a sample
// loaded, the search dialog listing the samples and the measured-data popup with the loaded
// sample's readings.

#include <functional>
#include <string>

class QWidget;

namespace app {

class TApplicationForms;

using TSaveScreen = std::function<void(QWidget& widget, const std::string& path)>;

void SaveSampleScreens(TApplicationForms& forms, const std::string& folder, const TSaveScreen& save);

}  // namespace app

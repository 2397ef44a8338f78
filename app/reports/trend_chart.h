#pragma once
// The chart control of the Charting page: the trend of one engine's readings per cylinder unit.

class QWidget;

namespace app {

// A new empty chart, named "Chart", with no title, owned by parent.
QWidget* CreateTrendChart(QWidget* parent);

}  // namespace app

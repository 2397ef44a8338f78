#pragma once
// TTrendChart: the chart control of the Charting page, the trend of one engine's readings with a
// series per cylinder unit. A view on one chart with a value axis left and bottom; a drawing
// begins with Clear and BeginDrawing, adds the units' series and applies the axis rules after
// each unit. Over the chart lies an overlay that calls the after-draw handler at every paint, on
// screen and into a bitmap alike, so the alarm lines follow the chart wherever it is drawn. A
// paint on screen covers only the parts that changed, so whatever the handler draws from is
// followed: a new drawing, axes, plot area or handler repaints the whole overlay, and so does
// RefreshAfterDraw, which the owner calls when the handler's own inputs change. The units' legend
// stands beside the plot in as many columns as it needs to show every unit.

#include <QtCharts/QChartView>
#include <QtCore/QRectF>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/trend_axis_rules.h"

class QImage;
class QPainter;
class QValueAxis;
class QXYSeries;

namespace app {

class TUnitLegend;

// One cylinder unit's points, in the order the samples came (by date).
struct TUnitPoints {
  // "Unit n", set with the first point; empty while the unit has none.
  std::string Title;
  std::vector<QPointF> Points;
};

// Where the chart stands at a paint: its plot area in view pixels, both axes' ranges and titles.
struct TChartFrame {
  QRectF PlotArea;
  double LeftMinimum = 0;
  double LeftMaximum = 1;
  double BottomMinimum = 0;
  double BottomMaximum = 1;
  std::string LeftTitle;
  std::string BottomTitle;
};

class TTrendChart final : public QChartView {
 public:
  // The view's fixed height: the chart proper ends above the band at y 318..345 in which the
  // alarm legend stands.
  static constexpr int kViewHeight = 350;
  static constexpr int kLegendBandTop = 316;

  explicit TTrendChart(QWidget* parent = nullptr);
  ~TTrendChart() override;

  // Removes every series and the title.
  void Clear();
  // A new drawing: the title "<y> vs <x>" and the axis titles, all bold.
  void BeginDrawing(const std::string& y_title, const std::string& x_title);
  // Adds one unit's series: a line through circle points (running hours on X) or 7 px circles.
  // The points are kept in ascending X, equal X in the order given; a unit without points stays
  // out of the legend.
  void AddUnitSeries(const TUnitPoints& unit, bool line);
  // Puts the axis rules' scales in place; automatic axes run to the largest value plotted on them.
  void ApplyAxes(const TTrendAxes& axes);

  // The handler called after every paint of the chart, with a painter in view pixels.
  void SetOnAfterDraw(std::function<void(QPainter&)> handler);
  void RunAfterDraw(QPainter& painter) const;
  // Paints the overlay afresh at the next paint: what the handler draws has changed.
  void RefreshAfterDraw();

  TChartFrame Frame() const;
  std::string Title() const;
  std::vector<QXYSeries*> Series() const;
  QValueAxis& LeftAxis() const { return *left_axis_; }
  QValueAxis& BottomAxis() const { return *bottom_axis_; }
  // Whether the series shows in the legend.
  bool InLegend(QXYSeries& series) const;

  // The view, overlay included, drawn onto a white image of its own size.
  QImage RenderImage();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TAfterDrawOverlay;

  // The legend's units and the margins that leave it room beside the plot.
  void LayOutLegend();
  void PlaceLegend();

  QValueAxis* left_axis_;
  QValueAxis* bottom_axis_;
  TAfterDrawOverlay* overlay_ = nullptr;
  TUnitLegend* legend_ = nullptr;
  std::function<void(QPainter&)> on_after_draw_;
};

// A new empty chart, named "Chart", owned by parent.
TTrendChart* CreateTrendChart(QWidget* parent);

}  // namespace app

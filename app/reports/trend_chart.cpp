#include "app/reports/trend_chart.h"

#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsScene>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app/reports/unit_legend.h"

namespace app {
namespace {

// Sixteen units, sixteen colours that the eye tells apart (no two closer than 20 in CIELAB);
// none of them the pure blue or red of the alarm lines.
constexpr QRgb kUnitColours[16] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
                                   0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0x637939,
                                   0x8c6d31, 0x000000, 0x7b4173, 0x98df8a};
constexpr qreal kPointSize = 7;
// The chart's margins: the legend stands inside the right one, the alarm legend below the bottom one.
constexpr int kSideMargin = 8;
constexpr int kTopMargin = 4;
constexpr int kLegendGap = 10;

// A unit shows in the legend once it has a point.
bool ShowsInLegend(const QXYSeries& series) {
  return !series.points().isEmpty();
}

QFont BoldFont(QFont font) {
  font.setBold(true);
  return font;
}

// The step between two labels: the scale's increment, or the first of its multiples by 2, 5, 10,
// 20, 50 ... at which the labels no longer run into each other on an axis of pixels length.
double LabelStep(const TAxisScale& scale, double pixels, double label_pixels) {
  const double span = scale.Maximum - scale.Minimum;
  if (!(scale.Increment > 0) || !(span > 0) || !(pixels > 0)) return scale.Increment;
  for (double power = 1; power <= 1e12; power *= 10) {
    for (double factor : {1.0, 2.0, 5.0}) {
      const double step = scale.Increment * factor * power;
      if (span / step * label_pixels <= pixels) return step;
    }
  }
  return span;
}

void SetScale(QValueAxis& axis, const TAxisScale& scale) {
  // Fixed ticks while the range and the step change, so that no moment pairs a wide range with
  // a fine step (tens of thousands of ticks to lay out).
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(scale.Minimum, scale.Maximum);
  axis.setTickAnchor(0);
  axis.setTickInterval(scale.Increment);
  axis.setTickType(QValueAxis::TicksDynamic);
}

}  // namespace

// Paints the after-draw handler's work above everything the chart draws.
class TTrendChart::TAfterDrawOverlay final : public QGraphicsItem {
 public:
  explicit TAfterDrawOverlay(const TTrendChart& view) : view_(view) {
    setZValue(std::numeric_limits<qreal>::max());
    setAcceptedMouseButtons(Qt::NoButton);
  }
  QRectF boundingRect() const override { return QRectF(QPointF(0, 0), view_.size()); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    view_.RunAfterDraw(*painter);
  }
  void Resized() { prepareGeometryChange(); }

 private:
  const TTrendChart& view_;
};

TTrendChart::TTrendChart(QWidget* parent)
    : QChartView(new QChart(), parent), left_axis_(new QValueAxis()), bottom_axis_(new QValueAxis()) {
  setObjectName("Chart");
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(kViewHeight);
  setRenderHint(QPainter::Antialiasing);
  setBackgroundBrush(Qt::white);
  QChart& c = *chart();
  c.setBackgroundRoundness(0);
  c.setBackgroundBrush(Qt::white);
  c.setBackgroundPen(Qt::NoPen);
  c.setTitleFont(BoldFont(c.titleFont()));
  // Qt's legend keeps to one column and drops the units that do not fit in it.
  c.legend()->hide();
  for (QValueAxis* axis : {left_axis_, bottom_axis_}) {
    axis->setLabelFormat("%g");
    axis->setTitleFont(BoldFont(axis->titleFont()));
    axis->setMinorTickCount(0);
    SetScale(*axis, ResolveAutomaticScale(TAxisScale{}, false, 0));
  }
  left_axis_->setLineVisible(false);
  left_axis_->setGridLineVisible(false);
  bottom_axis_->setGridLinePen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::SolidLine));
  c.addAxis(left_axis_, Qt::AlignLeft);
  c.addAxis(bottom_axis_, Qt::AlignBottom);
  auto overlay = std::make_unique<TAfterDrawOverlay>(*this);
  overlay_ = overlay.get();
  scene()->addItem(overlay.release());
  auto legend = std::make_unique<TUnitLegend>(c.legend()->font());
  legend_ = legend.get();
  scene()->addItem(legend.release());
  // The chart lays itself out after a change, later than the drawing that asked for it.
  connect(&c, &QChart::plotAreaChanged, this, [this] {
    PlaceLegend();
    RefreshAfterDraw();
  });
  LayOutLegend();
}

TTrendChart::~TTrendChart() = default;

void TTrendChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  overlay_->Resized();
  LayOutLegend();
}

void TTrendChart::LayOutLegend() {
  // The chart's bottom margin keeps the axis title above the alarm legend's band.
  const int bottom_margin = std::max(15, height() - kLegendBandTop);
  std::vector<TLegendUnit> units;
  for (QXYSeries* series : Series()) {
    if (ShowsInLegend(*series)) units.push_back({series->name(), series->color()});
  }
  legend_->SetUnits(std::move(units), height() - kTopMargin - bottom_margin);
  const int legend_width = static_cast<int>(std::ceil(legend_->Size().width()));
  const int right_margin = kSideMargin + (legend_width > 0 ? legend_width + kLegendGap : 0);
  chart()->setMargins(QMargins(kSideMargin, kTopMargin, right_margin, bottom_margin));
  PlaceLegend();
}

void TTrendChart::PlaceLegend() {
  // Beside the plot, centred on its height, within the view.
  const QSizeF size = legend_->Size();
  const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
  const double centre = plot.height() > 0 ? plot.center().y() : (kTopMargin + kLegendBandTop) / 2.0;
  const double top = std::clamp(centre - size.height() / 2, static_cast<double>(kTopMargin),
                                std::max<double>(kTopMargin, kLegendBandTop - size.height()));
  legend_->setPos(std::round(width() - kSideMargin - size.width()), std::round(top));
}

void TTrendChart::SetOnAfterDraw(std::function<void(QPainter&)> handler) {
  on_after_draw_ = std::move(handler);
  RefreshAfterDraw();
}

void TTrendChart::RefreshAfterDraw() {
  overlay_->update();
}

void TTrendChart::Clear() {
  chart()->removeAllSeries();
  chart()->setTitle(QString());
  LayOutLegend();
  RefreshAfterDraw();
}

void TTrendChart::BeginDrawing(const std::string& y_title, const std::string& x_title) {
  chart()->setTitle(QString::fromStdString(y_title + " vs " + x_title));
  left_axis_->setTitleText(QString::fromStdString(y_title));
  bottom_axis_->setTitleText(QString::fromStdString(x_title));
  RefreshAfterDraw();
}

void TTrendChart::AddUnitSeries(const TUnitPoints& unit, bool line) {
  QXYSeries* series = nullptr;
  if (line) {
    auto* line_series = new QLineSeries();
    line_series->setPointsVisible(true);
    line_series->setMarkerSize(kPointSize);
    series = line_series;
  } else {
    auto* points = new QScatterSeries();
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(kPointSize);
    points->setBorderColor(Qt::transparent);
    series = points;
  }
  series->setColor(QColor(kUnitColours[chart()->series().size() % 16]));
  series->setName(QString::fromStdString(unit.Title));
  QList<QPointF> points(unit.Points.begin(), unit.Points.end());
  std::stable_sort(points.begin(), points.end(),
                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
  series->replace(points);
  chart()->addSeries(series);
  series->attachAxis(bottom_axis_);
  series->attachAxis(left_axis_);
  LayOutLegend();
}

void TTrendChart::ApplyAxes(const TTrendAxes& axes) {
  bool any_point = false;
  double largest_x = 0;
  double largest_y = 0;
  for (QXYSeries* series : Series()) {
    for (const QPointF& point : series->points()) {
      largest_x = any_point ? std::max(largest_x, point.x()) : point.x();
      largest_y = any_point ? std::max(largest_y, point.y()) : point.y();
      any_point = true;
    }
  }
  // Labels that would overlap are thinned out, as a crowded axis shows every second or fifth.
  const QRectF plot = chart()->plotArea();
  TAxisScale left = ResolveAutomaticScale(axes.Left, any_point, largest_y);
  const QFontMetricsF left_metrics(left_axis_->labelsFont());
  left.Increment =
      LabelStep(left, plot.height() > 0 ? plot.height() : height() / 2.0, left_metrics.height() + 2);
  TAxisScale bottom = ResolveAutomaticScale(axes.Bottom, any_point, largest_x);
  const QFontMetricsF bottom_metrics(bottom_axis_->labelsFont());
  const double widest = std::max(bottom_metrics.horizontalAdvance(QString::asprintf("%g", bottom.Maximum)),
                                 bottom_metrics.horizontalAdvance(QString::asprintf("%g", bottom.Minimum)));
  bottom.Increment = LabelStep(bottom, plot.width() > 0 ? plot.width() : width() / 2.0, widest + 12);
  SetScale(*left_axis_, left);
  SetScale(*bottom_axis_, bottom);
  RefreshAfterDraw();
}

void TTrendChart::RunAfterDraw(QPainter& painter) const {
  if (!on_after_draw_) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // A paint has nobody to report to: whatever the handler meets, the chart stays drawn.
  try {
    on_after_draw_(painter);
  } catch (...) {
  }
  painter.restore();
}

TChartFrame TTrendChart::Frame() const {
  TChartFrame frame;
  frame.PlotArea = chart()->mapToScene(chart()->plotArea()).boundingRect();
  frame.LeftMinimum = left_axis_->min();
  frame.LeftMaximum = left_axis_->max();
  frame.BottomMinimum = bottom_axis_->min();
  frame.BottomMaximum = bottom_axis_->max();
  frame.LeftTitle = left_axis_->titleText().toStdString();
  frame.BottomTitle = bottom_axis_->titleText().toStdString();
  return frame;
}

std::string TTrendChart::Title() const {
  return chart()->title().toStdString();
}

std::vector<QXYSeries*> TTrendChart::Series() const {
  std::vector<QXYSeries*> result;
  for (QAbstractSeries* series : chart()->series()) result.push_back(static_cast<QXYSeries*>(series));
  return result;
}

bool TTrendChart::InLegend(QXYSeries& series) const {
  return ShowsInLegend(series);
}

QImage TTrendChart::RenderImage() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  render(&painter);
  painter.end();
  return image;
}

TTrendChart* CreateTrendChart(QWidget* parent) {
  return new TTrendChart(parent);
}

}  // namespace app

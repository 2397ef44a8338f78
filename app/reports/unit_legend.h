#pragma once
// TUnitLegend: the legend of the trend chart's cylinder units, drawn beside the plot as an item
// of the chart's scene. Each entry is a square of the unit's colour and its name. The entries
// run down as many columns as the height they are given needs, so that an engine of 16 units
// shows every unit (in two columns) where a single column would drop the last ones.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QGraphicsItem>
#include <vector>

namespace app {

struct TLegendUnit {
  QString Name;
  QColor Colour;
};

class TUnitLegend final : public QGraphicsItem {
 public:
  explicit TUnitLegend(QFont font);

  // Lays the units out top to bottom, then column by column, in the fewest columns whose rows
  // fit in the height (one column at least), with the rows spread evenly over the columns.
  void SetUnits(std::vector<TLegendUnit> units, double height);
  // The size the entries take; empty without units.
  QSizeF Size() const { return size_; }

  QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QFont font_;
  std::vector<TLegendUnit> units_;
  std::vector<QRectF> entry_rects_;
  QSizeF size_;
};

}  // namespace app

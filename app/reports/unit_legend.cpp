/*
 * Lays out and paints a chart legend of coloured squares and names as a scene item. SetUnits
 * computes one rectangle per unit and the overall size in one pass. paint then walks the units
 * alongside those rectangles by index, so both vectors must stay the same length.
 */
#include "app/reports/unit_legend.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr qreal kSquareSize = 10;
constexpr qreal kSquareGap = 5;
constexpr qreal kRowGap = 7;
constexpr qreal kColumnGap = 12;

}  // namespace

TUnitLegend::TUnitLegend(QFont font) : font_(std::move(font)) {
  // The legend is only drawn, so it accepts no mouse buttons.
  setAcceptedMouseButtons(Qt::NoButton);
}

void TUnitLegend::SetUnits(std::vector<TLegendUnit> units, double height) {
  // Qt requires this call before boundingRect changes, and boundingRect follows size_.
  prepareGeometryChange();
  units_ = std::move(units);
  entry_rects_.clear();
  size_ = QSizeF();
  if (units_.empty()) return;

  const QFontMetricsF metrics(font_);
  const qreal row_height = std::max(kSquareSize, metrics.height()) + kRowGap;
  const int count = static_cast<int>(units_.size());
  // Adding one row gap to the height lets the last row drop its trailing gap. Example: with a font
  // 14 high, a row is 21 and a height of 100 gives floor(107/21)=5 rows. Sixteen units then need
  // ceil(16/5)=4 columns, and rows becomes ceil(16/4)=4 to spread them evenly.
  const int rows_that_fit = std::max(1, static_cast<int>(std::floor((height + kRowGap) / row_height)));
  const int columns = (count + rows_that_fit - 1) / rows_that_fit;
  const int rows = (count + columns - 1) / columns;

  qreal left = 0;
  for (int column = 0; column < columns; ++column) {
    const int first = column * rows;
    const int end = std::min(count, first + rows);
    qreal widest = 0;
    for (int index = first; index < end; ++index)
      widest = std::max(widest, metrics.horizontalAdvance(units_[static_cast<size_t>(index)].Name));
    const qreal entry_width = kSquareSize + kSquareGap + std::ceil(widest);
    for (int index = first; index < end; ++index)
      entry_rects_.emplace_back(left, (index - first) * row_height, entry_width, row_height - kRowGap);
    // No gap follows the last column, so the width ends at its right edge.
    left += entry_width + (column + 1 < columns ? kColumnGap : 0);
  }
  // The last row's gap is left out of the height as well.
  size_ = QSizeF(left, rows * row_height - kRowGap);
}

void TUnitLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setFont(font_);
  for (size_t index = 0; index < units_.size(); ++index) {
    const TLegendUnit& unit = units_[index];
    const QRectF& entry = entry_rects_[index];
    // The square is centred vertically in its entry; the half-pixel inset keeps the 1-wide pen
    // inside the square.
    const QRectF square(entry.left(), entry.center().y() - kSquareSize / 2, kSquareSize, kSquareSize);
    painter->setPen(QPen(unit.Colour.darker(150), 1));
    painter->setBrush(unit.Colour);
    painter->drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->setPen(Qt::black);
    painter->drawText(
        QRectF(square.right() + kSquareGap, entry.top(), entry.right() - square.right(), entry.height()),
        Qt::AlignLeft | Qt::AlignVCenter, unit.Name);
  }
  painter->restore();
}

}  // namespace app

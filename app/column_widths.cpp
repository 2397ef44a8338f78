/*
 * Scales a table view's given column widths by one common factor, so that every shown column with
 * a given width is at least as wide as its header's size hint, and leaves the other columns as
 * they are. It then sets the view's minimum width to the sum of its shown columns, plus the row
 * header, both frame edges and one scroll bar. For example, with given widths {50, 100} and header
 * hints {60, 80}, the factor is max(1, 60/50, 80/100) = 1.2, so the widths become 60 and 120.
 */
#include "app/column_widths.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>
#include <algorithm>
#include <cmath>

namespace app {

double ScaleColumnWidths(QTableView& view, std::span<const int> given_widths) {
  const QHeaderView& header = *view.horizontalHeader();
  const int columns = std::min(static_cast<int>(given_widths.size()), header.count());
  // Starting at 1 means a column only shrinks if its header needs less than its given width, never
  // below the given width.
  double scale = 1.0;
  for (int column = 0; column < columns; ++column) {
    const int given = given_widths[static_cast<size_t>(column)];
    if (given > 0 && !view.isColumnHidden(column))
      scale = std::max(scale, static_cast<double>(header.sectionSizeHint(column)) / given);
  }
  int columns_width = 0;
  for (int column = 0; column < header.count(); ++column) {
    const int given = column < columns ? given_widths[static_cast<size_t>(column)] : 0;
    // Rounded up, so the header that sets the factor gets no less than it needs.
    if (given > 0) view.setColumnWidth(column, static_cast<int>(std::ceil(given * scale - 1e-9)));
    // The sum runs over every column in the header, so shown columns that have no given width
    // still count toward the minimum width.
    if (!view.isColumnHidden(column)) columns_width += view.columnWidth(column);
  }
  const QHeaderView& rows = *view.verticalHeader();
  const int row_header = rows.isHidden() ? 0 : std::max(rows.sizeHint().width(), rows.minimumWidth());
  view.setMinimumWidth(columns_width + row_header + 2 * view.frameWidth() +
                       view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view));
  return scale;
}

bool ChangesTextSize(const QEvent& event) {
  return event.type() == QEvent::FontChange || event.type() == QEvent::StyleChange;
}

}  // namespace app

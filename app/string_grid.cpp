#include "app/string_grid.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <algorithm>
#include <cmath>

namespace app {

TStringGrid::TStringGrid(int column_count, int fixed_columns, QWidget* parent)
    : QTableWidget(0, column_count, parent),
      fixed_columns_(fixed_columns),
      given_widths_(static_cast<size_t>(column_count), -1) {
  for (int column = 0; column < column_count; ++column)
    setHorizontalHeaderItem(column, new QTableWidgetItem());
  verticalHeader()->hide();
  setTabKeyNavigation(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  horizontalHeader()->installEventFilter(this);
}

void TStringGrid::SetRowCount(int rows) {
  setRowCount(rows > 1 ? rows - 1 : 0);
}

std::string TStringGrid::Cell(int column, int row) const {
  const QTableWidgetItem* item = row == 0 ? horizontalHeaderItem(column) : this->item(row - 1, column);
  return item ? item->text().toStdString() : std::string();
}

void TStringGrid::SetCell(int column, int row, const std::string& text) {
  QString value = QString::fromStdString(text);
  if (row == 0) {
    horizontalHeaderItem(column)->setText(value);
    ScaleColWidths();
    return;
  }
  // A cell outside the grid holds nothing (the table would not take the item).
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColCount()) return;
  if (QTableWidgetItem* existing = item(row - 1, column)) {
    existing->setText(value);
  } else {
    setItem(row - 1, column, new QTableWidgetItem(value));
  }
}

void TStringGrid::SetColumnText(int column, const std::string& header) {
  SetCell(column, 0, header);
  for (int row = 1; row < RowCount(); ++row) {
    if (QTableWidgetItem* existing = item(row - 1, column)) existing->setText(QString());
  }
}

void TStringGrid::SetColWidth(int column, int width) {
  if (column < 0 || column >= ColCount()) return;
  given_widths_[static_cast<size_t>(column)] = std::max(width, 0);
  setColumnHidden(column, width <= 0);
  ScaleColWidths();
}

void TStringGrid::ScaleColWidths() {
  const QHeaderView& header = *horizontalHeader();
  double scale = 1.0;
  for (int column = 0; column < ColCount(); ++column) {
    const int given = given_widths_[static_cast<size_t>(column)];
    if (given > 0) scale = std::max(scale, static_cast<double>(header.sectionSizeHint(column)) / given);
  }
  col_width_scale_ = scale;
  int columns_width = 0;
  for (int column = 0; column < ColCount(); ++column) {
    const int given = given_widths_[static_cast<size_t>(column)];
    // Rounded up, so the header that sets the factor gets no less than it needs.
    if (given > 0) setColumnWidth(column, static_cast<int>(std::ceil(given * scale - 1e-9)));
    if (!isColumnHidden(column)) columns_width += columnWidth(column);
  }
  setMinimumWidth(columns_width + 2 * frameWidth() +
                  style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

namespace {

bool ChangesTextSize(const QEvent& event) {
  return event.type() == QEvent::FontChange || event.type() == QEvent::StyleChange;
}

}  // namespace

void TStringGrid::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (ChangesTextSize(*event)) ScaleColWidths();
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
  const bool handled = QTableWidget::eventFilter(watched, event);
  if (watched == horizontalHeader() && ChangesTextSize(*event)) ScaleColWidths();
  return handled;
}

int TStringGrid::ColWidth(int column) const {
  return isColumnHidden(column) ? 0 : columnWidth(column);
}

void TStringGrid::SetCurrentCell(int column, int row) {
  setCurrentCell(row - 1, column);
}

bool TStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (index.column() < fixed_columns_) return false;
  return QTableWidget::edit(index, trigger, event);
}

void ResetGridColumns(TStringGrid& grid, std::span<const TGridColumn> columns) {
  for (const TGridColumn& column : columns) {
    grid.SetColumnText(column.Column, column.Header);
    grid.SetColWidth(column.Column, column.Width);
  }
  grid.SetRowCount(2);
  for (int column = 0; column < grid.ColCount(); ++column) grid.SetCell(column, 1, "");
}

}  // namespace app

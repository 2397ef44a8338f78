/*
 * Maps the grid's numbering onto QTableWidget: row 0 is each column's horizontal header item, and
 * data row r is table row r - 1. Given widths are kept in given_widths_ and rescaled through
 * ScaleColumnWidths whenever a header text changes, a width is set, or the text size of the grid
 * or its header changes. ResetGridColumns uses these to lay a grid out afresh.
 */
#include "app/string_grid.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <algorithm>

#include "app/column_widths.h"

namespace app {

TStringGrid::TStringGrid(int column_count, int fixed_columns, QWidget* parent)
    : QTableWidget(0, column_count, parent),
      fixed_columns_(fixed_columns),
      given_widths_(static_cast<size_t>(column_count), -1) {
  // Every column gets its own header item, which Cell and SetCell read and write as row 0.
  for (int column = 0; column < column_count; ++column)
    setHorizontalHeaderItem(column, new QTableWidgetItem());
  verticalHeader()->hide();
  setTabKeyNavigation(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // The header can change font or style on its own, so its events are watched as well as the
  // grid's.
  horizontalHeader()->installEventFilter(this);
}

void TStringGrid::SetRowCount(int rows) {
  // For example, SetRowCount(3) gives two table rows; 1, 0 or a negative count gives none.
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
    // A header text can change the widths the headers need, so the columns are rescaled.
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
    // Only existing items are emptied; a cell without an item already reads as "".
    if (QTableWidgetItem* existing = item(row - 1, column)) existing->setText(QString());
  }
}

void TStringGrid::SetColWidth(int column, int width) {
  if (column < 0 || column >= ColCount()) return;
  // A negative width is kept as 0, the same as a hidden column.
  given_widths_[static_cast<size_t>(column)] = std::max(width, 0);
  setColumnHidden(column, width <= 0);
  ScaleColWidths();
}

void TStringGrid::ScaleColWidths() {
  col_width_scale_ = ScaleColumnWidths(*this, given_widths_);
}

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
  // Columns below fixed_columns_ never open an editor, whatever the trigger.
  if (index.column() < fixed_columns_) return false;
  return QTableWidget::edit(index, trigger, event);
}

void ResetGridColumns(TStringGrid& grid, std::span<const TGridColumn> columns) {
  for (const TGridColumn& column : columns) {
    grid.SetColumnText(column.Column, column.Header);
    grid.SetColWidth(column.Column, column.Width);
  }
  // SetRowCount(2) leaves one data row; each of its cells is then set to "".
  grid.SetRowCount(2);
  for (int column = 0; column < grid.ColCount(); ++column) grid.SetCell(column, 1, "");
}

}  // namespace app

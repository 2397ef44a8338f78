#include "app/string_grid.h"

#include <QtWidgets/QHeaderView>

namespace app {

TStringGrid::TStringGrid(int column_count, int fixed_columns, QWidget* parent)
    : QTableWidget(0, column_count, parent), fixed_columns_(fixed_columns) {
  for (int column = 0; column < column_count; ++column)
    setHorizontalHeaderItem(column, new QTableWidgetItem());
  verticalHeader()->hide();
  setTabKeyNavigation(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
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
  setColumnHidden(column, width <= 0);
  if (width > 0) setColumnWidth(column, width);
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

}  // namespace app

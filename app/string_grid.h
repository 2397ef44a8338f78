#pragma once
// TStringGrid: a grid of texts addressed as the pages' grids are: Cell(column, row) with row 0 the
// header row and rows 1 and up the data rows, RowCount counting the header row. The first
// FixedCols columns are not editable; the others edit in place and Tab moves between cells.

#include <QtWidgets/QTableWidget>
#include <string>

namespace app {

class TStringGrid : public QTableWidget {
 public:
  TStringGrid(int column_count, int fixed_columns, QWidget* parent = nullptr);

  int RowCount() const { return rowCount() + 1; }
  // At least 1 (the header row); new rows start empty.
  void SetRowCount(int rows);
  int ColCount() const { return columnCount(); }
  int FixedCols() const { return fixed_columns_; }

  std::string Cell(int column, int row) const;
  // A cell outside the grid is left alone.
  void SetCell(int column, int row, const std::string& text);
  // Puts text into row 0 of the column and empties its other cells.
  void SetColumnText(int column, const std::string& header);
  // A width of 0 hides the column.
  void SetColWidth(int column, int width);
  int ColWidth(int column) const;
  // The cell that keyboard input goes to, as (column, row) with rows counted from the header.
  void SetCurrentCell(int column, int row);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  int fixed_columns_;
};

}  // namespace app

#pragma once
// TStringGrid: a grid of texts addressed as the pages' grids are: Cell(column, row) with row 0 the
// header row and rows 1 and up the data rows, RowCount counting the header row. The first
// FixedCols columns are not editable; the others edit in place and Tab moves between cells.
//
// The columns take the widths the forms give scaled as app/column_widths.h says; the widths follow
// a change of font or of a header.

#include <QtWidgets/QTableWidget>
#include <span>
#include <string>
#include <vector>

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
  // The column's width before the font's factor; 0 hides the column.
  void SetColWidth(int column, int width);
  // The width as shown: 0 for a hidden column.
  int ColWidth(int column) const;
  // The factor between the shown widths and the given ones.
  double ColWidthScale() const { return col_width_scale_; }
  // The cell that keyboard input goes to, as (column, row) with rows counted from the header.
  void SetCurrentCell(int column, int row);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Hears the header's font and style change, which need not come from the grid's.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows every column whose width was given at that width times the factor the headers need now.
  void ScaleColWidths();

  int fixed_columns_;
  // The given widths; -1 where none was given (the column keeps the default width).
  std::vector<int> given_widths_;
  double col_width_scale_ = 1.0;
};

// A column of a grid as a form lays it out afresh: its header text and its given width.
struct TGridColumn {
  int Column;
  const char* Header;
  int Width;
};

// Sets the columns' headers and widths in the order listed, then leaves the grid one data row
// with every cell empty.
void ResetGridColumns(TStringGrid& grid, std::span<const TGridColumn> columns);

}  // namespace app

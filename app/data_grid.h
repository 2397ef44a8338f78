#pragma once
// TDataGrid: the grid of a data set, a QTableView over a TDataGridModel that selects whole rows
// and keeps the view's current row and the data set's current record together. A row the user
// makes current (click, arrow keys) moves the data set; a move of the data set (open, post,
// delete, a move by code) moves the view's current row without counting as the user's move.
//
// The forms hear the grid through four events: OnUserRowMove (the user made another
// row current), OnColEnter (the current cell moved to another column), OnDblClick and OnKey
// (every key press, release and typed character in the grid, after the grid handled it).
//
// The columns take the widths the forms give scaled as app/column_widths.h says; the widths follow
// a change of font, of a title or of the shown columns. A new set of columns (a data set of other
// fields) drops the given widths.

#include <QtWidgets/QTableView>
#include <functional>
#include <string_view>
#include <vector>

#include "app/data_grid_model.h"

namespace app {

class TPrompts;

class TDataGrid final : public QTableView {
 public:
  // The user's moves run under the guard of the prompts' exception display.
  explicit TDataGrid(TPrompts& prompts, QWidget* parent = nullptr);

  TDataGridModel& Model() { return model_; }
  const TDataGridModel& Model() const { return model_; }
  void SetDataSource(data::TDataSource* source) { model_.SetDataSource(source); }

  // Shows the field's column with a title and a width (0: the view's default); false when the data
  // set has no such field.
  bool ShowColumn(std::string_view field_name, const char* title, int width = 0);
  // Shows the column at a position with a title and a width (0: as it is).
  void ShowColumnAt(int column, const char* title, int width = 0);
  void HideColumnAt(int column);
  void HideAllColumns();
  // The column's width before the font's factor (0 or less: none given, the column keeps its own).
  void SetColWidth(int column, int width);
  // The factor between the shown widths and the given ones.
  double ColWidthScale() const { return col_width_scale_; }

  void SetOnUserRowMove(std::function<void()> handler) { on_user_row_move_ = std::move(handler); }
  void SetOnColEnter(std::function<void()> handler) { on_col_enter_ = std::move(handler); }
  void SetOnDblClick(std::function<void()> handler) { on_dbl_click_ = std::move(handler); }
  void SetOnKey(std::function<void()> handler) { on_key_ = std::move(handler); }
  // The grid got the keyboard focus.
  void SetOnEnter(std::function<void()> handler) { on_enter_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Shows every column whose width was given at that width times the factor the titles need now.
  void ScaleColWidths();

  void ModelRowChanged(int row);
  void ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

  TPrompts& prompts_;
  TDataGridModel model_;
  bool following_ = false;
  // Per column, the width the form gave; 0 where none was given.
  std::vector<int> given_widths_;
  double col_width_scale_ = 1.0;
  std::function<void()> on_user_row_move_;
  std::function<void()> on_col_enter_;
  std::function<void()> on_dbl_click_;
  std::function<void()> on_key_;
  std::function<void()> on_enter_;
};

}  // namespace app

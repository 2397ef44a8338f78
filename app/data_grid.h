#pragma once
// TDataGrid: the grid of a data set, a QTableView over a TDataGridModel that selects whole rows
// and keeps the view's current row and the data set's current record together. A row the user
// makes current (click, arrow keys) moves the data set; a move of the data set (open, post,
// delete, a move by code) moves the view's current row without counting as the user's move.
//
// The forms hear the grid through four events: OnUserRowMove (the user made another
// row current), OnColEnter (the current cell moved to another column), OnDblClick and OnKey
// (every key press, release and typed character in the grid, after the grid handled it).

#include <QtWidgets/QTableView>
#include <functional>
#include <string_view>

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
  void HideColumnAt(int column) { setColumnHidden(column, true); }
  void HideAllColumns();

  void SetOnUserRowMove(std::function<void()> handler) { on_user_row_move_ = std::move(handler); }
  void SetOnColEnter(std::function<void()> handler) { on_col_enter_ = std::move(handler); }
  void SetOnDblClick(std::function<void()> handler) { on_dbl_click_ = std::move(handler); }
  void SetOnKey(std::function<void()> handler) { on_key_ = std::move(handler); }
  // The grid got the keyboard focus.
  void SetOnEnter(std::function<void()> handler) { on_enter_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void ModelRowChanged(int row);
  void ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

  TPrompts& prompts_;
  TDataGridModel model_;
  bool following_ = false;
  std::function<void()> on_user_row_move_;
  std::function<void()> on_col_enter_;
  std::function<void()> on_dbl_click_;
  std::function<void()> on_key_;
  std::function<void()> on_enter_;
};

}  // namespace app

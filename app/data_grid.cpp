#include "app/data_grid.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>

#include "app/handler_guard.h"

namespace app {

TDataGrid::TDataGrid(TPrompts& prompts, QWidget* parent) : QTableView(parent), prompts_(prompts) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(false);
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setMinimumWidth(14);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  model_.SetOnCurrentRowChanged([this](int row) { ModelRowChanged(row); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            ViewCurrentChanged(current, previous);
          });
  connect(this, &QAbstractItemView::doubleClicked, this, [this] {
    if (on_dbl_click_) RunGuarded(prompts_, on_dbl_click_);
  });
  // The keys reach the grid's handler after the view moved on them.
  installEventFilter(this);
}

bool TDataGrid::ShowColumn(std::string_view field_name, const char* title, int width) {
  const int column = model_.FieldColumn(field_name);
  if (column < 0) return false;
  ShowColumnAt(column, title, width);
  return true;
}

void TDataGrid::ShowColumnAt(int column, const char* title, int width) {
  model_.setHeaderData(column, Qt::Horizontal, QString::fromUtf8(title));
  setColumnHidden(column, false);
  if (width > 0) setColumnWidth(column, width);
}

void TDataGrid::HideAllColumns() {
  for (int column = 0; column < model_.columnCount(); ++column) setColumnHidden(column, true);
}

void TDataGrid::ModelRowChanged(int row) {
  following_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
  } else if (currentIndex().row() != row) {
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // The first shown column, when the remembered one is hidden.
    while (column < model_.columnCount() && isColumnHidden(column)) ++column;
    if (column >= model_.columnCount()) column = 0;
    const QModelIndex target = model_.index(row, column);
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selectRow(row);
  }
  following_ = false;
}

void TDataGrid::ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (following_ || model_.Reloading() || !current.isValid()) return;
  RunGuarded(prompts_, [&] {
    if (current.row() != model_.CurrentRow()) {
      model_.MoveToRow(current.row());
      if (on_user_row_move_) on_user_row_move_();
    }
    if (previous.isValid() && current.column() != previous.column() && on_col_enter_) on_col_enter_();
  });
}

void TDataGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  if (on_enter_) RunGuarded(prompts_, on_enter_);
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // The view handles the key first (it may move the current row), then the form hears it.
    if (event->type() == QEvent::KeyPress) {
      QTableView::event(event);
      if (on_key_) RunGuarded(prompts_, on_key_);
      return true;
    }
    if (on_key_) RunGuarded(prompts_, on_key_);
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace app

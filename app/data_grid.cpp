/*
 * Implements TDataGrid by wiring the view to its own TDataGridModel. A model row change reaches
 * ModelRowChanged, which moves the selection with following_ set. A view current change reaches
 * ViewCurrentChanged, which moves the data set and runs the form's handlers unless following_ is
 * set. Given widths live in given_widths_ and are rescaled whenever a title, the shown columns,
 * the grid's or header's font, or the model's columns change. Every form handler runs through
 * RunGuarded with the prompts.
 */
#include "app/data_grid.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <algorithm>

#include "app/column_widths.h"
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
  // The model calls back with the row it now holds current, or -1 for none.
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
  // The header's font and style need not change with the grid's.
  horizontalHeader()->installEventFilter(this);
  connect(&model_, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
    if (orientation == Qt::Horizontal) ScaleColWidths();
  });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    // A reset means a new set of columns, so every given width drops to 0, sized to the new count,
    // and ScaleColWidths then sets the factor back to 1.
    given_widths_.assign(static_cast<size_t>(model_.columnCount()), 0);
    ScaleColWidths();
  });
}

bool TDataGrid::ShowColumn(std::string_view field_name, const char* title, int width) {
  const int column = model_.FieldColumn(field_name);
  // FieldColumn returns -1 when no field has that name, compared without regard to ASCII case.
  if (column < 0) return false;
  ShowColumnAt(column, title, width);
  return true;
}

void TDataGrid::ShowColumnAt(int column, const char* title, int width) {
  setColumnHidden(column, false);
  model_.setHeaderData(column, Qt::Horizontal, QString::fromUtf8(title));
  // A width of 0 or less leaves the column's earlier given width in place.
  if (width > 0) SetColWidth(column, width);
  ScaleColWidths();
}

void TDataGrid::HideColumnAt(int column) {
  setColumnHidden(column, true);
  ScaleColWidths();
}

void TDataGrid::HideAllColumns() {
  for (int column = 0; column < model_.columnCount(); ++column) setColumnHidden(column, true);
  ScaleColWidths();
}

void TDataGrid::SetColWidth(int column, int width) {
  if (column < 0 || column >= model_.columnCount()) return;
  // given_widths_ can be shorter than the column count before the first reset; padding with 0
  // leaves the other columns unscaled.
  if (given_widths_.size() < static_cast<size_t>(model_.columnCount()))
    given_widths_.resize(static_cast<size_t>(model_.columnCount()), 0);
  // Negative widths are stored as 0, meaning none given.
  given_widths_[static_cast<size_t>(column)] = std::max(width, 0);
  ScaleColWidths();
}

void TDataGrid::ScaleColWidths() {
  // Until the form gives widths the columns keep Qt's, and the grid asks for no width of its own.
  if (std::none_of(given_widths_.begin(), given_widths_.end(), [](int width) { return width > 0; })) {
    col_width_scale_ = 1.0;
    setMinimumWidth(0);
    return;
  }
  // ScaleColumnWidths applies the widths, and the factor it returns is what ColWidthScale reports.
  col_width_scale_ = ScaleColumnWidths(*this, given_widths_);
}

void TDataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (ChangesTextSize(*event)) ScaleColWidths();
}

void TDataGrid::ModelRowChanged(int row) {
  // following_ marks the selection changes below as the model's, so ViewCurrentChanged neither
  // moves the data set nor runs OnUserRowMove for them.
  following_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
  } else if (currentIndex().row() != row) {
    // Example: with 5 columns, current column 2 and columns 2 and 3 hidden, the loop stops at 4;
    // if column 4 is hidden too, it reaches 5 and falls back to 0.
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // The first shown column, when the remembered one is hidden.
    while (column < model_.columnCount() && isColumnHidden(column)) ++column;
    if (column >= model_.columnCount()) column = 0;
    const QModelIndex target = model_.index(row, column);
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    // The row is already current, so only its selection is set again, without moving the current
    // index.
    selectRow(row);
  }
  following_ = false;
}

void TDataGrid::ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Changes while following the model, during a reload, or to no cell are not the user's and are
  // ignored.
  if (following_ || model_.Reloading() || !current.isValid()) return;
  RunGuarded(prompts_, [&] {
    // Only a new row moves the data set; a column change alone runs OnColEnter, and a first
    // current cell with no previous one runs no column handler.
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
  if (watched == horizontalHeader()) {
    // The header's own filtering runs first, and the widths are rescaled when ChangesTextSize says
    // the header event can alter text size.
    const bool handled = QTableView::eventFilter(watched, event);
    if (ChangesTextSize(*event)) ScaleColWidths();
    return handled;
  }
  if (watched == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // The view handles the key first (it may move the current row), then the form hears it.
    if (event->type() == QEvent::KeyPress) {
      // The view handles the press first so that on_key_ sees the moved current row; returning
      // true keeps Qt from handing the press to the view a second time.
      QTableView::event(event);
      if (on_key_) RunGuarded(prompts_, on_key_);
      return true;
    }
    // A release goes to the handler first and then on through the normal filtering.
    if (on_key_) RunGuarded(prompts_, on_key_);
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace app

#pragma once
// The column widths of the program's grids. The widths the forms give were drawn for a smaller
// dialog face than the one in use, so a grid shows every column whose width was given at that
// width times one factor: the smallest (at least 1) that lets the header of every such column that
// is shown read whole in the header's font. The columns keep their proportions; columns without a
// given width keep theirs. The grid then asks its layout for the width that shows all its shown
// columns (and its row header) beside a vertical scroll bar. Both grids, TStringGrid and
// TDataGrid, scale their columns so.

#include <span>

class QEvent;
class QTableView;

namespace app {

// Sets the widths and the view's minimum width; given_widths holds, per column, the width the form
// gave, or 0 or less where it gave none. Returns the factor.
double ScaleColumnWidths(QTableView& view, std::span<const int> given_widths);

// Whether the event changes the size of a widget's texts (its font or its style), after which the
// widths are scaled again.
bool ChangesTextSize(const QEvent& event);

}  // namespace app

/*
 * Scans the grid row by row from row 1, so row 0 is never checked, and within each row the reading
 * columns from 3 to 6. It returns the first cell whose text is not blank after trimming and fails
 * IsNumericText.
 */
#include "app/measured_grid_checks.h"

#include <string>

#include "app/string_grid.h"
#include "app/text_tests.h"
#include "platform/data/text_values.h"

namespace app {

namespace {
constexpr int kFirstReadingColumn = 3;
constexpr int kLastReadingColumn = 6;
}  // namespace

std::optional<TGridCell> FirstNonNumericReading(const TStringGrid& grid) {
  for (int row = 1; row < grid.RowCount(); ++row) {
    // With ColCount 5, only columns 3 and 4 are checked.
    for (int column = kFirstReadingColumn; column <= kLastReadingColumn && column < grid.ColCount();
         ++column) {
      const std::string text = grid.Cell(column, row);
      if (!data::TrimText(text).empty() && !IsNumericText(text)) return TGridCell{column, row};
    }
  }
  return std::nullopt;
}

}  // namespace app

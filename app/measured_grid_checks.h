#pragma once
// The reading check that the sample pages and the measured-data popup share: every reading cell
// (columns 3 to 6 of the unit rows) is blank or a number.

#include <optional>

namespace app {

class TStringGrid;

struct TGridCell {
  int Column;
  int Row;
};

// The first reading cell that is neither blank nor numeric, scanning the unit rows from row 1 and,
// within a row, the columns from 3 to 6; nothing when every cell passes.
std::optional<TGridCell> FirstNonNumericReading(const TStringGrid& grid);

}  // namespace app

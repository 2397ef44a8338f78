#pragma once
// Filling a measured-data grid (the two pages' grids and the popup's) from the vessel layer's
// rows: the unit rows of an engine, or the stored readings of a sample. Column 0 holds the unit,
// 1 the oil's name, 2 (hidden) its ProductID, 3 to 6 Iron, BN, Water and the feed rate.

#include <vector>

#include "app/vessel/cylinder_units.h"

namespace app {

class TStringGrid;

// One grid row per unit from row 1, columns 3 to 6 kept as they are. Without rows the grid keeps
// one unit row with empty unit, oil and ProductID.
void LoadUnitRows(TStringGrid& grid, const std::vector<vessel::TUnitRow>& units);
// One grid row per reading, each cell the field's text (a null reading shows as an empty cell).
// Without rows the grid stays as it is.
void LoadReadingRows(TStringGrid& grid, const std::vector<vessel::TReadingRow>& readings);

}  // namespace app

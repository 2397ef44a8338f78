/*
 * Fills grid rows from row 1 on, after header row 0. The row count becomes the record count plus
 * one, and both loaders write the unit, oil name and ProductID through FillUnitCells.
 */
#include "app/dialogs/measured_grid_rows.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

#include "app/string_grid.h"

namespace app {
namespace {

int GridRowsFor(size_t record_count) {
  // A grid row per unit; an engine has at most a few dozen, so a count past int is damage.
  if (record_count >= static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("Too many measured rows");
  // Six units give seven rows: the header and one row per unit.
  return static_cast<int>(record_count) + 1;
}

void FillUnitCells(TStringGrid& grid, int row, const std::string& unit_no, const std::string& product_name,
                   const std::string& product_id) {
  grid.SetCell(0, row, unit_no);
  grid.SetCell(2, row, product_id);
  grid.SetCell(1, row, product_name);
}

}  // namespace

void LoadUnitRows(TStringGrid& grid, const std::vector<vessel::TUnitRow>& units) {
  if (!units.empty()) {
    grid.SetRowCount(GridRowsFor(units.size()));
    int row = 1;
    for (const vessel::TUnitRow& unit : units) {
      // Stops writing if the grid holds fewer rows than were asked for.
      if (row >= grid.RowCount()) break;
      FillUnitCells(grid, row++, unit.UnitNo, unit.ProductName, unit.ProductID);
    }
    return;
  }
  grid.SetRowCount(2);
  for (int column = 0; column <= 2; ++column) grid.SetCell(column, 1, "");
}

void LoadReadingRows(TStringGrid& grid, const std::vector<vessel::TReadingRow>& readings) {
  // With no readings nothing is touched; LoadSampleGrid has already reset the grid, so it then
  // shows the header and one empty row.
  if (readings.empty()) return;
  grid.SetRowCount(GridRowsFor(readings.size()));
  int row = 1;
  for (const vessel::TReadingRow& reading : readings) {
    if (row >= grid.RowCount()) break;
    FillUnitCells(grid, row, reading.UnitNo, reading.ProductName, reading.ProductID);
    grid.SetCell(3, row, reading.Iron);
    grid.SetCell(4, row, reading.Bn);
    grid.SetCell(5, row, reading.Water);
    grid.SetCell(6, row, reading.CylOilFeedRate);
    ++row;
  }
}

}  // namespace app

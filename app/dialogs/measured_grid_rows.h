#pragma once
// Filling a measured-data grid (the two pages' grids and the popup's) from the rows of a query:
// the unit rows of an engine, or the stored readings of a sample. Column 0 holds the unit, 1 the
// oil's name, 2 (hidden) its ProductID, 3 to 6 Iron, BN, Water and the feed rate.

#include <memory>
#include <string>

namespace data {
class TDataSet;
}
namespace qvx {
class TQVXQuery;
}

namespace app {

class TStringGrid;

// A query on the database of that name, opened on the statement; it is closed and freed with the
// pointer.
std::unique_ptr<qvx::TQVXQuery> OpenShipQuery(const std::string& database_name, const std::string& statement);
// The same for a statement without a result.
void ExecShipStatement(const std::string& database_name, const std::string& statement);

// Rows of UnitNo, ProductName and ProductID: one grid row each from row 1, columns 3 to 6 kept as
// they are. Without rows the grid keeps one unit row with empty unit, oil and ProductID.
void LoadUnitRows(TStringGrid& grid, data::TDataSet& units);
// Rows of UnitNo, ProductName, ProductID, Iron, Bn, Water and CylOilFeedRate, each cell the
// field's text (a null reading shows as an empty cell). Without rows the grid stays as it is.
void LoadReadingRows(TStringGrid& grid, data::TDataSet& readings);

}  // namespace app

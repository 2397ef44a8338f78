#include "app/dialogs/measured_grid_rows.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "app/string_grid.h"
#include "engine/query/query_component.h"

namespace app {
namespace {

int GridRowsFor(int64_t record_count) {
  // A grid row per unit; an engine has at most a few dozen, so a count past int is damage.
  if (record_count >= std::numeric_limits<int>::max()) throw std::length_error("Too many measured rows");
  return static_cast<int>(record_count) + 1;
}

void FillRow(TStringGrid& grid, int row, data::TDataSet& rows, bool with_readings) {
  grid.SetCell(0, row, rows.FieldByName("UnitNo").AsString());
  grid.SetCell(2, row, rows.FieldByName("ProductID").AsString());
  grid.SetCell(1, row, rows.FieldByName("ProductName").AsString());
  if (!with_readings) return;
  grid.SetCell(3, row, rows.FieldByName("Iron").AsString());
  grid.SetCell(4, row, rows.FieldByName("Bn").AsString());
  grid.SetCell(5, row, rows.FieldByName("Water").AsString());
  grid.SetCell(6, row, rows.FieldByName("CylOilFeedRate").AsString());
}

void FillRows(TStringGrid& grid, data::TDataSet& rows, bool with_readings) {
  grid.SetRowCount(GridRowsFor(rows.RecordCount()));
  int row = 1;
  for (rows.First(); !rows.Eof() && row < grid.RowCount(); rows.Next())
    FillRow(grid, row++, rows, with_readings);
}

}  // namespace

std::unique_ptr<qvx::TQVXQuery> OpenShipQuery(const std::string& database_name,
                                              const std::string& statement) {
  auto query = std::make_unique<qvx::TQVXQuery>();
  query->SetDatabaseName(database_name);
  query->SetSQL(statement);
  query->Open();
  return query;
}

void ExecShipStatement(const std::string& database_name, const std::string& statement) {
  qvx::TQVXQuery query;
  query.SetDatabaseName(database_name);
  query.SetSQL(statement);
  query.ExecSQL();
}

void LoadUnitRows(TStringGrid& grid, data::TDataSet& units) {
  if (units.RecordCount() > 0) {
    FillRows(grid, units, false);
    return;
  }
  grid.SetRowCount(2);
  for (int column = 0; column <= 2; ++column) grid.SetCell(column, 1, "");
}

void LoadReadingRows(TStringGrid& grid, data::TDataSet& readings) {
  if (readings.RecordCount() > 0) FillRows(grid, readings, true);
}

}  // namespace app

/*
 * Reads an engine's cylinder units and a sample's readings from the vessel database as text rows,
 * and changes one unit's oil. The list readers run a one-shot TShipStatement bound to the key.
 * OpenEngineCylinders, MoveToUnit and CurrentCylinderRow instead work on a query the caller owns:
 * it is opened first, then positioned, then read.
 */
#include "app/vessel/cylinder_units.h"

#include "app/vessel/ship_query.h"

namespace app::vessel {
namespace {

// The inner join with Lubricant drops any unit whose ProductID has no oil row, and ORDER BY 1
// sorts by UnitNo.
constexpr const char* kEngineUnitsStatement =
    "SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE a.EngineID = :EngineID"
    " AND a.ProductID = b.ProductID  ORDER BY 1";
// The same list filtered to TestUnit = 'Y', so units changed through SetUnitOil are left out.
constexpr const char* kEngineTestUnitsStatement =
    "SELECT a.UnitNo, b.ProductName, b.ProductID FROM Cylinder a, Lubricant b WHERE a.EngineID = :EngineID"
    " AND a.ProductID = b.ProductID AND a.TestUnit = 'Y' ORDER BY 1";
constexpr const char* kSampleReadingsStatement =
    "SELECT a.UnitNo, b.ProductName, b.ProductID, a.Iron, a.Bn, a.Water, a.CylOilFeedRate "
    "FROM MeasuredData a, Lubricant b WHERE a.SampleID = :SampleID AND a.ProductID = b.ProductID  ORDER BY 1";
constexpr const char* kEngineCylindersStatement =
    "SELECT a.UnitNo, b.ProductName, a.ProductID, a.TestUnit FROM Cylinder a, Lubricant b WHERE "
    "a.EngineID = :EngineID AND a.ProductID = b.ProductID ORDER BY 1";
// Setting TestUnit to '' takes the unit out of the TestUnits list.
constexpr const char* kUnitOilStatement =
    "UPDATE Cylinder SET ProductId = :ProductID,TestUnit = '' WHERE EngineID = :EngineID AND UnitNo = "
    ":UnitNo";

}  // namespace

std::vector<TUnitRow> EngineUnitRows(const std::string& database_name, int64_t engine_id,
                                     TUnitChoice choice) {
  // Only TestUnits picks the filtered statement; the other choice lists every unit.
  TShipStatement statement(
      database_name, choice == TUnitChoice::TestUnits ? kEngineTestUnitsStatement : kEngineUnitsStatement);
  qvx::TQVXQuery& rows = statement.Bind("EngineID", engine_id).Open();
  std::vector<TUnitRow> units;
  for (; !rows.Eof(); rows.Next())
    units.push_back(
        {FieldText(rows, "UnitNo"), FieldText(rows, "ProductName"), FieldText(rows, "ProductID")});
  return units;
}

std::vector<TReadingRow> SampleReadingRows(const std::string& database_name, int64_t sample_id) {
  TShipStatement statement(database_name, kSampleReadingsStatement);
  qvx::TQVXQuery& rows = statement.Bind("SampleID", sample_id).Open();
  std::vector<TReadingRow> readings;
  for (; !rows.Eof(); rows.Next())
    readings.push_back({FieldText(rows, "UnitNo"), FieldText(rows, "ProductName"),
                        FieldText(rows, "ProductID"), FieldText(rows, "Iron"), FieldText(rows, "Bn"),
                        FieldText(rows, "Water"), FieldText(rows, "CylOilFeedRate")});
  return readings;
}

void OpenEngineCylinders(qvx::TQVXQuery& cylinders, int64_t engine_id) {
  // The query keeps whatever database the caller set on it; only the statement and the key change
  // here.
  cylinders.SetSQL(kEngineCylindersStatement);
  BindId(cylinders, "EngineID", engine_id);
  cylinders.Open();
}

void MoveToUnit(qvx::TQVXQuery& cylinders, const std::string& unit_no) {
  // The search compares text, so unit_no must match the field's text exactly, such as "3" for unit
  // 3.
  cylinders.First();
  while (!cylinders.Eof() && FieldText(cylinders, "UnitNo") != unit_no) cylinders.Next();
}

// Reads only the current row, leaving out ProductName and TestUnit.
TCylinderRow CurrentCylinderRow(qvx::TQVXQuery& cylinders) {
  return {FieldText(cylinders, "UnitNo"), FieldText(cylinders, "ProductID")};
}

void SetUnitOil(const std::string& database_name, int64_t engine_id, int32_t unit_no, int64_t product_id) {
  TShipStatement(database_name, kUnitOilStatement)
      .Bind("ProductID", product_id)
      .Bind("EngineID", engine_id)
      .Bind("UnitNo", unit_no)
      .Exec();
}

}  // namespace app::vessel

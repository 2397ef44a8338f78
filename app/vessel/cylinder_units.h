#pragma once
// The cylinder units of an engine and the readings of a sample as the measured-data grids show
// them, and the unit oils dialog's work: the units of an engine with their oil, and the oil of
// one unit. Every field comes as its text; an empty reading is the empty text.

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {
class TQVXQuery;
}

namespace app::vessel {

struct TUnitRow {
  std::string UnitNo;
  std::string ProductName;
  std::string ProductID;
};

enum class TUnitChoice {
  // Every Cylinder row of the engine.
  AllUnits,
  // Only the rows the engine dialog wrote (TestUnit "Y"); a unit whose oil the unit oils dialog
  // set is no test unit.
  TestUnits,
};
// The engine's units whose oil is on file, by unit number.
std::vector<TUnitRow> EngineUnitRows(const std::string& database_name, int64_t engine_id, TUnitChoice choice);

struct TReadingRow {
  std::string UnitNo;
  std::string ProductName;
  std::string ProductID;
  std::string Iron;
  std::string Bn;
  std::string Water;
  std::string CylOilFeedRate;
};
// The stored readings of the sample whose oil is on file, by unit number.
std::vector<TReadingRow> SampleReadingRows(const std::string& database_name, int64_t sample_id);

// The unit oils dialog's list: opens cylinders (a query on the vessel database, shown by the
// dialog's grid) on the engine's units with UnitNo, ProductName, ProductID and TestUnit, by unit
// number.
void OpenEngineCylinders(qvx::TQVXQuery& cylinders, int64_t engine_id);
// Moves cylinders from its first row on to the row of the unit; to the end when none has it.
void MoveToUnit(qvx::TQVXQuery& cylinders, const std::string& unit_no);

struct TCylinderRow {
  std::string UnitNo;
  std::string ProductID;
};
TCylinderRow CurrentCylinderRow(qvx::TQVXQuery& cylinders);

// Gives the engine's unit the oil and marks the unit as configured apart from the engine dialog.
void SetUnitOil(const std::string& database_name, int64_t engine_id, int32_t unit_no, int64_t product_id);

}  // namespace app::vessel

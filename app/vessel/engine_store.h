#pragma once
// The engines: the engine dialog's texts written into a ShipEngine record, with one Cylinder row
// per unit, and the current record read back as texts. The table is the dialog's component
// (shown by its grid), on the vessel database.
//
// Adding an engine, and an update that rebuilds its units, write the record and its Cylinder
// rows in one transaction: all or none. A failed change ends silently: the record being written
// is dropped, the transaction rolled back and the table reads the file again.

#include <cstdint>
#include <string>

#include "app/schema/lubricator_type.h"

namespace qvx {
class TQVXDatabase;
class TQVXTable;
}  // namespace qvx

namespace app::vessel {

// The engine dialog's texts as they stand in its controls. The units of a chosen list are its
// item's text, or empty when the list shows its first item.
struct TEngineEntry {
  std::string EngineDesignation;
  std::string EngineMake;
  std::string EngineType;
  // As typed: the stored number is the trimmed text, the units written are the text converted
  // as it stands.
  std::string NoOfCylinders;
  std::string MaxOutput;
  std::string MaxOutputUnit;
  // The flags and the detail text as typed.
  TLubricatorType Lubricator;
  int32_t ProductID = 0;
  std::string PistonClearingRing;
  std::string BNLowAlarm;
  std::string BNHighAlarm;
  std::string FELowAlarm;
  std::string FEHighAlarm;
};

// The current ShipEngine record's fields as texts.
struct TEngineFields {
  std::string EngineDesignation;
  std::string EngineMake;
  std::string EngineType;
  std::string NoOfCylinders;
  std::string ProductID;
  std::string MaxOutput;
  std::string MaxOutputUnit;
  std::string LubricatorType;
  std::string PistonClearingRing;
  std::string BNLowAlarm;
  std::string BNHighAlarm;
  std::string FELowAlarm;
  std::string FEHighAlarm;
};
TEngineFields ReadEngineFields(qvx::TQVXTable& engines);

// What the current record's Cylinder rows were written from.
struct TEngineUnits {
  std::string NoOfCylinders;
  std::string ProductID;
};
TEngineUnits ReadEngineUnits(qvx::TQVXTable& engines);

// Inserts the engine and its units 1 to NoOfCylinders, each with the engine's oil; false when
// the change failed.
bool AddEngine(qvx::TQVXDatabase& database, qvx::TQVXTable& engines, const TEngineEntry& entry);
// Rewrites the current record; with rebuild_units its Cylinder rows are replaced by units 1 to
// NoOfCylinders with the engine's oil. False when the change failed.
bool UpdateEngine(qvx::TQVXDatabase& database, qvx::TQVXTable& engines, const TEngineEntry& entry,
                  bool rebuild_units);

// Whether a stored sample belongs to the current engine.
bool EngineHasSamples(qvx::TQVXTable& engines);

}  // namespace app::vessel

/*
 * Writes the engine dialog's texts into ShipEngine records, rebuilds each engine's Cylinder rows,
 * and reads the current record back as texts. AddEngine and UpdateEngine hand their work as a
 * lambda to CommitChange, which runs it inside one database transaction. Inside it the record is
 * inserted or edited, filled by WriteEngineFields and posted, and then, for an add or an update
 * asked to, RebuildCylinderRows replaces the engine's units. Any std::exception from these steps
 * cancels the table's pending record, leaves the transaction uncommitted and refreshes the table,
 * so the caller sees only false.
 */
#include "app/vessel/engine_store.h"

#include "app/schema/vocabularies.h"
#include "app/vessel/ship_query.h"
#include "engine/components/database_component.h"
#include "engine/components/database_transaction.h"
#include "engine/components/table_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/scope_guard.h"

namespace app::vessel {
namespace {

// The insert gives no column list, so its values follow Cylinder's own column order (EngineID,
// ProductID, UnitNo, TestUnit) and must stay in step with that table's definition.
constexpr const char* kDeleteUnitsStatement = "DELETE FROM Cylinder WHERE EngineID = :EngineID";
constexpr const char* kInsertUnitStatement =
    "INSERT INTO Cylinder VALUES (:EngineID, :ProductID, :UnitNo, :TestUnit)";
constexpr const char* kEngineSamplesStatement = "SELECT EngineId  FROM SampleData where EngineId = :EngineID";

// Trims and upper-cases a typed text; for example " me stbd " is stored as "ME STBD".
std::string Stored(std::string_view typed) {
  return rtl::AnsiUpperCase(std::string(data::TrimText(typed)));
}

void WriteEngineFields(qvx::TQVXTable& engines, const TEngineEntry& entry) {
  auto write = [&engines](const char* field, const std::string& text) {
    engines.FieldByName(field).SetAsString(text);
  };
  write("EngineDesignation", Stored(entry.EngineDesignation));
  write("NoOfCylinders", Stored(entry.NoOfCylinders));
  write("EngineMake", Stored(entry.EngineMake));
  write("EngineType", Stored(entry.EngineType));
  // The lubricator detail is trimmed but keeps its case: "  Alpha adaptive " ends up inside
  // "LOAD,,,MEP~Alpha adaptive".
  TLubricatorType lubricator = entry.Lubricator;
  lubricator.Detail = std::string(data::TrimText(lubricator.Detail));
  write("LubricatorType", EncodeLubricatorType(lubricator));
  write("ProductID", std::to_string(entry.ProductID));
  write("MaxOutput", Stored(entry.MaxOutput));
  // The unit and the ring choice come from lists, so they are upper-cased but not trimmed.
  write("MaxOutputUnit", rtl::AnsiUpperCase(entry.MaxOutputUnit));
  write("PistonClearingRing", rtl::AnsiUpperCase(entry.PistonClearingRing));
  write("BNLowAlarm", Stored(entry.BNLowAlarm));
  write("BNHighAlarm", Stored(entry.BNHighAlarm));
  write("FELowAlarm", Stored(entry.FELowAlarm));
  write("FEHighAlarm", Stored(entry.FEHighAlarm));
}

// Deletes the engine's Cylinder rows and writes units 1 to the count, each with the oil and "Y".
void RebuildCylinderRows(const std::string& database_name, int64_t engine_id, int32_t product_id,
                         const std::string& count_text) {
  // Deleting first means a rebuild with fewer units leaves none of the old higher unit numbers
  // behind.
  TShipStatement(database_name, kDeleteUnitsStatement).Bind("EngineID", engine_id).Exec();
  // The count is converted from the text as typed, so "4 " does not convert and throws. Because
  // this runs after the record is posted, the rollback undoes that record as well.
  const int count = rtl::StrToInt(count_text);
  TShipStatement insert(database_name, kInsertUnitStatement);
  insert.Bind("EngineID", engine_id).Bind("ProductID", product_id);
  // TestUnit and the oil are bound once and only UnitNo is rebound on each pass, so every unit
  // gets the same oil and flag. A count of zero or less writes no rows, leaving the engine without
  // units.
  insert.Query().Params().ParamByName("TestUnit").SetAsString(kTestUnitCreated);
  for (int unit = 1; unit <= count; ++unit) {
    insert.Bind("UnitNo", unit);
    insert.Exec();
  }
}

// After a failed change the table reads what the file holds again.
void RereadAfterFailure(qvx::TQVXTable& engines) {
  try {
    // Refresh is tried only on an open table, and its own failure is swallowed, so a failed change
    // never raises to the caller.
    if (engines.Active()) engines.Refresh();
  } catch (...) {  // the grid keeps what it showed
  }
}

// Writes the change in one transaction of the database and commits it. A failed change ends
// silently: the record being written is dropped, the transaction rolled back, and the table reads
// what the file holds again.
template <class Change>
bool CommitChange(qvx::TQVXDatabase& database, qvx::TQVXTable& engines, Change&& change) {
  bool committed = false;
  {
    // The transaction sits in its own block, so it has ended before the refresh below reads the
    // file again.
    qvx::TQVXDatabaseTransaction transaction(database);
    try {
      // Before the rollback, which the transaction's end makes.
      rtl::ScopeGuard drop_record([&engines] { engines.Cancel(); });
      change();
      transaction.Commit(true);
      // The guard is dismissed only after the commit, so a commit that throws still cancels the
      // record.
      drop_record.Dismiss();
      committed = true;
    } catch (const std::exception&) {  // a failed change is undone and told by the answer alone
    }
  }
  if (!committed) RereadAfterFailure(engines);
  return committed;
}

}  // namespace

// Each field is read by name from the table's current record as text; nothing is converted.
TEngineFields ReadEngineFields(qvx::TQVXTable& engines) {
  TEngineFields fields;
  fields.EngineMake = FieldText(engines, "EngineMake");
  fields.EngineType = FieldText(engines, "EngineType");
  fields.EngineDesignation = FieldText(engines, "EngineDesignation");
  fields.NoOfCylinders = FieldText(engines, "NoOfCylinders");
  fields.ProductID = FieldText(engines, "ProductID");
  fields.MaxOutput = FieldText(engines, "MaxOutput");
  fields.LubricatorType = FieldText(engines, "LubricatorType");
  fields.MaxOutputUnit = FieldText(engines, "MaxOutputUnit");
  fields.PistonClearingRing = FieldText(engines, "PistonClearingRing");
  fields.BNLowAlarm = FieldText(engines, "BNLowAlarm");
  fields.BNHighAlarm = FieldText(engines, "BNHighAlarm");
  fields.FELowAlarm = FieldText(engines, "FELowAlarm");
  fields.FEHighAlarm = FieldText(engines, "FEHighAlarm");
  return fields;
}

// Reads just the count and the oil, the same two inputs RebuildCylinderRows takes from an entry.
TEngineUnits ReadEngineUnits(qvx::TQVXTable& engines) {
  TEngineUnits units;
  units.NoOfCylinders = FieldText(engines, "NoOfCylinders");
  units.ProductID = FieldText(engines, "ProductID");
  return units;
}

bool AddEngine(qvx::TQVXDatabase& database, qvx::TQVXTable& engines, const TEngineEntry& entry) {
  return CommitChange(database, engines, [&] {
    engines.Insert();
    WriteEngineFields(engines, entry);
    engines.Post();
    // The new engine's identifier is the table's last autoincrement value, read after Post so that
    // the Cylinder rows can name it.
    RebuildCylinderRows(engines.DatabaseName(), engines.GetLastAutoincValue("EngineID"), entry.ProductID,
                        entry.NoOfCylinders);
  });
}

bool UpdateEngine(qvx::TQVXDatabase& database, qvx::TQVXTable& engines, const TEngineEntry& entry,
                  bool rebuild_units) {
  return CommitChange(database, engines, [&] {
    // The identifier is read before the edit starts and converted only for the rebuild.
    const std::string engine_id = FieldText(engines, "EngineID");
    engines.Edit();
    WriteEngineFields(engines, entry);
    engines.Post();
    if (rebuild_units)
      RebuildCylinderRows(engines.DatabaseName(), rtl::StrToInt64(engine_id), entry.ProductID,
                          entry.NoOfCylinders);
  });
}

bool EngineHasSamples(qvx::TQVXTable& engines) {
  // The field is read as "EngineId". Any matching SampleData row makes the result true; none makes
  // it false.
  const int64_t engine_id = rtl::StrToInt64(FieldText(engines, "EngineId"));
  TShipStatement statement(engines.DatabaseName(), kEngineSamplesStatement);
  return !statement.Bind("EngineID", engine_id).Open().Eof();
}

}  // namespace app::vessel

/*
 * Stores a sample's SampleData record together with its per-unit MeasuredData rows, and reads a
 * stored sample back as texts. AddSample and UpdateSample first reopen both tables, then in one
 * transaction write and post the sample and write one reading row per unit; DeleteSample removes
 * the readings before the sample. Each of these three passes any std::exception to the optional
 * report_refusal callback, returns false with the transaction uncommitted, and closes the tables
 * at the end. LoadSample and SampleEngine only query and never write.
 */
#include "app/vessel/sample_store.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/schema/vocabularies.h"
#include "app/vessel/ship_query.h"
#include "engine/components/database_component.h"
#include "engine/components/database_transaction.h"
#include "engine/components/table_component.h"
#include "platform/data/text_values.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/number_conversion.h"

namespace app::vessel {
namespace {

// Readings are deleted by SampleID both when a sample is deleted and before an update writes them
// again.
constexpr const char* kDeleteReadingsStatement = "DELETE FROM MeasuredData WHERE SampleID = :SampleID";
constexpr const char* kDeleteSampleStatement = "DELETE FROM SampleData WHERE SampleID = :SampleID";
constexpr const char* kSampleStatement = "SELECT * FROM SampleData WHERE SampleID = :SampleID";
constexpr const char* kSampleEngineStatement =
    "SELECT  a.SampleId,b.EngineDesignation FROM SampleData a, ShipEngine b Where a.EngineID  = b.EngineID  "
    "and SampleID = :SampleID";

std::string Trimmed(std::string_view text) {
  return std::string(data::TrimText(text));
}

// A trimmed text, or null when blank.
void SetTrimmedOrNull(data::TField& field, std::string_view text) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) {
    field.Clear();
  } else {
    field.SetAsString(trimmed);
  }
}

// The fields of a SampleData record as both pages write them (the engine only when adding).
void WriteSampleFields(data::TDataSet& samples, const TSampleEntry& entry) {
  // Port is stored trimmed and upper-cased, or as null when blank.
  const std::string port = Trimmed(entry.Port);
  if (port.empty()) {
    samples.FieldByName("Port").Clear();
  } else {
    samples.FieldByName("Port").SetAsString(rtl::AnsiUpperCase(port));
  }
  samples.FieldByName("DateSampled").SetAsDateTime(entry.DateSampled);
  // A blank landing date is stored as null. Otherwise the text is converted to a date and
  // std::trunc keeps only its whole-day part.
  if (data::TrimText(entry.DateLanded).empty()) {
    samples.FieldByName("DateLanded").Clear();
  } else {
    samples.FieldByName("DateLanded").SetAsDateTime(std::trunc(rtl::StrToDate(entry.DateLanded)));
  }
  // These number texts are trimmed but always written, even when blank, unlike the fields below
  // that SetTrimmedOrNull clears.
  samples.FieldByName("EngineRunningHours").SetAsString(Trimmed(entry.EngineRunningHours));
  samples.FieldByName("ActualSpeed").SetAsString(Trimmed(entry.ActualSpeed));
  samples.FieldByName("ActualOutput").SetAsString(Trimmed(entry.ActualOutput));
  // The two unit texts are written as chosen, neither trimmed nor upper-cased.
  samples.FieldByName("ActualOutputUnit").SetAsString(entry.ActualOutputUnit);
  samples.FieldByName("SulphurInFuel").SetAsString(Trimmed(entry.SulphurInFuel));
  samples.FieldByName("ALLevel").SetAsString(Trimmed(entry.ALLevel));
  samples.FieldByName("SILevel").SetAsString(Trimmed(entry.SILevel));
  samples.FieldByName("VLevel").SetAsString(Trimmed(entry.VLevel));
  samples.FieldByName("Viscosity").SetAsString(Trimmed(entry.Viscosity));
  samples.FieldByName("Sodium").SetAsString(Trimmed(entry.Sodium));
  samples.FieldByName("AvgFuelOilConsumption").SetAsString(Trimmed(entry.AvgFuelOilConsumption));
  samples.FieldByName("CylOilFeedConsumption").SetAsString(Trimmed(entry.CylOilFeedConsumption));
  samples.FieldByName("CylOilFeedRate").SetAsString(Trimmed(entry.CylOilFeedRate));
  samples.FieldByName("CylOilFeedRateUnit").SetAsString(entry.CylOilFeedRateUnit);
  // MeasuredAt holds one of two vocabulary texts, chosen by the flag.
  samples.FieldByName("MeasuredAt")
      .SetAsString(std::string(entry.MeasuredAtActualLoad ? kMeasuredAtActualLoad : kMeasuredAtMcr));
  SetTrimmedOrNull(samples.FieldByName("Humidity"), entry.Humidity);
  SetTrimmedOrNull(samples.FieldByName("WaterDrained"), entry.WaterDrained);
  SetTrimmedOrNull(samples.FieldByName("DripOilDrained"), entry.DripOilDrained);
  // Remarks are stored exactly as typed, blanks included.
  samples.FieldByName("Remarks").SetAsString(entry.Remarks);
  SetTrimmedOrNull(samples.FieldByName("Pressure"), entry.Pressure);
  SetTrimmedOrNull(samples.FieldByName("Temperature"), entry.Temperature);
}

// A cell's text, or null when the cell is exactly empty. A cell of blanks is no empty cell: the
// number fields would take it for null, so it is refused here as the number it is not, and the
// whole sample with it.
void SetCellOrNull(data::TField& field, const std::string& text) {
  // For example, "" clears the field, " " throws, and "45" is written as it stands.
  if (text.empty()) {
    field.Clear();
  } else if (data::TrimText(text).empty()) {
    throw std::invalid_argument("'" + text + "' is not a valid number");
  } else {
    field.SetAsString(text);
  }
}

// One MeasuredData record per unit row.
void WriteMeasuredRows(data::TDataSet& measured, const std::vector<TMeasuredEntry>& rows, int64_t sample_id) {
  // The bound keeps the static_cast below from narrowing. An identifier of 0, a negative one, or
  // one above the int32_t maximum throws before any row is inserted.
  if (sample_id < 1 || sample_id > std::numeric_limits<int32_t>::max())
    throw std::out_of_range("SampleID out of range");
  // An empty row list writes nothing, leaving the sample without readings.
  for (const TMeasuredEntry& row : rows) {
    measured.Insert();
    measured.FieldByName("SampleID").SetAsInteger(static_cast<int32_t>(sample_id));
    SetCellOrNull(measured.FieldByName("UnitNo"), row.UnitNo);
    SetCellOrNull(measured.FieldByName("ProductID"), row.ProductID);
    SetCellOrNull(measured.FieldByName("Iron"), row.Iron);
    SetCellOrNull(measured.FieldByName("Bn"), row.Bn);
    SetCellOrNull(measured.FieldByName("Water"), row.Water);
    SetCellOrNull(measured.FieldByName("CylOilFeedRate"), row.CylOilFeedRate);
    // A throw on a later row leaves the earlier rows posted inside the caller's transaction, which
    // then goes uncommitted.
    measured.Post();
  }
}

// A table left open by a failure before its transaction is closed here first.
void OpenSampleTable(qvx::TQVXTable& table, const std::string& database_name, const char* table_name) {
  // Setting the names on every call lets the same table objects serve whichever database the
  // tables name.
  table.Close();
  table.SetDatabaseName(database_name);
  table.SetTableName(table_name);
  table.Open();
}

void OpenSampleTables(const TSampleTables& tables) {
  OpenSampleTable(tables.SampleData, tables.DatabaseName, "SampleData");
  OpenSampleTable(tables.MeasuredData, tables.DatabaseName, "MeasuredData");
}

void CloseSampleTables(const TSampleTables& tables) {
  // MeasuredData is closed before SampleData, the reverse of the opening order.
  tables.MeasuredData.Close();
  tables.SampleData.Close();
}

// Moves the table to the record of the SampleID; false, at the end, when none has it.
bool LocateSample(qvx::TQVXTable& samples, int64_t sample_id) {
  // The scan is linear and compares the identifiers as integers, so a SampleID text that does not
  // convert is passed over rather than raising. On a match the table stays on that record, ready
  // for Edit.
  for (samples.First(); !samples.Eof(); samples.Next()) {
    int64_t record_id = 0;
    if (rtl::TryStrToInt64(samples.FieldByName("SampleID").AsString(), record_id) && record_id == sample_id)
      return true;
  }
  return false;
}

}  // namespace

// Surrounding blanks are ignored, so " 12 " gives 12. Text that does not convert gives no value
// instead of an exception.
std::optional<int64_t> IdentifierOf(std::string_view text) {
  int64_t value = 0;
  if (!rtl::TryStrToInt64(data::TrimText(text), value)) return std::nullopt;
  return value;
}

bool AddSample(const TSampleTables& tables, int64_t engine_id, const TSampleEntry& entry,
               const std::vector<TMeasuredEntry>& rows, const TReportRefusal& report_refusal) {
  bool added = false;
  // The tables are opened before the transaction begins, so a table left open by an earlier
  // failure is reset first.
  OpenSampleTables(tables);
  {
    qvx::TQVXDatabaseTransaction transaction(tables.Database);
    try {
      tables.SampleData.Insert();
      tables.SampleData.FieldByName("EngineID").SetAsString(std::to_string(engine_id));
      WriteSampleFields(tables.SampleData, entry);
      tables.SampleData.Post();
      // The new SampleID is read as the last autoincrement value right after the post, so every
      // reading row names it.
      WriteMeasuredRows(tables.MeasuredData, rows, tables.SampleData.GetLastAutoincValue("SampleID"));
      transaction.Commit(true);
      added = true;
    } catch (const std::exception& error) {
      // Whatever refused the sample, the crew hears why before the work is undone; nothing
      // passes on.
      if (report_refusal) report_refusal(RefusalOf(error, tables.Database));
    }
  }
  // The tables are closed whether or not the sample was added.
  CloseSampleTables(tables);
  return added;
}

bool UpdateSample(const TSampleTables& tables, std::optional<int64_t> sample_id, const TSampleEntry& entry,
                  const std::vector<TMeasuredEntry>& rows, const TReportRefusal& report_refusal) {
  bool updated = false;
  OpenSampleTables(tables);
  // The record to rewrite; a scan that reaches the end found none, and then nothing is stored.
  if (sample_id && LocateSample(tables.SampleData, *sample_id)) {
    qvx::TQVXDatabaseTransaction transaction(tables.Database);
    try {
      tables.SampleData.Edit();
      WriteSampleFields(tables.SampleData, entry);
      tables.SampleData.Post();
      // The old readings are deleted after the sample is posted and before the new rows are
      // written, so a unit missing from the new rows loses its old reading.
      TShipStatement(tables.DatabaseName, kDeleteReadingsStatement).Bind("SampleID", *sample_id).Exec();
      WriteMeasuredRows(tables.MeasuredData, rows, *sample_id);
      transaction.Commit(true);
      updated = true;
    } catch (const std::exception& error) {
      // A refused update is told, then undone.
      if (report_refusal) report_refusal(RefusalOf(error, tables.Database));
    }
  }
  CloseSampleTables(tables);
  return updated;
}

// Runs without opening the tables, since both deletes go through statements, yet it still closes
// them at the end.
bool DeleteSample(const TSampleTables& tables, int64_t sample_id, const TReportRefusal& report_refusal) {
  bool deleted = false;
  {
    qvx::TQVXDatabaseTransaction transaction(tables.Database);
    try {
      // Readings are deleted first, so no MeasuredData row is left naming a sample that is gone.
      TShipStatement(tables.DatabaseName, kDeleteReadingsStatement).Bind("SampleID", sample_id).Exec();
      TShipStatement(tables.DatabaseName, kDeleteSampleStatement).Bind("SampleID", sample_id).Exec();
      transaction.Commit(true);
      deleted = true;
    } catch (const std::exception& error) {
      // A refused delete is told, then undone.
      if (report_refusal) report_refusal(RefusalOf(error, tables.Database));
    }
  }
  CloseSampleTables(tables);
  return deleted;
}

TStoredSample LoadSample(const std::string& database_name, int64_t sample_id) {
  TShipStatement statement(database_name, kSampleStatement);
  // Every field, dates included, is returned as its database text; nothing is parsed here.
  qvx::TQVXQuery& row = statement.Bind("SampleID", sample_id).Open();
  TStoredSample sample;
  sample.EngineID = FieldText(row, "EngineID");
  sample.Port = FieldText(row, "Port");
  sample.DateSampled = FieldText(row, "DateSampled");
  sample.DateLanded = FieldText(row, "DateLanded");
  sample.EngineRunningHours = FieldText(row, "EngineRunningHours");
  sample.ActualSpeed = FieldText(row, "ActualSpeed");
  sample.ActualOutput = FieldText(row, "ActualOutput");
  sample.ActualOutputUnit = FieldText(row, "ActualOutputUnit");
  sample.SulphurInFuel = FieldText(row, "SulphurInFuel");
  sample.ALLevel = FieldText(row, "ALLevel");
  sample.SILevel = FieldText(row, "SILevel");
  sample.VLevel = FieldText(row, "VLevel");
  sample.Viscosity = FieldText(row, "Viscosity");
  sample.Sodium = FieldText(row, "Sodium");
  sample.AvgFuelOilConsumption = FieldText(row, "AvgFuelOilConsumption");
  sample.CylOilFeedConsumption = FieldText(row, "CylOilFeedConsumption");
  sample.CylOilFeedRate = FieldText(row, "CylOilFeedRate");
  sample.CylOilFeedRateUnit = FieldText(row, "CylOilFeedRateUnit");
  sample.MeasuredAt = FieldText(row, "MeasuredAt");
  sample.Pressure = FieldText(row, "Pressure");
  sample.Temperature = FieldText(row, "Temperature");
  sample.Humidity = FieldText(row, "Humidity");
  sample.WaterDrained = FieldText(row, "WaterDrained");
  sample.DripOilDrained = FieldText(row, "DripOilDrained");
  sample.Remarks = FieldText(row, "Remarks");
  return sample;
}

std::optional<TSampleEngine> SampleEngine(const std::string& database_name, int64_t sample_id) {
  TShipStatement statement(database_name, kSampleEngineStatement);
  qvx::TQVXQuery& row = statement.Bind("SampleID", sample_id).Open();
  // An unknown sample, or one whose engine has dropped out of the join, gives no value.
  if (row.Eof()) return std::nullopt;
  // The SampleID is taken from the result row and converted back to a number.
  return TSampleEngine{rtl::StrToInt64(FieldText(row, "SampleID")), FieldText(row, "EngineDesignation")};
}

}  // namespace app::vessel

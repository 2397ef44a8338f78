#pragma once
// The samples: a sample page's texts as the crew typed them and the cells of its measured-data
// grid, written as a SampleData record with one MeasuredData record per grid row, and a stored
// sample read back as texts for the Historical Data page.
//
// A sample and its measured rows are written in one transaction of the vessel database: all of
// them or none. The tables are the caller's components (the main window's SampleData and
// MeasuredData), opened for the write and closed after it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/vessel/write_refusal.h"
#include "platform/rtl/date_time.h"

namespace qvx {
class TQVXDatabase;
class TQVXTable;
}  // namespace qvx

namespace app::vessel {

// The texts of a sample page, as they stand in its controls.
struct TSampleEntry {
  std::string Port;
  // The day the date picker shows, without a time of day.
  rtl::TDateTime DateSampled = 0;
  // A date text, or blank for none.
  std::string DateLanded;
  std::string EngineRunningHours;
  std::string ActualSpeed;
  std::string ActualOutput;
  std::string ActualOutputUnit;
  std::string SulphurInFuel;
  std::string ALLevel;
  std::string SILevel;
  std::string VLevel;
  std::string Viscosity;
  std::string Sodium;
  std::string AvgFuelOilConsumption;
  std::string CylOilFeedConsumption;
  std::string CylOilFeedRate;
  std::string CylOilFeedRateUnit;
  // The "Actual Load" radio button; otherwise the sample was measured at MCR.
  bool MeasuredAtActualLoad = false;
  std::string Humidity;
  std::string WaterDrained;
  std::string DripOilDrained;
  std::string Remarks;
  std::string Pressure;
  std::string Temperature;
};

// The cells of one unit row of a measured-data grid, as they stand.
struct TMeasuredEntry {
  std::string UnitNo;
  std::string ProductID;
  std::string Iron;
  std::string Bn;
  std::string Water;
  std::string CylOilFeedRate;
};

// The vessel database and the two tables a sample is written through.
struct TSampleTables {
  std::string DatabaseName;
  qvx::TQVXDatabase& Database;
  qvx::TQVXTable& SampleData;
  qvx::TQVXTable& MeasuredData;
};

// The number a SampleID or EngineID held as text stands for; nothing when the trimmed text is no
// whole number.
std::optional<int64_t> IdentifierOf(std::string_view text);

// Adds the sample of the engine with its measured rows. Texts are stored trimmed, blank optional
// numbers and dates as null and the port in upper case; a cell that is exactly empty is stored as
// null, a cell of blanks is refused. On any failure report_refusal is told why (inside the
// transaction, unless the commit itself failed, which ends it), the transaction is rolled back,
// and the answer is false. Failing to open the tables raises.
bool AddSample(const TSampleTables& tables, int64_t engine_id, const TSampleEntry& entry,
               const std::vector<TMeasuredEntry>& rows, const TReportRefusal& report_refusal);

// Rewrites the stored sample's fields (its engine stays) and replaces its measured rows. False,
// with nothing written, when no sample is given or none has the SampleID (nothing is reported),
// and when the write fails (reported as for AddSample, then rolled back).
bool UpdateSample(const TSampleTables& tables, std::optional<int64_t> sample_id, const TSampleEntry& entry,
                  const std::vector<TMeasuredEntry>& rows, const TReportRefusal& report_refusal);

// Removes the sample's measured rows and the sample; false when that failed (reported as for
// AddSample, then rolled back).
bool DeleteSample(const TSampleTables& tables, int64_t sample_id, const TReportRefusal& report_refusal);

// A stored sample's fields as texts (empty texts when no sample has the SampleID).
struct TStoredSample {
  std::string EngineID;
  std::string Port;
  std::string DateSampled;
  std::string DateLanded;
  std::string EngineRunningHours;
  std::string ActualSpeed;
  std::string ActualOutput;
  std::string ActualOutputUnit;
  std::string SulphurInFuel;
  std::string ALLevel;
  std::string SILevel;
  std::string VLevel;
  std::string Viscosity;
  std::string Sodium;
  std::string AvgFuelOilConsumption;
  std::string CylOilFeedConsumption;
  std::string CylOilFeedRate;
  std::string CylOilFeedRateUnit;
  std::string MeasuredAt;
  std::string Pressure;
  std::string Temperature;
  std::string Humidity;
  std::string WaterDrained;
  std::string DripOilDrained;
  std::string Remarks;
};
TStoredSample LoadSample(const std::string& database_name, int64_t sample_id);

struct TSampleEngine {
  int64_t SampleID = 0;
  std::string EngineDesignation;
};
// The sample's engine designation; nothing when the sample or its engine is not on file.
std::optional<TSampleEngine> SampleEngine(const std::string& database_name, int64_t sample_id);

}  // namespace app::vessel

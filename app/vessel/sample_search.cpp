/*
 * Opens the sample search list on a query and reads the SampleID of its current row. The statement
 * joins each sample with its engine, so a sample whose EngineID matches no engine is left out. It
 * also composes each number with its unit into a display text.
 */
#include "app/vessel/sample_search.h"

#include "app/vessel/ship_query.h"

namespace app::vessel {
namespace {

constexpr const char* kSearchStatement =
    "SELECT a.SampleID, b.EngineDesignation as 'Equipment', a.DateSampled as 'Date Sampled', "
    "a.EngineRunningHours || ' Hrs' as 'Engine Running Hours', "
    "a.ActualOutput || ' ' || a.ActualOutputUnit as 'Actual Output', "
    "a.SulphurInFuel || ' %wt' as 'Sulphur In Fuel', "
    "a.AvgFuelOilConsumption || ' MT/24h' as 'Avg Fuel Oil Consumption', "
    "a.CylOilFeedRate || ' ' || a.CylOilFeedRateUnit as 'Cyl Oil Feed Rate' "
    "FROM SampleData a, ShipEngine b Where a.EngineID = b.EngineID "
    "ORDER BY a.DateSampled DESC";

}  // namespace

void OpenSampleSearch(qvx::TQVXQuery& search) {
  // Closing first lets a query that is already open read the file again with the same statement.
  search.Close();
  search.SetSQL(kSearchStatement);
  search.SetRequestLive(true);
  search.Open();
}

std::string SearchRowSampleID(qvx::TQVXQuery& search) {
  return FieldText(search, "SampleID");
}

}  // namespace app::vessel

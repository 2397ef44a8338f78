#pragma once
// Rows of a vessel database for the program's tests: oils, engines with their cylinder units,
// samples and their readings, written through the components as the dialogs would write them, on
// whichever database component is named "ShipData". TShipDataFile makes such a database in a
// folder of its own for the tests of a dialog, with the engine started.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"

namespace qvx {
class TQVXDatabase;
}

namespace app {
class TProgramEngine;
}

namespace app::testing {

// Runs one statement without a result.
void ExecShipData(const std::string& statement);
// The texts of one column of a SELECT, row by row.
std::vector<std::string> SelectShipData(const std::string& statement, const std::string& field);

int64_t AddOil(const std::string& product_name);
// The engine and one Cylinder row (TestUnit "Y") per unit from 1 to units, each with the oil.
int64_t AddEngine(const std::string& designation, int64_t product_id, int units);

struct TSampleValues {
  rtl::TDateTime DateSampled = 0;
  std::string EngineRunningHours = "12500";
  std::string ActualOutput = "85";
  std::string ActualOutputUnit = "% MCR";
  std::string SulphurInFuel = "3.5";
  std::string AvgFuelOilConsumption = "45";
  std::string CylOilFeedRate = "1.2";
  std::string CylOilFeedRateUnit = "g/kWh";
  std::string MeasuredAt = "ACTUALLOAD";
};
int64_t AddSample(int64_t engine_id, const TSampleValues& values);

struct TReading {
  int Unit;
  int64_t ProductID;
  // Empty texts are stored as null.
  std::string Iron, Bn, Water, CylOilFeedRate;
};
void AddReadings(int64_t sample_id, const std::vector<TReading>& readings);

// A vessel database with the six tables in a temporary folder, open as "ShipData", with the
// program's engine started for as long as the object lives.
class TShipDataFile {
 public:
  TShipDataFile();
  ~TShipDataFile();
  TShipDataFile(const TShipDataFile&) = delete;
  TShipDataFile& operator=(const TShipDataFile&) = delete;

  qvx::TQVXDatabase& Database() const { return *database_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::unique_ptr<TProgramEngine> engine_;
  std::unique_ptr<qvx::TQVXDatabase> database_;
};

}  // namespace app::testing

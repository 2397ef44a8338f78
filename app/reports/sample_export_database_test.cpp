// The workbook extract over a vessel database: every unit cell holds what that sample's and unit's
// own measured statement reads first, whatever the stored rows look like.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/reports/report_conversions.h"
#include "app/reports/report_query.h"
#include "app/reports/sample_export.h"
#include "app/reports/testing/sample_workbook_reader.h"
#include "app/testing/ship_data_rows.h"
#include "platform/data/text_values.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace app {
namespace {

using testing::TReadSheet;
using testing::TReadWorkbook;

// The first row of the statement the export once ran for each sample and unit; nothing when the
// unit has no row.
std::vector<std::string> UnitStatementReadings(int64_t sample_id, int unit) {
  const std::unique_ptr<TReportQuery> query = MakeShipQuery("ShipData");
  query->SetSQL(
      "SELECT b.UnitNo, b.Iron, b.Bn, b.Water,b.CylOilFeedRate FROM MeasuredData b  WHERE b.SampleID = " +
      std::to_string(sample_id) + " AND b.UnitNo = " + std::to_string(unit) + " ORDER BY b.UnitNo ASC");
  query->Open();
  std::vector<std::string> readings;
  if (query->RecordCount() > 0) {
    for (const char* field : {"Iron", "Bn", "Water", "CylOilFeedRate"})
      readings.emplace_back(data::TrimText(query->FieldText(field)));
  }
  query->Close();
  return readings;
}

class SampleExportDatabaseTest : public ::testing::Test {
 protected:
  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  rtl::testing::TempFolder folder_{"korvex-export-database-"};
  testing::TShipDataFile ship_data_;
};

TEST_F(SampleExportDatabaseTest, EachUnitCellHoldsWhatTheUnitsOwnStatementReadsFirst) {
  const int64_t oil = testing::AddOil("KORVEX CL 70");
  const int64_t engine = testing::AddEngine("ME PORT", oil, 3);
  testing::TSampleValues values;
  values.ActualOutputUnit = "KW";
  values.DateSampled = rtl::EncodeDate(2026, 3, 7);
  const int64_t in_kwh = testing::AddSample(engine, values);
  values.DateSampled = rtl::EncodeDate(2026, 5, 2);
  values.EngineRunningHours = "13100";
  values.CylOilFeedRateUnit = "g/bhph";
  const int64_t in_bhph = testing::AddSample(engine, values);
  values.DateSampled = rtl::EncodeDate(2026, 6, 9);
  values.EngineRunningHours = "13900";
  const int64_t without_readings = testing::AddSample(engine, values);

  // Unit 3 of the first sample has no row, unit 4 lies above the engine's three units; nulls,
  // long fractions and large numbers keep the text form the engine gives them.
  testing::AddReadings(in_kwh, {{2, oil, "0.1", "", "1E-5", "1.25"},
                                {1, oil, "12.5", "55.123456789", "", ""},
                                {4, oil, "99", "99", "99", "9.9"}});
  // The second sample has three rows for unit 1, one of them written over a removed row.
  testing::AddReadings(in_bhph, {{1, oil, "21", "51", "0.2", "0.90"},
                                 {1, oil, "22", "52", "0.3", "0.95"},
                                 {2, oil, "123456789.5", "40", "0.5", "1.1"}});
  testing::ExecShipData("DELETE FROM MeasuredData WHERE SampleID = " + std::to_string(in_bhph) +
                        " AND Iron = 21");
  testing::AddReadings(in_bhph, {{1, oil, "23", "53", "0.4", "1.00"}, {3, oil, "30", "", "", ""}});
  testing::AddReadings(without_readings + 100, {{1, oil, "1", "1", "1", "1"}});  // of no sample

  const std::unique_ptr<TReportQuery> samples = MakeShipQuery("ShipData");
  const std::unique_ptr<TReportQuery> units = MakeShipQuery("ShipData");
  const std::string path = folder_.PathOf("samples.xls");
  BuildSampleWorkbook(*samples, *units)->Write(path);
  const TReadWorkbook book = testing::ReadSampleWorkbook(path);
  ASSERT_EQ(book.Status, 0) << book.Output;
  ASSERT_EQ(book.Sheets.size(), 1u);
  const TReadSheet& sheet = book.Sheets[0];

  constexpr int kUnits = 3;
  const struct {
    int64_t sample_id;
    int col;
    bool rates_in_kwh;
  } columns[] = {{in_kwh, 1, true}, {in_bhph, 2, false}, {without_readings, 3, false}};
  int cells = 0;
  for (const auto& column : columns) {
    EXPECT_EQ(sheet.Text(0, column.col), "ME PORT");
    for (int unit = 1; unit <= kUnits; ++unit) {
      const std::vector<std::string> expected = UnitStatementReadings(column.sample_id, unit);
      const int rows[] = {29 + unit, 31 + kUnits + unit, 33 + 2 * kUnits + unit, 35 + 3 * kUnits + unit};
      for (int block = 0; block < 4; ++block) {
        const int row = rows[block];
        if (expected.empty()) {
          EXPECT_FALSE(sheet.Has(row, column.col)) << column.sample_id << " unit " << unit;
          continue;
        }
        std::string text = expected[static_cast<size_t>(block)];
        if (block == 3 && !column.rates_in_kwh && !text.empty()) text = BhphRateInKwhText(text);
        EXPECT_EQ(sheet.Text(row, column.col), text)
            << column.sample_id << " unit " << unit << " row " << row;
        ++cells;
      }
    }
  }
  EXPECT_EQ(cells, 4 * 5);  // two units of the first sample, three of the second
  EXPECT_EQ(sheet.Text(30, 1), "12.5");
  EXPECT_FALSE(sheet.Has(30 + kUnits, 1));  // unit 4 would follow the Iron block's unit 3
}

}  // namespace
}  // namespace app

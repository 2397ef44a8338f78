/*
 * Tests of the two extract builders, using scripted queries instead of a database. The fixture
 * answers the sample statement with rows built by ExportSample and the measured statement with
 * UnitReading rows. Export builds the workbook, writes it into a temporary folder and reads it
 * back with ReadSampleWorkbook. The tests then check sheet names, label and value cells, bold
 * flags, column widths and the errors that stop an export. Invariant format settings keep the
 * number and date texts independent of the machine's locale.
 */
#include "app/reports/sample_export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/reports/testing/sample_workbook_reader.h"
#include "app/reports/testing/scripted_report_query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "workbook/book/sheetwright.h"

namespace app {
namespace {

using testing::ReadSampleWorkbook;
using testing::TReadSheet;
using testing::TReadWorkbook;
using testing::TScriptedReportQuery;
using testing::TScriptedRow;

// Kept word for word as the export's statement, because the scripted query gets its rows by this
// text. Its order by designation and then DateSampled sets the sheet order and, within a sheet,
// the column order.
const std::string kExportSamplesSql =
    "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, a.DateLanded, "
    "a.Port,a.Remarks, "
    "a.ActualOutput, a.ActualOutputUnit,c.MaxOutput,c.MaxOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, "
    "a.WaterDrained, a.ActualSpeed, a.Pressure, a.Temperature, a.AvgFuelOilConsumption, a.MeasuredAt,"
    "a.DateSampled, a.ActualSpeed,  a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, "
    "a.Viscosity,a.SulphurInFuel,   a.SILevel, a.ALLevel,a.VLevel,a.Sodium FROM SampleData a, ShipEngine c "
    "WHERE a.EngineID = c.EngineID   ORDER BY c.EngineDesignation ASC, a.DateSampled ASC";

// The one measured statement for all samples, ordered by SampleID and unit. The first test checks
// that it is the only statement the units query receives.
const std::string kExportReadingsSql =
    "SELECT b.SampleID, b.UnitNo, b.Iron, b.Bn, b.Water,b.CylOilFeedRate FROM MeasuredData b ORDER BY "
    "b.SampleID ASC, b.UnitNo ASC";

// Every field but the three parameters is fixed. Port and ActualOutput carry spaces at both ends
// so the tests can see them trimmed. DateSampled is the same in every row, so samples of one
// designation keep the order they are scripted in.
TScriptedRow ExportSample(int sample_id, const std::string& designation, const std::string& cylinders) {
  return {
      {"SampleID", std::to_string(sample_id)},
      {"EngineDesignation", designation},
      {"NoOfCylinders", cylinders},
      {"EngineRunningHours", "41250"},
      {"DateLanded", "3/14/2026"},
      {"Port", " ROTTERDAM "},
      {"Remarks", "Liner inspection at next port"},
      {"ActualOutput", " 1500 "},
      {"ActualOutputUnit", "KW"},
      {"MaxOutput", "10000"},
      {"MaxOutputUnit", "BHP"},
      {"CylOilFeedRate", "1.2"},
      {"CylOilFeedRateUnit", "g/kWh"},
      {"WaterDrained", "0.4"},
      {"ActualSpeed", "98"},
      {"Pressure", "2.1"},
      {"Temperature", "41"},
      {"AvgFuelOilConsumption", "31.5"},
      {"MeasuredAt", "ACTUALLOAD"},
      {"DateSampled", "3/9/2026"},
      {"CylOilFeedConsumption", "180"},
      {"Humidity", "60"},
      {"DripOilDrained", "25"},
      {"Viscosity", "380"},
      {"SulphurInFuel", "2.8"},
      {"SILevel", "9"},
      {"ALLevel", "12"},
      {"VLevel", "110"},
      {"Sodium", "20"},
  };
}

// One MeasuredData row; empty strings stand for readings with no value.
TScriptedRow UnitReading(int sample_id, int unit, const std::string& iron, const std::string& bn,
                         const std::string& water, const std::string& rate) {
  return {{"SampleID", std::to_string(sample_id)},
          {"UnitNo", std::to_string(unit)},
          {"Iron", iron},
          {"Bn", bn},
          {"Water", water},
          {"CylOilFeedRate", rate}};
}

class SampleExportTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX suffix to make a new folder, under TMPDIR when it is set and not
  // empty, else under /tmp.
  SampleExportTest() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/KorvexExportXXXXXX";
    folder_ = mkdtemp(pattern.data());
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~SampleExportTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The file is always named samples.xls, which is the file KeepFixture copies, so KeepFixture
  // only makes sense after Export.
  TReadWorkbook Export(std::vector<TScriptedRow> samples) {
    samples_.Answer(kExportSamplesSql, std::move(samples));
    const std::unique_ptr<TSampleWorkbook> book = BuildSampleWorkbook(samples_, units_);
    const std::string path = folder_ + "/samples.xls";
    book->Write(path);
    return ReadSampleWorkbook(path);
  }

  // With KORVEX_WORKBOOK_FIXTURES set, keeps the written file there with what xlrd read of it, for
  // scripts/check-workbooks.sh to open in LibreOffice and Gnumeric.
  void KeepFixture(const std::string& name, const TReadWorkbook& book) const {
    // Does nothing unless the variable names a folder; an empty value counts as unset.
    const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
    if (keep == nullptr || *keep == 0) return;
    std::filesystem::copy_file(folder_ + "/samples.xls", std::string(keep) + "/" + name + ".xls",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream json(std::string(keep) + "/" + name + ".json");
    // The JSON shape is {"sheets": [{"name", "cells": [[row, col, "text", text, bold], ...]}]},
    // one cell array per sheet, in the order the reader returns them.
    json << "{\"sheets\": [";
    for (size_t at = 0; at < book.Sheets.size(); ++at) {
      const TReadSheet& sheet = book.Sheets[at];
      json << (at == 0 ? "" : ", ") << "{\"name\": " << JsonText(sheet.Name) << ", \"cells\": [";
      bool first = true;
      for (const auto& [position, cell] : sheet.Cells) {
        json << (first ? "" : ", ") << "[" << position.first << ", " << position.second << ", \"text\", "
             << JsonText(cell.Text) << ", " << (cell.Bold ? "true" : "false") << "]";
        first = false;
      }
      json << "]}";
    }
    json << "]}\n";
  }

  // Escapes only the double quote and the backslash; every other character, control characters
  // included, is copied as it is.
  static std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }

  rtl::ScopedFormatSettings settings_{rtl::FormatSettings::Invariant()};
  TScriptedReportQuery samples_;
  TScriptedReportQuery units_;
  std::string folder_;
};

// Samples 7 and 8 share sheet ME1 (columns 1 and 2) and have N = 2 units. "AE2 " shows the
// designation trimmed in both the sheet name and row 0.
TEST_F(SampleExportTest, OneSheetPerDesignationWithTheLabelColumnAndTheSampleValues) {
  TScriptedRow in_bhp = ExportSample(8, "ME1", "2");
  in_bhp["ActualOutput"] = "1000";
  in_bhp["ActualOutputUnit"] = "BHP";
  in_bhp["CylOilFeedRate"] = "1.00";
  in_bhp["CylOilFeedRateUnit"] = "g/bhph";
  TScriptedRow in_mcr = ExportSample(9, "AE2 ", "3");
  in_mcr["ActualOutput"] = "85";
  in_mcr["ActualOutputUnit"] = "% MCR";
  // Sample 9 has no readings, so its units stay blank. The 77 row for unit 2 of sample 8 is
  // skipped because only the first row of a SampleID and unit counts.
  units_.Answer(kExportReadingsSql,
                {
                    UnitReading(7, 1, "12", "55.1", "0.3", "1.2"), UnitReading(7, 2, "18", "", "0.4", "1.3"),
                    UnitReading(7, 3, "99", "99", "99", "9.9"),  // above N: not exported
                    UnitReading(8, 1, "20", "50", "0.2", ""), UnitReading(8, 2, "21", "51", "0.2", "0.90"),
                    UnitReading(8, 2, "77", "77", "77", "7.7"),  // not the first row
                });
  const TReadWorkbook book = Export({ExportSample(7, "ME1", "2"), in_bhp, in_mcr});
  ASSERT_EQ(book.Status, 0) << book.Output;
  KeepFixture("sample_export", book);
  EXPECT_EQ(book.Streams, std::vector<std::string>{"Workbook"});
  ASSERT_EQ(book.Sheets.size(), 2u);
  EXPECT_EQ(book.Sheets[0].Name, "ME1");
  EXPECT_EQ(book.Sheets[1].Name, "AE2");

  // Labels in rows 0 to 37 + 4N, bold but the unit rows; N = 2.
  const TReadSheet& me1 = book.Sheets[0];
  // With N = 2 the blocks are: Iron label 29 with units 30 and 31, BN label 33, Water label 37,
  // feed-rate label 41, then Remarks at 45 = 37 + 4 × 2.
  const std::vector<std::pair<int, std::string>> labels = {
      {0, "System"},
      {1, "General Data"},
      {8, "--Port"},
      {12, "--Actual Output (kW) "},
      {16, "--Scavenge Space Temperature (°C)"},
      {19, "--Viscosity @ 50°C(cSt)"},
      {27, "--Cyl. Oil Feed Rate (g/kWh)"},
      {28, "--Measured @"},
      {29, "--Iron (ppm)"},
      {30, "--Unit 1"},
      {31, "--Unit 2"},
      {33, "--BN (mgKOH/g)"},
      {37, "--Water (%wt)"},
      {41, "--Cyl. Oil Feed Rate (g/kWh)"},
      {43, "--Unit 2"},
      {45, "Remarks"},
  };
  for (const auto& [row, text] : labels) {
    EXPECT_EQ(me1.Text(row, 0), text) << row;
    // Every label is bold except the unit rows, which begin with "--Unit ".
    EXPECT_EQ(me1.Cells.at({row, 0}).Bold, text.rfind("--Unit ", 0) != 0) << row;
  }
  // Rows 9, 17 and 25 are spacers in the general part. Rows 32, 36, 40 and 44 separate the reading
  // blocks.
  for (int empty_row : {9, 17, 25, 32, 36, 40, 44}) EXPECT_FALSE(me1.Has(empty_row, 0)) << empty_row;
  EXPECT_FALSE(me1.Has(46, 0));
  // The label column is 9000 wide and each sample column 4000. No width is set past the last
  // sample column.
  EXPECT_EQ(me1.Widths.at(0), 9000);
  EXPECT_EQ(me1.Widths.at(1), 4000);
  EXPECT_EQ(me1.Widths.at(2), 4000);
  EXPECT_EQ(me1.Widths.count(3), 0u);

  // Sample values: trimmed texts, the output in kW, the feed rates in g/kWh.
  const struct {
    int row;
    int col;
    const char* text;
  } values[] = {
      {0, 1, "ME1"},
      {2, 1, "3/9/2026"},
      {8, 1, "ROTTERDAM"},
      {12, 1, "1500"},
      {12, 2, "736"},
      {27, 1, "1.2"},
      {27, 2, "1.36"},
      {28, 1, "ACTUALLOAD"},
      {30, 1, "12"},
      {31, 1, "18"},
      {34, 1, "55.1"},
      {35, 1, ""},
      {39, 2, "0.2"},
      {42, 1, "1.2"},
      {42, 2, ""},
      {43, 2, "1.22"},
      {45, 1, "Liner inspection at next port"},
  };
  for (const auto& v : values) EXPECT_EQ(me1.Text(v.row, v.col), v.text) << v.row << "," << v.col;
  EXPECT_FALSE(me1.Cells.at({0, 1}).Bold);
  // The empty unit rate of a sample in g/bhph stays empty; the unit's other readings are written.
  EXPECT_EQ(me1.Text(30, 2), "20");

  const TReadSheet& ae2 = book.Sheets[1];
  EXPECT_EQ(ae2.Text(0, 1), "AE2");
  // 85 % MCR of the 10000 BHP maximum is 8500 BHP, which shows as 6252 kW.
  EXPECT_EQ(ae2.Text(12, 1), "6252");
  EXPECT_EQ(ae2.Text(49, 0), "Remarks");  // 37 + 4 x 3
  // A unit without a measured row leaves its cells blank.
  EXPECT_FALSE(ae2.Has(30, 1));

  // One measured query for all samples and units.
  EXPECT_EQ(units_.Statements(), std::vector<std::string>{kExportReadingsSql});
}

// With no samples, Write drops Sheet1 and the one sheet left is Sheet2, with no cells.
TEST_F(SampleExportTest, AnEmptyDatabaseGivesOneEmptySheet) {
  const TReadWorkbook book = Export({});
  ASSERT_EQ(book.Sheets.size(), 1u) << book.Output;
  EXPECT_EQ(book.Sheets[0].Name, "Sheet2");
  EXPECT_TRUE(book.Sheets[0].Cells.empty());
}

// "SHEET1" clashes with Sheet1, which is still in the workbook while it is being built. "me1"
// clashes with the earlier "ME1". Either clash raises the workbook's error before any file is
// written.
TEST_F(SampleExportTest, NamesThatClashInAnyLetterCaseStopTheExport) {
  const std::vector<std::vector<TScriptedRow>> clashes = {
      {ExportSample(7, "SHEET1", "1")},
      {ExportSample(7, "ME1", "1"), ExportSample(8, "me1", "1")},
  };
  for (const std::vector<TScriptedRow>& rows : clashes) {
    samples_.Answer(kExportSamplesSql, rows);
    try {
      BuildSampleWorkbook(samples_, units_);
      ADD_FAILURE() << rows.back().at("EngineDesignation");
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(std::string(error.what()),
                "Sheet name \"" + rows.back().at("EngineDesignation") + "\" allready exists");
    }
  }
}

TEST_F(SampleExportTest, DesignationsWithCharactersASheetNameMayNotHold) {
  const TReadWorkbook book = Export({ExportSample(7, "ME P/S", "1"), ExportSample(8, "AUX:[1]*?\\", "1")});
  ASSERT_EQ(book.Sheets.size(), 2u) << book.Output;
  KeepFixture("sample_export_names", book);
  EXPECT_EQ(book.Sheets[0].Name, "ME P_S");
  EXPECT_EQ(book.Sheets[0].Text(0, 1), "ME P/S");
  EXPECT_EQ(book.Sheets[1].Name, "AUX__1____");
  EXPECT_EQ(book.Sheets[1].Text(0, 1), "AUX:[1]*?\\");
}

// 300 ME1 samples fill 255 columns on "ME1" and the remaining 45 on "ME1 (2)". The 256 samples of
// the long designation leave one column on its second sheet.
TEST_F(SampleExportTest, MoreSamplesThanColumnsGoOnInFurtherSheets) {
  const std::string long_designation = "MAIN ENGINE PORT SIDE NO 1 MAN";  // 30 characters
  std::vector<TScriptedRow> rows;
  for (int sample = 1; sample <= 300; ++sample) rows.push_back(ExportSample(sample, "ME1", "1"));
  for (int sample = 301; sample <= 556; ++sample) rows.push_back(ExportSample(sample, long_designation, "1"));
  const TReadWorkbook book = Export(rows);
  // Only the start of the reader's output goes into the failure message, since 556 samples make it
  // long.
  ASSERT_EQ(book.Sheets.size(), 4u) << book.Output.substr(0, 500);
  EXPECT_EQ(book.Sheets[0].Name, "ME1");
  EXPECT_EQ(book.Sheets[1].Name, "ME1 (2)");
  EXPECT_EQ(book.Sheets[2].Name, long_designation);
  // Per the expected name, the 30-character designation keeps its first 26 characters before the "
  // (2)" suffix.
  EXPECT_EQ(book.Sheets[3].Name, "MAIN ENGINE PORT SIDE NO 1 (2)");
  EXPECT_EQ(book.Sheets[0].Text(0, 255), "ME1");
  EXPECT_EQ(book.Sheets[1].Text(0, 0), "System");
  // Remarks is at 37 + 4 × 1, because every sample here has one cylinder.
  EXPECT_EQ(book.Sheets[1].Text(41, 0), "Remarks");
  EXPECT_EQ(book.Sheets[1].Text(0, 45), "ME1");
  EXPECT_FALSE(book.Sheets[1].Has(0, 46));
  EXPECT_EQ(book.Sheets[1].Widths.at(45), 4000);
  EXPECT_EQ(book.Sheets[3].Text(0, 1), long_designation);
  EXPECT_FALSE(book.Sheets[3].Has(0, 2));
}

// Each changed value raises EConvertError from the builder, so no workbook is returned and nothing
// is written. The unit is set to BHP so that "7500.5" counts as an output that does not convert.
TEST_F(SampleExportTest, AConversionErrorStopsTheExport) {
  for (const std::pair<const char*, const char*>& change :
       {std::pair{"NoOfCylinders", "six"}, std::pair{"ActualOutput", "7500.5"}}) {
    TScriptedRow row = ExportSample(7, "ME1", "1");
    row[change.first] = change.second;
    row["ActualOutputUnit"] = "BHP";
    samples_.Answer(kExportSamplesSql, {row});
    EXPECT_THROW(BuildSampleWorkbook(samples_, units_), rtl::EConvertError) << change.first;
  }
}

TEST_F(SampleExportTest, TheSearchDialogExtractOfOneSample) {
  // A list of only spaces counts as empty: the result is null and no statement is run.
  EXPECT_EQ(BuildSelectedSampleWorkbook(samples_, units_, "  "), nullptr);
  EXPECT_TRUE(samples_.Statements().empty());

  samples_.Answer(
      "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, a.ActualOutput, "
      "a.ActualOutputUnit, a.CylOilFeedRate, a.CylOilFeedRateUnit, a.Pressure, a.Temperature, "
      "a.SulphurInFuel, "
      "a.AvgFuelOilConsumption, a.MeasuredAt,a.DateSampled, a.ActualSpeed, a.ALLevel, a.SILevel, a.VLevel, "
      "a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained FROM SampleData a, ShipEngine c WHERE "
      "a.EngineID = c.EngineID AND a.SampleID In (7) ORDER BY c.EngineDesignation ASC, a.DateSampled ASC",
      {ExportSample(7, "ME1", "2")});
  // The search extract runs one measured statement per sample and unit. Only unit 2 is answered
  // here, so unit 1's cells stay blank.
  units_.Answer(
      "SELECT b.UnitNo, b.Iron, b.Bn, b.Water FROM MeasuredData b WHERE b.SampleID = 7 AND b.UnitNo = 2 "
      "ORDER BY "
      "b.UnitNo ASC",
      {UnitReading(7, 2, "18", "52", "0.4", "")});
  const std::unique_ptr<TSampleWorkbook> book = BuildSelectedSampleWorkbook(samples_, units_, "7");
  const std::string path = folder_ + "/selected.xls";
  book->Write(path);
  const TReadWorkbook read = ReadSampleWorkbook(path);
  ASSERT_EQ(read.Sheets.size(), 1u) << read.Output;
  const TReadSheet& sheet = read.Sheets[0];
  EXPECT_EQ(sheet.Name, "ME1");
  const struct {
    int row;
    const char* label;
    const char* value;
  } rows[] = {
      {0, "System", "ME1"},
      {1, "Date Sampled", "3/9/2026"},
      {4, "Actual Output", "1500"},
      {11, "Cyl. Oil FeedRate", "1.2"},
      {15, "Scavenge space temperature", "41"},
      {17, "Iron", ""},
      {19, "Unit 2", "18"},
      {20 + 2, "BN", ""},
      {22 + 2, "Unit 2", "52"},
      {23 + 4, "Water", ""},
      {25 + 4, "Unit 2", "0.4"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(sheet.Text(r.row, 0), r.label) << r.row;
    EXPECT_EQ(sheet.Cells.at({r.row, 0}).Bold, std::string(r.label).rfind("Unit ", 0) != 0) << r.row;
    EXPECT_EQ(sheet.Text(r.row, 1), r.value) << r.row;
  }
  EXPECT_FALSE(sheet.Has(18, 1));  // unit 1 has no measured row
  EXPECT_FALSE(sheet.Has(30, 0));  // no feed-rate block, no remarks
  // The label column is 7500 wide here, and no width is set for the sample column.
  EXPECT_EQ(sheet.Widths.at(0), 7500);
  EXPECT_EQ(sheet.Widths.count(1), 0u);
}

}  // namespace
}  // namespace app

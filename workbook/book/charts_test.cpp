// Charts in written workbooks: chart sheets in the sheet list with their substreams, embedded
// charts after their OBJ records, files below Excel 97 refusing chart sheets, and a fixture of
// every chart kind read back by xlrd. With KORVEX_WORKBOOK_FIXTURES set, the fixture is kept
// there for scripts/check-workbooks.sh, which reads its charts in LibreOffice, Gnumeric and POI.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/charts/chart_shape.h"
#include "workbook/charts/drw_charts.h"
#include "workbook/charts/sheet_charts.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::ScratchDir;
using testing::WalkedRecord;

class ChartWorkbook : public ::testing::Test {
 protected:
  std::vector<WalkedRecord> RecordsOfBook(TSheetwright2& book, const std::string& name) {
    const std::string path = scratch_.File(name);
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
    return testing::WalkRecords(testing::WorkbookStreamOf(path));
  }

  ScratchDir scratch_;
};

constexpr uint16_t kChartSubstream = 0x0020;

// Sheet "Engine Log": running hours in column A, iron in B, BN in C, water in D, rows 1 to 10.
void FillEngineLog(TSheetwright2& book, testing::ExpectedSheet& expected) {
  TSheet& sheet = book.Sheets().Items(0);
  sheet.SetName(u"Engine Log");
  expected.name = u"Engine Log";
  for (int row = 0; row < 10; ++row) {
    const double values[] = {1000.0 + 250 * row, 150.0 + 5 * row, 40.0 - row, 0.5 + 0.25 * row};
    for (int col = 0; col < 4; ++col) {
      testing::PutValue(book.CellFormats(), sheet, col, row, 4, values[col]);
      expected.cells[{row, col}] = {"number", testing::JsonNumber(values[col]), false};
    }
  }
}

TEST_F(ChartWorkbook, ChartSheetsAreListedAndWrittenInTheirPlaces) {
  TSheetwright2 book;
  testing::ExpectedSheet expected;
  FillEngineLog(book, expected);
  book.Sheets().Add(0).SetName(u"Oils");
  TSheetChart& leading = book.ChartSheets().Add();
  leading.SetName(u"Iron Trend");
  leading.SetSheetIndex(-1);
  TSheetChart& trailing = book.ChartSheets().Add();
  trailing.SetName(u"BN Trend");
  trailing.SetSheetIndex(5);
  trailing.Chart().Series().Items(0).SetValues(u"'Oils'!$A$1:$A$10");

  const std::vector<WalkedRecord> records = RecordsOfBook(book, "chartsheets.xls");
  std::vector<std::pair<std::u16string, uint32_t>> boundsheets;  // name, offset
  std::vector<uint16_t> types;
  for (const WalkedRecord& record : records) {
    if (record.id != kIdBoundsheet) continue;
    std::u16string name;
    for (size_t i = 0; i < record.body[6]; ++i)
      name += static_cast<char16_t>(rtl::LoadLE16(&record.body[8 + 2 * i]));
    boundsheets.emplace_back(name, rtl::LoadLE32(record.body.data()));
    types.push_back(rtl::LoadLE16(&record.body[4]));
  }
  ASSERT_EQ(boundsheets.size(), 4u);
  EXPECT_EQ(boundsheets[0].first, u"Iron Trend");
  EXPECT_EQ(boundsheets[1].first, u"Engine Log");
  EXPECT_EQ(boundsheets[3].first, u"BN Trend");
  EXPECT_EQ(types, (std::vector<uint16_t>{0x0200, 0x0000, 0x0000, 0x0200}));
  // Every offset is a BOF of its kind; the leading chart sheet is written before the worksheets.
  std::vector<size_t> bofs;
  for (const auto& [name, offset] : boundsheets) {
    const WalkedRecord* bof = nullptr;
    for (const WalkedRecord& record : records) {
      if (record.position == offset) bof = &record;
    }
    ASSERT_NE(bof, nullptr);
    EXPECT_EQ(bof->id, kIdBof);
    EXPECT_EQ(rtl::LoadLE16(&bof->body[2]),
              name.find(u"Trend") != std::u16string::npos ? kChartSubstream : 0x0010);
    bofs.push_back(offset);
  }
  EXPECT_LT(bofs[0], bofs[1]);
  EXPECT_LT(bofs[2], bofs[3]);
  // Each chart sheet ends with its window settings, the 10-byte chart-sheet form of WINDOW2.
  for (size_t sheet : {size_t{0}, size_t{3}}) {
    std::vector<const WalkedRecord*> substream;
    for (const WalkedRecord& record : records) {
      if (record.position >= boundsheets[sheet].second) substream.push_back(&record);
      if (!substream.empty() && record.id == kIdEof) break;
    }
    ASSERT_GE(substream.size(), 2u);
    const WalkedRecord& window = *substream[substream.size() - 2];
    EXPECT_EQ(window.id, kIdWindow2);
    EXPECT_EQ(window.body, (std::vector<uint8_t>{0xA0, 0x04, 0, 0, 0, 0, 0x40, 0, 0, 0}));
  }

  // The own SUPBOOK counts all four sheets, and EXTERNSHEET names the worksheets by their place
  // in the list, behind the leading chart sheet.
  for (const WalkedRecord& record : records) {
    if (record.id == kIdSupBook) {
      EXPECT_EQ(rtl::LoadLE16(record.body.data()), 4);
    }
    if (record.id == kIdExternSheet) {
      std::vector<uint16_t> firsts;
      for (size_t at = 2; at + 6 <= record.body.size(); at += 6)
        firsts.push_back(rtl::LoadLE16(&record.body[at + 2]));
      EXPECT_EQ(firsts, (std::vector<uint16_t>{1, 2}));
    }
  }
}

TEST_F(ChartWorkbook, BelowExcel97ChartSheetsRaise) {
  for (TExcelVersion version : {xvExcel50, xvExcel40}) {
    TSheetwright2 book;
    book.ChartSheets().Add();
    book.SetVersion(version);
    rtl::TMemoryStream target;
    try {
      book.WriteToStream(&target);
      ADD_FAILURE() << "no exception for version " << version;
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Message(), "Chart sheets can only be written to Excel 97 files");
    }
  }
}

TEST_F(ChartWorkbook, EmbeddedChartFollowsItsObj) {
  TSheetwright2 book;
  testing::ExpectedSheet expected;
  FillEngineLog(book, expected);
  TDrwChart& chart = book.Sheets().Items(0).Charts().Add();
  EXPECT_EQ(chart.Name(), "Chart 0");
  EXPECT_EQ(chart.Shape().ShapeType(), 201);
  const std::vector<WalkedRecord> records = RecordsOfBook(book, "embedded.xls");
  size_t obj = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == kIdObj) obj = i;
  }
  ASSERT_GT(obj, 0u);
  EXPECT_EQ(rtl::LoadLE16(&records[obj].body[4]), kObjKindChart);
  ASSERT_LT(obj + 1, records.size());
  EXPECT_EQ(records[obj + 1].id, kIdBof);
  EXPECT_EQ(rtl::LoadLE16(&records[obj + 1].body[2]), kChartSubstream);
  // An embedded chart has no window of its own.
  for (size_t i = obj + 1; i < records.size() && records[i].id != kIdEof; ++i)
    EXPECT_NE(records[i].id, kIdWindow2);
  EXPECT_THROW(chart.ChartData().NewCopy(), rtl::Exception);
}

// One embedded chart of each kind, a 3-D one, legends in four places, fixed value-axis limits,
// a gel-filled frame and a chart sheet, each with its series over ranges of "Engine Log".
struct TChartFixtureItem {
  const char* kind;  // what LibreOffice calls it: it has no surface charts and shows them as bars
  TXLSChartType type;
  int legend;  // TChartLegendType, or -1 for none
  bool three_d;
  bool fixed_axis;
  bool gel;
  // False where Gnumeric shows the graph without a plot: it draws no surface plot.
  bool gnumeric_plot = true;
};

constexpr TChartFixtureItem kChartFixture[] = {
    {"bar", xctColumn, cltRight, false, false, false},
    {"line", xctLine, cltBottom, false, true, false},
    {"circle", xctPie, cltTop, false, false, false},
    {"area", xctArea, cltLeft, false, false, false},
    {"scatter", xctScatter, cltRight, false, false, false},
    {"radar", xctRadar, cltBottom, false, false, false},
    {"bar", xctSurface, -1, false, false, false, false},
    {"bar", xctColumn, cltRight, true, false, true},
};

void FillChartFixture(TSheetwright2& book, testing::ExpectedSheet& expected) {
  FillEngineLog(book, expected);
  TSheet& sheet = book.Sheets().Items(0);
  int index = 0;
  for (const TChartFixtureItem& item : kChartFixture) {
    TDrwChart& chart = sheet.Charts().Add();
    chart.SetCol1(4 + (index % 2) * 7);
    chart.SetRow1((index / 2) * 16);
    chart.SetCol2(10 + (index % 2) * 7);
    chart.SetRow2((index / 2) * 16 + 14);
    TChartPlotArea& plot = chart.PlotArea();
    plot.SetChartType(item.type);
    TXLSChartSerie& serie = chart.Series().Items(0);
    serie.SetValues(index % 2 == 0 ? u"'Engine Log'!$B$1:$B$10" : u"'Engine Log'!$C$1:$C$10");
    serie.SetCategory(u"'Engine Log'!$A$1:$A$10");
    serie.SetSerieName(index % 2 == 0 ? u"\"Iron\"" : u"\"BN\"");
    if (item.legend < 0) {
      plot.SetHasLegend(false);
    } else {
      plot.Style()->Legend().SetLegendType(static_cast<TChartLegendType>(item.legend));
    }
    if (item.three_d) plot.SetHas3D(true);
    if (item.fixed_axis) {
      plot.ValueAxis().Scaling().SetMinimum(150);
      plot.ValueAxis().Scaling().SetMaximum(200);
      plot.ValueAxis().Scaling().SetMajorUnit(10);
    }
    if (item.gel) chart.Frame().SetHasGelFrame(true);
    ++index;
  }
  // A line chart of three series of different lengths, the second and third added through the
  // series collection.
  TDrwChart& readings = sheet.Charts().Add();
  readings.SetCol1(4);
  readings.SetRow1(64);
  readings.SetCol2(12);
  readings.SetRow2(80);
  readings.PlotArea().SetChartType(xctLine);
  const char16_t* const kReadings[][2] = {
      {u"\"Iron\"", u"'Engine Log'!$B$1:$B$10"},
      {u"\"BN\"", u"'Engine Log'!$C$1:$C$10"},
      {u"\"Water\"", u"'Engine Log'!$D$1:$D$8"},
  };
  for (int i = 0; i < 3; ++i) {
    TXLSChartSerie& serie = i == 0 ? readings.Series().Items(0) : readings.Series().Add();
    serie.SetValues(kReadings[i][1]);
    serie.SetCategory(u"'Engine Log'!$A$1:$A$10");
    serie.SetSerieName(kReadings[i][0]);
  }
  TSheetChart& trend = book.ChartSheets().Add();
  trend.SetName(u"Iron Trend");
  trend.SetSheetIndex(1);
  trend.Chart().Series().Items(0).SetValues(u"'Engine Log'!$B$1:$B$10");
  trend.Chart().PlotArea().SetChartType(xctLine);
}

TEST_F(ChartWorkbook, FixtureReadsBackInXlrd) {
  TSheetwright2 book;
  testing::ExpectedSheet expected;
  FillChartFixture(book, expected);
  const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
  const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  const std::string path = dir + "/charts.xls";
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.Write();
  // xlrd lists the worksheets only; it passes over the chart sheet and the chart substreams.
  testing::WriteExpectation(dir + "/charts.json", {expected});
  const testing::Outcome outcome = testing::RunReader("check '" + path + "' '" + dir + "/charts.json'");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // The written SERIES records count the values and categories of their ranges: ten for the
  // one-series charts, 10, 10 and 8 for the line chart of three, ten for the chart sheet.
  std::vector<std::pair<uint16_t, uint16_t>> counts;  // categories, values
  for (const WalkedRecord& record : testing::WalkRecords(testing::WorkbookStreamOf(path))) {
    if (record.id == kIdChartSeries)
      counts.emplace_back(rtl::LoadLE16(&record.body[4]), rtl::LoadLE16(&record.body[6]));
  }
  std::vector<std::pair<uint16_t, uint16_t>> expected_counts(std::size(kChartFixture), {10, 10});
  expected_counts.insert(expected_counts.end(), {{10, 10}, {10, 10}, {10, 8}, {10, 10}});
  EXPECT_EQ(counts, expected_counts);

  // What the LibreOffice, Gnumeric and POI checks of scripts/check-workbooks.sh look for, chart
  // by chart in sheet order, the chart sheet last.
  std::ofstream charts(dir + "/charts.charts");
  charts << "[";
  int index = 0;
  for (const TChartFixtureItem& item : kChartFixture) {
    static const char* const kLegendPlaces[] = {"bottom", "top-end", "top", "end", "start"};
    charts << (index > 0 ? ",\n" : "\n") << "{\"class\": \"" << item.kind << "\", \"values\": \""
           << (index % 2 == 0 ? "B1:B10" : "C1:C10") << "\", \"legend\": "
           << (item.legend < 0 ? std::string("null") : "\"" + std::string(kLegendPlaces[item.legend]) + "\"")
           << ", \"three_d\": " << (item.three_d ? "true" : "false")
           << ", \"axis\": " << (item.fixed_axis ? "[150, 200]" : "null")
           << (item.gnumeric_plot ? "" : ", \"gnumeric\": null") << "}";
    ++index;
  }
  // The three-series line chart: every series' range, and the points POI counts in each.
  charts << ",\n{\"class\": \"line\", \"values\": \"B1:B10\", \"legend\": \"end\", \"three_d\": false, "
            "\"axis\": null, \"series\": [\"B1:B10\", \"C1:C10\", \"D1:D8\"], \"points\": [10, 10, 8]}";
  charts << ",\n{\"class\": \"line\", \"values\": \"B1:B10\", \"legend\": \"end\", \"three_d\": false, "
            "\"axis\": null, \"sheet\": \"Iron Trend\"}\n]\n";
}

}  // namespace
}  // namespace workbook

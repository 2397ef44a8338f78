// Charts in written workbooks: chart sheets in the sheet list with their substreams, embedded
// charts after their OBJ records, files below Excel 97 refusing chart sheets, and a fixture of
// every chart kind read back by xlrd. With KORVEX_WORKBOOK_FIXTURES set, the fixture is kept
// there for scripts/check-workbooks.sh, which reads its charts in LibreOffice and Gnumeric.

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

// Sheet "Engine Log": running hours in column A, iron in B, BN in C, rows 1 to 10.
void FillEngineLog(TSheetwright2& book, testing::ExpectedSheet& expected) {
  TSheet& sheet = book.Sheets().Items(0);
  sheet.SetName(u"Engine Log");
  expected.name = u"Engine Log";
  for (int row = 0; row < 10; ++row) {
    const double values[] = {1000.0 + 250 * row, 150.0 + 5 * row, 40.0 - row};
    for (int col = 0; col < 3; ++col) {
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
  EXPECT_THROW(chart.ChartData().NewCopy(), rtl::Exception);
}

}  // namespace
}  // namespace workbook

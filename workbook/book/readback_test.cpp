// Workbooks of the shapes the export writes, read back by outside readers: olefile in strict
// mode and xlrd with formatting_info. With KORVEX_WORKBOOK_FIXTURES set to a directory, the
// files and their expectations are kept there (scripts/check-workbooks.sh hands them to
// LibreOffice and Gnumeric).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::ExpectedSheet;
using testing::JsonNumber;
using testing::JsonText;
using testing::PutValue;
using testing::RunReader;
using testing::ScratchDir;
using testing::WalkRecords;
using testing::WorkbookStreamOf;
using testing::WriteExpectation;

class Readback : public ::testing::Test {
 protected:
  // Writes book as name.xls with its expectation beside it, runs the reader check and returns
  // the path of the file.
  std::string WriteAndCheck(TSheetwright2& book, const std::vector<ExpectedSheet>& expected,
                            const std::string& name) {
    const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
    const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
    const std::string path = dir + "/" + name + ".xls";
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.Write();
    WriteExpectation(dir + "/" + name + ".json", expected);
    const auto outcome = RunReader("check '" + path + "' '" + dir + "/" + name + ".json'");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    return path;
  }

  static void Text(TSheet& sheet, ExpectedSheet& expected, int col, int row, const std::u16string& text,
                   bool bold = false) {
    sheet.SetCellText(col, row, text);
    if (bold) sheet.Cell(col, row)->SetFontStyle(xfsBold);
    expected.cells[{row, col}] = {"text", JsonText(text), bold};
  }

  ScratchDir scratch_;
};

// A text of length characters cycling through the given alphabet, starting at seed.
std::u16string Cycle(std::u16string_view alphabet, size_t length, size_t seed) {
  std::u16string text;
  for (size_t i = 0; i < length; ++i) text += alphabet[(seed + i * 7) % alphabet.size()];
  return text;
}

TEST_F(Readback, ExportShapedWorkbookReadsBackExactly) {
  TSheetwright2 book;
  const std::u16string names[] = {u"6S50MC-C No.1", u"Κύριος κινητήρας", u"Дизель-генератор 2",
                                  u"主机 右舷 (Stbd)"};
  const std::u16string labels[] = {u"Sample Date",  u"Running Hours", u"Load (%)",  u"Unit",
                                   u"Iron (mg/kg)", u"BN (mg KOH/g)", u"Water (%)", u"Remarks"};
  const std::u16string_view alphabets[] = {
      u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω ",
      u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя ",
      u"气缸油铁含量碱值水分取样日期运行小时负荷备注主机右舷左舷正常偏高更换活塞环 ",
      u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789,.;-"};
  std::vector<ExpectedSheet> expected;
  for (int s = 0; s < 4; ++s) {
    TSheet& sheet = book.Sheets().Add(0);
    sheet.SetName(names[s]);
    ExpectedSheet e;
    e.name = names[s];
    constexpr int kSamples = 24;
    for (int row = 0; row < 8; ++row) Text(sheet, e, 0, row, labels[row], true);
    for (int col = 1; col <= kSamples; ++col) {
      for (int row = 0; row < 7; ++row) {
        Text(sheet, e, col, row, rtl::Utf8ToUtf16(std::to_string(s * 1000 + col * 10 + row) + ".5"));
      }
      // Long remarks, most of them 16-bit texts, so that the shared strings run over several
      // CONTINUE records and characters are split across them.
      Text(sheet, e, col, 7,
           Cycle(alphabets[(s + col) % 4], 150 + static_cast<size_t>(col * 13 % 97),
                 static_cast<size_t>(s * 31 + col)));
    }
    sheet.Columns().SetColWidth(0, 0, 9000);
    sheet.Columns().SetColWidth(1, kSamples, 4000);
    e.col_widths = {{0, 9000}, {1, 4000}, {kSamples, 4000}};
    sheet.MergedCells().AddCorners(1, 9, 4, 9);
    sheet.MergedCells().AddCorners(0, 10, 0, 12);
    Text(sheet, e, 1, 9, u"Merged heading Ω");
    e.merged = {{9, 10, 1, 5}, {10, 13, 0, 1}};
    expected.push_back(std::move(e));
  }
  book.Sheets().Delete(0);  // "Sheet1", as the export does
  const std::string path = WriteAndCheck(book, expected, "export");

  const auto records = WalkRecords(WorkbookStreamOf(path));
  size_t sst_bytes = 0;
  int continues = 0;
  bool in_sst = false;
  for (const auto& r : records) {
    if (r.id == kIdSst) in_sst = true;
    if (in_sst && (r.id == kIdSst || r.id == 0x003C)) {
      sst_bytes += r.body.size();
      if (r.id == 0x003C) ++continues;
    } else {
      in_sst = false;
    }
  }
  EXPECT_GT(sst_bytes, 8224u);
  EXPECT_GE(continues, 2);
}

TEST_F(Readback, NumberBlankBooleanAndErrorCellsReadBackExactly) {
  TSheetwright2 book;
  TSheet& sheet = book.Sheets().Items(0);
  ExpectedSheet e;
  e.name = u"Sheet1";
  const double numbers[] = {5, 0.1, 12.34, 123456.78, 1234567, 3.14159, 1234567.89, -1, 1.25};
  for (int col = 0; col < 9; ++col) {
    PutValue(book.CellFormats(), sheet, col, 0, 4, numbers[col]);
    e.cells[{0, col}] = {"number", JsonNumber(numbers[col]), false};
  }
  const int32_t integers[] = {-7, 0, 536870911, 536870912, -536870913};
  for (int col = 0; col < 5; ++col) {
    PutValue(book.CellFormats(), sheet, col * 2, 1, 3, integers[col]);
    e.cells[{1, col * 2}] = {"number", JsonNumber(integers[col]), false};
  }
  for (int col : {0, 1, 2, 3, 5}) {
    const uint32_t key = 2u << 8 | static_cast<uint32_t>(col);
    sheet.Cells().SetCell(key, std::make_unique<TBlankCell>(key, book.CellFormats(), 15));
    e.cells[{2, col}] = {"blank", "null", false};
  }
  // Numbers whose hundredths form would not read back as the same double: (c + 1) * 1.01 is
  // exact in that form for most c and one unit off in the last place for some, and a hundred
  // times a number above 1.8e306 is infinite.
  for (int col = 0; col < 200; ++col) {
    const double value = (col + 1) * 1.01;
    PutValue(book.CellFormats(), sheet, col, 4, 4, value);
    e.cells[{4, col}] = {"number", JsonNumber(value), false};
  }
  const double edges[] = {114562.40000000001, 1e308, -1e308, 1.7976931348623157e308, 2e306, 5e-324};
  for (int col = 0; col < 6; ++col) {
    PutValue(book.CellFormats(), sheet, col, 5, 4, edges[col]);
    e.cells[{5, col}] = {"number", JsonNumber(edges[col]), false};
  }
  PutValue(book.CellFormats(), sheet, 0, 3, 6, 0, 1);
  PutValue(book.CellFormats(), sheet, 1, 3, 6, 0, 0);
  PutValue(book.CellFormats(), sheet, 2, 3, 7, 0, 2);
  PutValue(book.CellFormats(), sheet, 3, 3, 7, 0, 7);
  e.cells[{3, 0}] = {"bool", "1", false};
  e.cells[{3, 1}] = {"bool", "0", false};
  e.cells[{3, 2}] = {"error", "7", false};
  e.cells[{3, 3}] = {"error", "42", false};
  const std::string path = WriteAndCheck(book, {e}, "numbers");

  int mulrk = 0, mulblank = 0, number = 0, boolerr = 0;
  for (const auto& r : WalkRecords(WorkbookStreamOf(path))) {
    mulrk += r.id == 0x00BD;
    mulblank += r.id == 0x00BE;
    number += r.id == 0x0203;
    boolerr += r.id == 0x0205;
  }
  EXPECT_GE(mulrk, 1);
  EXPECT_EQ(mulblank, 1);
  EXPECT_GE(number, 2);
  EXPECT_EQ(boolerr, 4);
}

TEST_F(Readback, EmptyExportFitsTheMiniStream) {
  TSheetwright2 book;
  book.Sheets().Items(0).SetName(u"No samples");
  ExpectedSheet e;
  e.name = u"No samples";
  const std::string path = WriteAndCheck(book, {e}, "empty");
  const size_t size = WorkbookStreamOf(path).size();
  EXPECT_GT(size, 0u);
  EXPECT_LT(size, 4096u);
}

TEST_F(Readback, LargeWorkbookNeedsDifatSectors) {
  TSheetwright2 book;
  TSheet& sheet = book.Sheets().Items(0);
  ExpectedSheet e;
  e.name = u"Sheet1";
  const std::u16string_view alphabet = u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ0123456789";
  for (int i = 0; i < 34000; ++i) {
    std::u16string text =
        rtl::Utf8ToUtf16(std::to_string(i) + ":") + Cycle(alphabet, 114, static_cast<size_t>(i));
    Text(sheet, e, i % 200, i / 200, text);
  }
  const std::string path = WriteAndCheck(book, {e}, "large");
  EXPECT_GT(WorkbookStreamOf(path).size(), 7u * 1024 * 1024);
}

// Many sheets with every sheet setting the writer encodes, page breaks up to the sheet's edges,
// and a shared string table long enough to split texts of both widths over many CONTINUE
// records.
TEST_F(Readback, ManySheetsWithSettingsAndPageBreaksReadBackExactly) {
  TSheetwright2 book;
  std::vector<ExpectedSheet> expected;
  const std::u16string_view alphabets[] = {u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ ", u"abcdefghijklmnopqrstuvwxyz éèàç"};
  for (int s = 0; s < 12; ++s) {
    TSheet& sheet = s == 0 ? book.Sheets().Items(0) : book.Sheets().Add(0);
    const std::u16string name = rtl::Utf8ToUtf16("Engine " + std::to_string(s + 1));
    sheet.SetName(name);
    ExpectedSheet e;
    e.name = name;
    for (int row = 0; row < 40; ++row) {
      for (int col = 0; col < 60; ++col) {
        const int n = (s * 40 + row) * 60 + col;
        Text(sheet, e, col, row,
             rtl::Utf8ToUtf16(std::to_string(n) + " ") +
                 Cycle(alphabets[n % 2], 3 + static_cast<size_t>(n % 40), static_cast<size_t>(n)),
             col == 0 && row % 3 == 0);
      }
    }
    sheet.Columns().SetColWidth(0, 0, 7000 + 100 * s);
    e.col_widths = {{0, 7000 + 100 * s}};
    TPrintSettings& print = sheet.PrintSettings();
    print.SetHeader(s % 2 == 0 ? u"Cylinder oil \u0394 " + name : u"");
    print.SetFooter(u"Page &P");
    print.SetMarginLeft(0.25 * s);
    print.SetMarginBottom(s % 3 == 0 ? 0 : -1);
    print.AddHorizPagebreak(20);
    print.AddVertPagebreak(30);
    if (s == 0) {
      print.AddHorizPagebreak(65535);
      print.AddVertPagebreak(255);
      e.hbreaks = {{21, 1, 255}, {65535, 1, 255}};
      e.vbreaks = {{31, 1, 65535}, {255, 1, 65535}};
    } else {
      e.hbreaks = {{21, 1, 255}};
      e.vbreaks = {{31, 1, 65535}};
    }
    sheet.SetZoom(static_cast<uint16_t>(s % 4 == 0 ? 100 : 60 + 5 * s));
    if (s == 5) sheet.SetSheetProtection(0x0007);
    if (s == 7) {
      // A frozen pane is frozen in the window options too; without it readers take a split.
      sheet.SetOptions(sheet.Options() | soFrozenPanes);
      sheet.Pane().pane_type = ptFrozen;
      sheet.Pane().split_row_y = 1;
      sheet.Pane().top_row = 1;
    }
    sheet.MergedCells().AddCorners(0, 45, 3, 46);
    e.merged = {{45, 47, 0, 4}};
    expected.push_back(std::move(e));
  }
  book.Workbook().SetSelectedTab(3);
  WriteAndCheck(book, expected, "many_sheets");
}

// A character outside the basic plane (U+1F6E2, two UTF-16 units) at each position around the
// end of the first SST record: readers decode every piece of a text on its own and refuse a
// piece that ends in half a pair.
TEST_F(Readback, ASurrogatePairAtAContinueBoundaryReadsBack) {
  // The one text starts 11 bytes into the SST body (two counts, its character count and option
  // byte), so the record ends after its 4106th character: the pair at 4105 would be cut.
  for (size_t at = 4102; at <= 4108; ++at) {
    SCOPED_TRACE(at);
    TSheetwright2 book;
    TSheet& sheet = book.Sheets().Items(0);
    ExpectedSheet e;
    e.name = sheet.Name();
    std::u16string text = Cycle(u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", 6000, at);
    text.replace(at, 1, u"\U0001F6E2");
    Text(sheet, e, 0, 0, text);
    const std::string path = WriteAndCheck(book, {e}, "surrogate_pair_" + std::to_string(at));
    int continues = 0;
    for (const auto& r : WalkRecords(WorkbookStreamOf(path))) continues += r.id == kIdContinue;
    EXPECT_EQ(continues, 1);
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The export's shape as an Excel 5.0 file: one "Book" stream, 8-bit texts in code page 1252,
// and none of the BIFF8 records Excel 5 does not know.
TEST_F(Readback, ExcelFiveFileReadsBackWithItsCodePage) {
  TSheetwright2 book;
  book.SetVersion(xvExcel50);
  std::vector<ExpectedSheet> expected;
  const std::u16string names[] = {u"Main engine é", u"Aux €"};
  for (int s = 0; s < 2; ++s) {
    TSheet& sheet = s == 0 ? book.Sheets().Items(0) : book.Sheets().Add(0);
    sheet.SetName(names[s]);
    ExpectedSheet e;
    e.name = names[s];
    Text(sheet, e, 0, 0, u"Sample Date", true);
    Text(sheet, e, 1, 0, u"Iron (mg/kg) €", true);
    for (int row = 1; row <= 40; ++row) {
      Text(sheet, e, 0, row, u"Probe " + rtl::Utf8ToUtf16(std::to_string(row)) + u" café");
      PutValue(book.CellFormats(), sheet, 1, row, 4, row * 1.5 + s);
      PutValue(book.CellFormats(), sheet, 2, row, 4, row + 100 * s);
      e.cells[{row, 1}] = {"number", JsonNumber(row * 1.5 + s), false};
      e.cells[{row, 2}] = {"number", JsonNumber(row + 100 * s), false};
    }
    sheet.Cell(1, 3)->SetNumberFormat(u"0.000");
    e.formats = {{3, 1, u"0.000"}, {4, 1, u"General"}};
    // A text no 8-bit code page holds reads as question marks.
    sheet.SetCellText(3, 0, u"Κ油");
    e.cells[{0, 3}] = {"text", JsonText(u"??"), false};
    sheet.Columns().SetColWidth(0, 0, 6000);
    e.col_widths = {{0, 6000}};
    expected.push_back(std::move(e));
  }
  const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
  const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  const std::string path = dir + "/excel5.xls";
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.Write();
  // xlrd names a BIFF5 BOF of build 3515 from 1998 Excel 95 (70): the same record layout.
  WriteExpectation(dir + "/excel5.json", expected,
                   "\"stream\": \"Book\", \"biff_version\": 70, \"codepage\": 1252, ");
  const auto outcome = RunReader("check '" + path + "' '" + dir + "/excel5.json'");
  EXPECT_EQ(outcome.status, 0) << outcome.output;

  const auto records = WalkRecords(WorkbookStreamOf(path));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].body, (std::vector<uint8_t>{0x00, 0x05, 0x05, 0x00, 0xBB, 0x0D, 0xCE, 0x07}));
  int xf = 0;
  for (const auto& r : records) {
    EXPECT_TRUE(r.id != kIdSst && r.id != kIdExtSst && r.id != kIdDsf && r.id != kIdLabelSst &&
                r.id != kIdTabId)
        << std::hex << r.id;
    EXPECT_LE(r.body.size(), 2080u);
    // XF 15, the first cell format, in its 16-byte form: background 65 cut to 1.
    if (r.id == kIdXf && xf++ == 15) {
      EXPECT_EQ(r.body, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0x20, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0}));
    }
    if (r.id == kIdDimensions || r.id == kIdWindow2) {
      EXPECT_EQ(r.body.size(), 10u) << std::hex << r.id;
    }
  }
  EXPECT_GT(xf, 15);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

std::vector<uint8_t> PlainFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Excel 4.0: sheet 0 alone, one worksheet stream in a plain file, single-cell records only.
TEST_F(Readback, ExcelFourFileHoldsSheetZeroAlone) {
  TSheetwright2 book;
  book.SetVersion(xvExcel40);
  TSheet& sheet = book.Sheets().Items(0);
  sheet.SetName(u"Main engine");
  ExpectedSheet e;
  e.name = u"Sheet 1";  // an Excel 4 worksheet file keeps no sheet name: xlrd makes one up
  Text(sheet, e, 0, 0, u"Cylinder oil é", true);
  Text(sheet, e, 1, 0, u"Price €");
  for (int col = 0; col < 4; ++col) {
    PutValue(book.CellFormats(), sheet, col, 1, 4, col * 2.5);  // a run: RK records, no MULRK
    e.cells[{1, col}] = {"number", JsonNumber(col * 2.5), false};
    PutValue(book.CellFormats(), sheet, col, 2, 1);  // a run of blanks: BLANK records
    e.cells[{2, col}] = {"blank", "null", false};
  }
  sheet.Cell(1, 1)->SetNumberFormat(u"0.000");
  e.formats = {{1, 1, u"0.000"}, {1, 2, u"General"}};
  ASSERT_EQ(book.Fonts().Count(), 6);  // the five defaults and the bold of the label
  sheet.SetDefaultColWidth(0);
  sheet.SetDefaultRowHeight(0);
  book.Sheets().Add(0).SetCellText(0, 0, u"Auxiliary engine");

  const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
  const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  const std::string path = dir + "/excel4.xls";
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.Write();
  WriteExpectation(dir + "/excel4.json", {e},
                   "\"stream\": null, \"biff_version\": 40, \"encoding\": \"cp1252\", ");
  const auto outcome = RunReader("check '" + path + "' '" + dir + "/excel4.json'");
  EXPECT_EQ(outcome.status, 0) << outcome.output;

  const auto records = WalkRecords(PlainFile(path));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].id, kIdBofBiff4);
  EXPECT_EQ(records[0].body, (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x00, 0xAF, 0x18}));
  EXPECT_EQ(records.back().id, kIdEof);
  int fonts = 0;
  int xf = 0;
  int bofs = 0;
  for (const auto& r : records) {
    EXPECT_TRUE(r.id != kIdMulRk && r.id != kIdMulBlank && r.id != kIdSst && r.id != kIdDsf &&
                r.id != kIdCountry && r.id != kIdPalette && r.id != kIdBoundsheet && r.id != kIdDefColWidth &&
                r.id != kIdFont && r.id != kIdFormula)
        << std::hex << r.id;
    if (r.id == kIdBofBiff4) ++bofs;
    if (r.id == kIdFontBiff4) ++fonts;
    if (r.id == kIdDefaultRowHeight) {
      EXPECT_EQ(r.body, (std::vector<uint8_t>{0, 0, 255, 0}));
    }
    if (r.id == kIdXfBiff4 && xf++ == 15) {
      EXPECT_EQ(r.body, (std::vector<uint8_t>{0, 0, 1, 0, 0x20, 0x08, 0, 0, 0, 0, 0, 0}));
    }
    if (r.id == kIdLabel) {
      const std::string text(r.body.begin() + 8, r.body.end());
      EXPECT_TRUE(text == "Cylinder oil \xE9" || text == "Price \x80") << text;
    }
  }
  EXPECT_EQ(bofs, 1);
  EXPECT_EQ(fonts, 5);  // fonts 0 to 3 and 5 of six
  EXPECT_GT(xf, 15);
}

}  // namespace
}  // namespace workbook

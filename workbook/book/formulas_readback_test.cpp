// Workbooks with formula cells, defined names and sheet references, read back by xlrd: the
// names it evaluates (built-in codes, scope, the areas they name) and the records of the
// external references.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/common/xls_error.h"

namespace workbook {
namespace {

using testing::PutValue;
using testing::RunReader;
using testing::ScratchDir;
using testing::WalkRecords;
using testing::WorkbookStreamOf;

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[4];
  for (uint8_t b : bytes) {
    snprintf(digits, sizeof digits, "%.2X", b);
    text += (text.empty() ? "" : " ") + std::string(digits);
  }
  return text;
}

class FormulaWorkbook : public ::testing::Test {
 protected:
  FormulaWorkbook() {
    book_.Sheets().Items(0).SetName(u"Samples");
    book_.Sheets().Add(0).SetName(u"Engine Room");
    book_.Sheets().Add(0).SetName(u"Limits");
  }

  // A formula cell of kind 8 with the tokens of text and a stored result.
  void PutFormula(int32_t sheet, int col, int row, std::u16string_view text, double result) {
    TTestCell& cell = PutValue(book_.CellFormats(), book_.Sheets().Items(sheet), col, row, 8, result);
    cell.tokens = book_.FormulaHandler().EncodeFormula(text, 0, 8224);
  }

  // scripts/check-workbooks.sh keeps fixtures in KORVEX_WORKBOOK_FIXTURES; else the scratch
  // directory takes them.
  std::string FixtureDir() const {
    const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
    return keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  }

  std::string Write(const std::string& name) {
    const std::string path = scratch_.File(name);
    book_.SetFilename(rtl::Utf8ToUtf16(path));
    book_.Write();
    return path;
  }

  using TTestCell = testing::TTestValueCell;
  ScratchDir scratch_;
  TSheetwright2 book_;
};

TEST_F(FormulaWorkbook, FilesBelowExcel97RefuseNamesAndExternalReferences) {
  const std::string path = scratch_.File("old.xls");
  book_.SetFilename(rtl::Utf8ToUtf16(path));
  TInternalName& rate = book_.InternalNames().Add();
  rate.SetName(u"FeedRate");
  rate.SetDefinition("Samples!$C$1");
  for (TExcelVersion version : {xvExcel50, xvExcel40}) {
    book_.SetVersion(version);
    try {
      book_.Write();
      ADD_FAILURE() << "version " << static_cast<int>(version) << " wrote a defined name";
    } catch (const EXLSError& error) {
      EXPECT_STREQ(error.what(),
                   "Defined names and external references can only be written to Excel 97 files");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  book_.SetVersion(xvExcel97);
  book_.Write();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FormulaWorkbook, NamesReadBackInXlrd) {
  TInternalNames& names = book_.InternalNames();
  TInternalName& area = names.Add();
  area.SetBuiltInName(bnPrintArea);
  area.SetDefinition("'Engine Room'!$A$1:$C$9");
  TInternalName& titles = names.Add();
  titles.SetBuiltInName(bnPrintTitles);
  titles.SetDefinition("Samples!$A$1:$A$65536,Samples!$A$1:$IV$2");
  TInternalName& bore = names.Add();
  bore.SetName(u"BoreWear");
  bore.SetDefinition("Limits!$B$2:$D$4");
  PutFormula(0, 0, 0, u"SUM(BoreWear)*2", 12);

  const std::string path = FixtureDir() + "/names.xls";
  book_.SetFilename(rtl::Utf8ToUtf16(path));
  book_.Write();
  testing::ExpectedSheet samples{u"Samples", {}, {}, {}, {}, {}, {}};
  samples.cells[{0, 0}] = {"formula", "\"0\"", false};
  testing::WriteExpectation(
      FixtureDir() + "/names.json",
      {samples, {u"Engine Room", {}, {}, {}, {}, {}, {}}, {u"Limits", {}, {}, {}, {}, {}, {}}});
  std::ofstream(FixtureDir() + "/names.names")
      << "print-range Engine Room 'Engine Room'.A1:'Engine Room'.C9\n"
      << "named-range BoreWear $Limits.$B$2:.$D$4\n";
  const testing::Outcome outcome = RunReader("names '" + path + "'");
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(outcome.output,
            "Print_Area|1|1|1 2 0 9 0 3\n"
            "Print_Titles|1|0|0 1 0 65536 0 1;0 1 0 2 0 256\n"
            "BoreWear|0|-1|2 3 1 4 1 4\n");
}

TEST_F(FormulaWorkbook, ExternalReferencesAreWrittenOnlyWithFormulas) {
  const std::vector<testing::WalkedRecord> plain = WalkRecords(WorkbookStreamOf(Write("plain.xls")));
  for (const auto& record : plain) {
    EXPECT_NE(record.id, 0x01AE);
    EXPECT_NE(record.id, 0x0017);
  }
  PutFormula(0, 1, 1, u"'Engine Room'!B2+Limits!C3", 4);
  PutFormula(0, 1, 2, u"'C:\\fleet\\[hull.xls]Tanks'!A1", 0);
  const std::vector<testing::WalkedRecord> records = WalkRecords(WorkbookStreamOf(Write("refs.xls")));
  std::vector<std::string> seen;
  for (const auto& record : records) {
    if (record.id == 0x01AE || record.id == 0x0017) seen.push_back(HexBytes(record.body));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "03 00 01 04");
  EXPECT_EQ(seen[2], "03 00 00 00 01 00 01 00 00 00 02 00 02 00 01 00 00 00 00 00");
  const testing::Outcome dump = RunReader("dump '" + scratch_.File("refs.xls") + "'");
  EXPECT_EQ(dump.status, 0) << dump.output;
}

TEST_F(FormulaWorkbook, CellTextShowsResultOrFormulaAndFollowsSheetDeletion) {
  PutFormula(0, 0, 0, u"'Engine Room'!A1+Limits!B2*2", 7.5);
  TTestCell& text = PutValue(book_.CellFormats(), book_.Sheets().Items(0), 1, 0, 9);
  text.tokens = book_.FormulaHandler().EncodeFormula(u"\"Bore\"&\"Liner\"", 0, 255);
  text.text = u"BoreLiner";
  PutValue(book_.CellFormats(), book_.Sheets().Items(0), 2, 0, 10, 0, 1).tokens = {0x1D, 0x01};
  PutValue(book_.CellFormats(), book_.Sheets().Items(0), 3, 0, 11, 0, 2).tokens = {0x1C, 0x07};
  TSheet& samples = book_.Sheets().Items(0);
  book_.SetStrTRUE(u"Yes");
  EXPECT_EQ(samples.GetCellText(0, 0), u"7.5");
  EXPECT_EQ(samples.GetCellText(1, 0), u"BoreLiner");
  EXPECT_EQ(samples.GetCellText(2, 0), u"Yes");
  EXPECT_EQ(samples.GetCellText(3, 0), u"#DIV/0!");
  book_.SetShowFormulas(true);
  EXPECT_EQ(samples.GetCellText(0, 0), u"'Engine Room'!A1+Limits!B2*2");
  EXPECT_EQ(samples.GetCellText(1, 0), u"\"Bore\"&\"Liner\"");
  EXPECT_EQ(samples.GetCellText(2, 0), u"TRUE");

  // The sheet after a deleted one keeps its references; the deleted one's entry is marked.
  book_.Sheets().Delete(1);
  EXPECT_EQ(samples.GetCellText(0, 0), u"#REF!A1+Limits!B2*2");
  const TExternalNames& refs = book_.FormulaHandler().ExternalNames();
  EXPECT_EQ(refs.ExtSheet(0).first_sheet, kDeletedSheet);
  EXPECT_EQ(refs.ExtSheet(1).first_sheet, 1);
  // A print area of the remaining sheet is written with the sheet count of the write.
  const std::vector<testing::WalkedRecord> records = WalkRecords(WorkbookStreamOf(Write("deleted.xls")));
  bool supbook = false;
  for (const auto& record : records) {
    if (record.id == 0x01AE) {
      supbook = true;
      EXPECT_EQ(HexBytes(record.body), "02 00 01 04");
    }
  }
  EXPECT_TRUE(supbook);
}

// Formula cells whose values outside readers compute: scripts/check-workbooks.sh has Gnumeric
// recalculate them and compares with what Python computes for the same expressions. The stored
// results are 0, so only a recalculation gives the expected values. Each cell's expectation
// holds the Python expression.
TEST_F(FormulaWorkbook, RecalculatedFixture) {
  TSheet& samples = book_.Sheets().Items(0);
  book_.Sheets().Items(1).SetName(u"Sheet2");
  struct Constant {
    int col;
    double value;
  };
  for (const Constant& c : {Constant{0, 3}, Constant{1, -2}, Constant{2, 0.5}}) {
    PutValue(book_.CellFormats(), samples, c.col, 0, 4, c.value);
  }
  samples.SetCellText(3, 0, u"Bore");
  PutValue(book_.CellFormats(), book_.Sheets().Items(1), 0, 0, 4, 21);
  TInternalName& rate = book_.InternalNames().Add();
  rate.SetName(u"FeedRate");
  rate.SetDefinition("Samples!$C$1");
  // Text, result kind (8 number, 9 text, 10 Boolean) and the same computation in Python, over
  // A1 = 3, B1 = -2, C1 = 0.5, D1 = "Bore" and Sheet2!A1 = 21.
  const struct {
    std::u16string_view text;
    uint8_t kind;
    const char* python;
  } cells[] = {
      {u"A1+B1*C1", 8, "3 + -2 * 0.5"},
      {u"2*-3", 8, "2 * -3"},
      {u"-1+2", 8, "-1 + 2"},
      {u"A1+1>2", 10, "3 + 1 > 2"},
      {u"-2^2", 8, "(-2) ** 2"},
      {u"2^3^2", 8, "(2 ** 3) ** 2"},
      {u"50%", 8, "0.5"},
      {u"1-2-3", 8, "1 - 2 - 3"},
      {u"(1+2)*3", 8, "(1 + 2) * 3"},
      {u"1+2*3&\"x\"", 9, "str(1 + 2 * 3) + 'x'"},
      {u"SUM(A1:C1)", 8, "3 + -2 + 0.5"},
      {u"ROUND(A1/7,3)", 8, "round(3 / 7, 3)"},
      {u"IF(B1<0,A1,C1)", 8, "3"},
      {u"D1&\" x \"", 9, "'Bore x '"},
      {u"AVERAGE(A1:C1)*2", 8, "(3 - 2 + 0.5) / 3 * 2"},
      {u"MID(\"Cylinder\",2,3)", 9, "'Cylinder'[1:4]"},
      {u"NOSUCH(5)", 8, "5"},
      {u"Sheet2!A1*2", 8, "21 * 2"},
      {u"A1 + B1", 8, "3 + -2"},
      {u"MAX(A1:C1)-MIN(A1:C1)", 8, "3 - -2"},
      {u"LEN(\"it's\")", 8, "len(\"it's\")"},
      {u"FeedRate*2", 8, "0.5 * 2"},
      {u"IF(A1>2,\"high\",\"low\")", 9, "'high'"},
  };
  testing::ExpectedSheet expected{u"Samples", {}, {}, {}, {}, {}, {}};
  expected.cells[{0, 0}] = {"number", "3", false};
  expected.cells[{0, 1}] = {"number", "-2", false};
  expected.cells[{0, 2}] = {"number", "0.5", false};
  expected.cells[{0, 3}] = {"text", "\"Bore\"", false};
  int row = 1;
  for (const auto& c : cells) {
    TTestCell& cell = PutValue(book_.CellFormats(), samples, 0, row, c.kind);
    cell.tokens = book_.FormulaHandler().EncodeFormula(c.text, 0, 8224);
    expected.cells[{row, 0}] = {"formula", testing::JsonText(rtl::Utf8ToUtf16(c.python)), false};
    ++row;
  }
  const std::string dir = FixtureDir();
  book_.SetFilename(rtl::Utf8ToUtf16(dir + "/formulas.xls"));
  book_.Write();
  testing::ExpectedSheet second{u"Sheet2", {}, {}, {}, {}, {}, {}};
  second.cells[{0, 0}] = {"number", "21", false};
  testing::WriteExpectation(dir + "/formulas.json", {expected, second, {u"Limits", {}, {}, {}, {}, {}, {}}});
  const testing::Outcome dump = RunReader("dump '" + dir + "/formulas.xls'");
  EXPECT_EQ(dump.status, 0) << dump.output;
}

// Quotes inside strings and sheet names, and empty arguments, as the spreadsheet programs compute
// them (scripts/check-workbooks.sh recalculates the fixture); xlrd reads the file to the end.
TEST_F(FormulaWorkbook, QuotesAndEmptyArgumentsRecalculate) {
  TSheet& samples = book_.Sheets().Items(0);
  PutValue(book_.CellFormats(), samples, 0, 0, 4, 3);
  PutValue(book_.CellFormats(), samples, 1, 0, 4, -2);
  TSheet& brien = book_.Sheets().Items(2);
  brien.SetName(u"O'Brien");
  PutValue(book_.CellFormats(), brien, 0, 0, 4, 21);
  const struct {
    std::u16string_view text;
    uint8_t kind;
    const char* python;
  } cells[] = {
      {u"\"say \"\"hi\"\"\"", 9, "'say \"hi\"'"},
      {u"LEN(\"\"\"\")", 8, "1"},
      {u"'O''Brien'!A1*2", 8, "21 * 2"},
      {u"\"\"\"\"&'o''brien'!A1", 9, "'\"21'"},
      {u"SUM(A1,)", 8, "3"},
      {u"SUM(,B1,)", 8, "-2"},
      {u"IF(B1<0,,1)", 8, "0"},
  };
  testing::ExpectedSheet expected{u"Samples", {}, {}, {}, {}, {}, {}};
  expected.cells[{0, 0}] = {"number", "3", false};
  expected.cells[{0, 1}] = {"number", "-2", false};
  int row = 1;
  for (const auto& c : cells) {
    TTestCell& cell = PutValue(book_.CellFormats(), samples, 0, row, c.kind);
    cell.tokens = book_.FormulaHandler().EncodeFormula(c.text, 0, 8224);
    expected.cells[{row, 0}] = {"formula", testing::JsonText(rtl::Utf8ToUtf16(c.python)), false};
    ++row;
  }
  const std::string dir = FixtureDir();
  book_.SetFilename(rtl::Utf8ToUtf16(dir + "/formula_quotes.xls"));
  book_.Write();
  testing::ExpectedSheet second{u"O'Brien", {}, {}, {}, {}, {}, {}};
  second.cells[{0, 0}] = {"number", "21", false};
  testing::WriteExpectation(dir + "/formula_quotes.json",
                            {expected, {u"Engine Room", {}, {}, {}, {}, {}, {}}, second});
  const testing::Outcome dump = RunReader("dump '" + dir + "/formula_quotes.xls'");
  EXPECT_EQ(dump.status, 0) << dump.output;
}

}  // namespace
}  // namespace workbook

// A workbook with data validations, hyperlinks and conditional formats, read back by xlrd (the
// hyperlinks by area). With KORVEX_WORKBOOK_FIXTURES set, the file stays there with what
// LibreOffice must read from it (scripts/check-workbooks.sh).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::ExpectedSheet;
using testing::JsonText;
using testing::RunReader;
using testing::ScratchDir;
using testing::WalkRecords;
using testing::WorkbookStreamOf;
using testing::WriteExpectation;

// Builds one book in book_ and collects in expected_ the cells the reader's check must find on its
// Samples sheet.
class ExtrasReadback : public ::testing::Test {
 protected:
  // An unset or empty KORVEX_WORKBOOK_FIXTURES keeps the files in the scratch directory.
  std::string FixtureDir() const {
    const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
    return keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  }

  // SetCellText takes column then row, while the expectation is keyed by row then column.
  void Text(int col, int row, const std::u16string& text) {
    book_.Sheets().Items(0).SetCellText(col, row, text);
    expected_.cells[{row, col}] = {"text", JsonText(text), false};
  }

  // The link covers the single cell at col, row. An empty address is never set, and the readbacks
  // expect no link for that cell.
  void Link(int col, int row, std::u16string_view address, std::u16string_view description,
            std::u16string_view tip) {
    THyperlink& link = book_.Sheets().Items(0).Hyperlinks().Add();
    link.SetCol1(static_cast<uint16_t>(col));
    link.SetCol2(static_cast<uint16_t>(col));
    link.SetRow1(static_cast<uint16_t>(row));
    link.SetRow2(static_cast<uint16_t>(row));
    if (!address.empty()) link.SetAddress(address);
    link.SetDescription(description);
    link.SetToolTip(tip);
  }

  void Build() {
    TSheet& sheet = book_.Sheets().Items(0);
    sheet.SetName(u"Samples");
    TSheet& limits = book_.Sheets().Add(0);
    limits.SetName(u"Sheet2");
    limits.SetCellText(0, 0, u"Alarm levels");
    limits.SetCellText(1, 2, u"Fe 150 ppm");
    expected_.name = u"Samples";
    Text(0, 0, u"Reading");
    Text(1, 0, u"Cylinder");
    Text(2, 0, u"Sampled");
    Text(3, 0, u"Fe ppm");
    Text(4, 0, u"Note");

    TDataValidations& validations = sheet.Validations();
    // AddCorners takes column, row, column, row, so (0, 1, 0, 9) is A2:A10.
    TDataValidation& reading = validations.Add();
    reading.SetValidationType(vtList);
    reading.SetExpression1(u"\"Fe,BN,Water\"");
    reading.SetInputTitle(u"Reading");
    reading.SetInputMsg(u"Pick the reading");
    reading.SetErrorTitle(u"Unknown reading");
    reading.SetErrorMsg(u"Fe, BN or Water");
    reading.Areas().AddCorners(0, 1, 0, 9);
    TDataValidation& cylinder = validations.Add();
    cylinder.SetValidationType(vtInteger);
    cylinder.SetValidationOperator(vopBetween);
    cylinder.SetExpression1(u"1");
    cylinder.SetExpression2(u"12");
    // Only the prompt box and the error box are switched on, and the expectation's fourth field
    // for B2:B10 is false, unlike the other three validations.
    cylinder.SetOptions(voShowPromptBox | voShowErrorBox);
    cylinder.SetInputMsg(u"Unit 1 to 12");
    cylinder.SetErrorMsg(u"No such unit");
    cylinder.Areas().AddCorners(1, 1, 1, 9);
    TDataValidation& sampled = validations.Add();
    sampled.SetValidationType(vtDate);
    sampled.SetValidationOperator(vopGreateEqual);
    sampled.SetExpression1(u"43831");  // 2020-01-01
    sampled.SetValidationStyle(vsWarning);
    sampled.SetErrorMsg(u"Before 2020");
    sampled.Areas().AddCorners(2, 1, 2, 9);
    TDataValidation& note = validations.Add();
    note.SetValidationType(vtCustom);
    note.SetExpression1(u"D2<100");
    note.SetValidationStyle(vsInfo);
    note.SetInputTitle(u"Note");
    note.SetErrorMsg(u"Fe too high for a note");
    note.Areas().AddCorners(4, 1, 4, 9);

    Text(0, 11, u"Oil data");
    // Seven links run down column A from A12 to A18, one per kind of target: web, mail, relative
    // file, share, place in the workbook, no target, absolute file.
    Link(0, 11, u"https://korvex.example/oil", u"Oil data", u"Maker");
    Text(0, 12, u"Chief engineer");
    Link(0, 12, u"mailto:chief@korvex.example", u"Chief engineer", u"");
    Text(0, 13, u"Report");
    // A path that starts by going up a level; xlrd and LibreOffice each report it in their own
    // form below.
    Link(0, 13, u"..\\data\\report.xls", u"Report", u"Last report");
    Text(0, 14, u"Share");
    Link(0, 14, u"\\\\vessel\\share\\oil.xls", u"Share", u"");
    Text(0, 15, u"Limits");
    Link(0, 15, u"Sheet2!B3", u"Limits", u"Alarm levels");
    // A link with no address, description or tip; neither readback lists A17.
    Link(0, 16, u"", u"", u"");
    Text(0, 17, u"Q1 report");
    Link(0, 17, u"C:\\reports\\q1.xls", u"Q1 report", u"");

    TConditionalFormats& formats = sheet.ConditionalFormats();
    TConditionalFormat& high = formats.Add();
    high.Condition1().SetCompOperator(coGreater);
    // An absolute reference to F1, which holds the text Fe limit.
    high.Condition1().SetFormula1(u"$F$1");
    // Left from a "between" the caller had first: ">" writes one formula all the same.
    high.Condition1().SetFormula2(u"$F$2");
    high.Condition1().FmtFont().SetFontStyle(xfsBold);
    high.Condition1().FmtFont().SetColor(xcRed);
    high.Areas().AddCorners(3, 1, 3, 9);
    Text(5, 0, u"Fe limit");
    TConditionalFormat& rising = formats.Add();
    rising.Condition1().SetCompareCell(false);
    // A formula rule: relative references are counted from E2, the top-left cell of its area.
    rising.Condition1().SetFormula1(u"D2>C2");
    rising.Condition1().FmtBorder().SetBottomStyle(cbsThin);
    rising.Condition1().FmtBorder().SetBottomColor(xcBlue);
    rising.Areas().AddCorners(4, 1, 4, 9);
    // Two areas, the first one not at the top: relative references count from its top-left cell.
    TConditionalFormat& marked = formats.Add();
    marked.Condition1().SetCompareCell(false);
    marked.Condition1().SetFormula1(u"H5>0");
    marked.Condition1().FmtPattern().SetFillPattern(fpPattern1);
    marked.Condition1().FmtPattern().SetBackColor(xcYellow);  // a solid fill shows the background colour
    // H5:H6 is added first, so H5 is where the formula's H5 is counted from, though G2:G3 lies
    // higher.
    marked.Areas().AddCorners(7, 4, 7, 5);
    marked.Areas().AddCorners(6, 1, 6, 2);
  }

  ScratchDir scratch_;
  TSheetwright2 book_;
  ExpectedSheet expected_;
};

TEST_F(ExtrasReadback, ValidationsLinksAndConditionalFormats) {
  Build();
  const std::string dir = FixtureDir();
  const std::string path = dir + "/extras.xls";
  book_.SetFilename(rtl::Utf8ToUtf16(path));
  book_.Write();
  ExpectedSheet limits;
  limits.name = u"Sheet2";
  limits.cells[{0, 0}] = {"text", JsonText(u"Alarm levels"), false};
  limits.cells[{2, 1}] = {"text", JsonText(u"Fe 150 ppm"), false};
  // The check expects both sheets: Samples with the cells that Text recorded, and Sheet2 with its
  // two cells.
  WriteExpectation(dir + "/extras.json", {expected_, limits});
  // What LibreOffice must read (scripts/check_workbook_extras.py): the list items split, the
  // messages at their cells, relative references naming the intended cells (the two-area rule
  // counts from its first area, H5), the applied formats, and the link targets, "#Sheet2.B3"
  // for the place in the workbook and the absolute path as it stands.
  std::ofstream(dir + "/extras.extras")
      << "validation\tSamples.A2:A10\tof:cell-content-is-in-list(\"Fe\";\"BN\";\"Water\")\ttrue\t"
         "Reading|Pick the reading\tstop|Unknown reading|Fe, BN or Water\n"
         "validation\tSamples.B2:B10\tof:cell-content-is-whole-number() and "
         "cell-content-is-between(1,12)\tfalse\t"
         "|Unit 1 to 12\tstop||No such unit\n"
         "validation\tSamples.C2:C10\tof:cell-content-is-date() and cell-content()>=43831\ttrue\t|\t"
         "warning||Before 2020\n"
         "validation\tSamples.E2:E10\tof:is-true-formula([.D2]<100)\ttrue\tNote|\t"
         "information||Fe too high for a note\n"
         "condformat\tSamples.D2:Samples.D10\t>[.$F$1]\tSamples.D2\t"
         "fo:color=#ff0000;fo:font-style=normal;fo:font-weight=bold\n"
         "condformat\tSamples.E2:Samples.E10\tformula-is([.D2]>[.C2])\tSamples.E2\t"
         "fo:border-bottom=0.74pt solid #0000ff;fo:border-left=none;fo:border-right=none;fo:border-top=none\n"
         "condformat\tSamples.H5:Samples.H6 Samples.G2:Samples.G3\tformula-is([.H5]>0)\tSamples.H5\t"
         "fo:background-color=#ffff00\n"
         "link\tSamples.A12\thttps://korvex.example/oil\tOil data\n"
         "link\tSamples.A13\tmailto:chief@korvex.example\tChief engineer\n"
         "link\tSamples.A14\t../data%5Creport.xls\tReport\n"
         "link\tSamples.A15\tfile://vessel/share/oil.xls\tShare\n"
         "link\tSamples.A16\t#Sheet2.B3\tLimits\n"
         "link\tSamples.A18\tfile:///C:/reports/q1.xls\tQ1 report\n";
  // The reader compares the cells of the file with the expectation written above.
  const auto check = RunReader("check '" + path + "' '" + dir + "/extras.json'");
  EXPECT_EQ(check.status, 0) << check.output;

  // Each line lists sheet, first and last row, first and last column (from 0), kind, target, text
  // mark, description and tip; an empty tip comes back as null.
  const auto links = RunReader("links '" + path + "'");
  EXPECT_EQ(links.status, 0);
  // xlrd takes the path after the up-level groups, and gives the text mark as written.
  EXPECT_EQ(links.output,
            R"(["Samples", 11, 11, 0, 0, "url", "https://korvex.example/oil", null, "Oil data", "Maker"])"
            "\n"
            R"(["Samples", 12, 12, 0, 0, "url", "mailto:chief@korvex.example", null, "Chief engineer", null])"
            "\n"
            R"(["Samples", 13, 13, 0, 0, "local file", "data\\report.xls", null, "Report", "Last report"])"
            "\n"
            R"(["Samples", 14, 14, 0, 0, "unc", "\\\\vessel\\share\\oil.xls", null, "Share", null])"
            "\n"
            R"(["Samples", 15, 15, 0, 0, "workbook", null, "Sheet2!B3", "Limits", "Alarm levels"])"
            "\n"
            R"(["Samples", 17, 17, 0, 0, "local file", "C:\\reports\\q1.xls", null, "Q1 report", null])"
            "\n");
}

// Excel 5.0 files carry none of validations, conditional formats and hyperlinks, which that
// version lacks: xlrd refuses an Excel 5.0 file that holds a CONDFMT record, and Gnumeric calls
// one with a DV record corrupted. check-workbooks.sh opens the fixture in both programs.
TEST_F(ExtrasReadback, Excel5FilesLeaveThemOut) {
  // The version is set before anything is added; validations, a conditional format and a link are
  // still added, so the check shows that writing leaves them out.
  book_.SetVersion(xvExcel50);
  TSheet& sheet = book_.Sheets().Items(0);
  sheet.SetName(u"Samples");
  expected_.name = u"Samples";
  Text(0, 0, u"Fe ppm");
  TDataValidation& reading = sheet.Validations().Add();
  reading.SetValidationType(vtList);
  reading.SetExpression1(u"\"Fe,BN\"");
  reading.Areas().AddCorners(0, 1, 0, 9);
  TConditionalFormat& high = sheet.ConditionalFormats().Add();
  high.Condition1().SetCompOperator(coGreater);
  high.Condition1().SetFormula1(u"150");
  high.Condition1().FmtFont().SetFontStyle(xfsBold);
  high.Areas().AddCorners(0, 1, 0, 9);
  Link(0, 0, u"https://korvex.example/oil", u"Oil data", u"Maker");
  const std::string path = FixtureDir() + "/extras5.xls";
  book_.SetFilename(rtl::Utf8ToUtf16(path));
  book_.Write();
  // The extra field tells the check that the cells are in a stream named Book, the stream name of
  // Excel 5.0 files.
  WriteExpectation(FixtureDir() + "/extras5.json", {expected_}, "\"stream\": \"Book\", ");
  const auto check = RunReader("check '" + path + "' '" + FixtureDir() + "/extras5.json'");
  EXPECT_EQ(check.status, 0) << check.output;
  // Counts the DV, CF, HLINK and hyperlink tooltip records of the stream; each count must stay 0,
  // while the cell text still reads back.
  int dv = 0, cf = 0, links = 0;
  for (const auto& record : WalkRecords(WorkbookStreamOf(path))) {
    dv += record.id == kIdDv;
    cf += record.id == kIdCf;
    links += record.id == kIdHlink || record.id == kIdHlinkTooltip;
  }
  EXPECT_EQ(dv, 0);
  EXPECT_EQ(cf, 0);
  EXPECT_EQ(links, 0);
}

}  // namespace
}  // namespace workbook

// The text of each kind of cell, as the formulas of the workbook and its callers read it.

#include <gtest/gtest.h>

#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"

namespace workbook {
namespace {

using testing::PutValue;

TEST(CellText, EachKindShowsItsValue) {
  TSheetwright2 book;
  book.SetStrTRUE(u"Yes");
  TSheet& sheet = book.Sheets().Items(0);
  TCellFormats& formats = book.CellFormats();
  const auto put = [&](int col, uint8_t kind, double number, uint8_t byte = 0,
                       std::u16string_view number_format = u"") -> testing::TTestValueCell& {
    testing::TTestValueCell& cell = PutValue(formats, sheet, col, 0, kind, number, byte);
    if (!number_format.empty()) cell.SetNumberFormat(number_format);
    return cell;
  };
  sheet.SetCellText(0, 0, u"KORVEX CL 70");
  put(1, 1, 0);
  put(2, 3, 42);
  put(3, 4, 1234.5678);
  put(4, 4, 1234.5678, 0, u"#,##0.00");
  put(5, 3, 7, 0, u"000");
  put(6, 4, 0.0425, 0, u"0.0%");
  put(7, 4, 45000.75, 0, u"d-mmm-yy h:mm");
  put(8, 4, -12.5, 0, u"0.0;(0.0)");
  put(9, 6, 0, 1);
  put(10, 6, 0, 0);
  put(11, 7, 0, 2);
  put(12, 7, 0, 7);
  put(13, 8, 0.25, 0, u"0%").tokens = book.FormulaHandler().EncodeFormula(u"1/4", 0, 255);
  put(14, 9, 0).text = u"ME PORT";
  put(15, 10, 0, 1);
  put(16, 11, 0, 4);
  put(17, 12, 3);
  const struct {
    int col;
    std::u16string_view text;
  } cases[] = {
      {0, u"KORVEX CL 70"}, {1, u""},     {2, u"42"},       {3, u"1234.5678"},
      {4, u"1,234.57"},     {5, u"007"},  {6, u"4.3%"},     {7, u"15-Mar-23 18:00"},
      {8, u"(12.5)"},       {9, u"Yes"},  {10, u"FALSE"},   {11, u"#DIV/0!"},
      {12, u"#N/A"},        {13, u"25%"}, {14, u"ME PORT"}, {15, u"Yes"},
      {16, u"#REF!"},       {17, u""},    {18, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::Utf16ToUtf8(sheet.GetCellText(c.col, 0)), rtl::Utf16ToUtf8(c.text)) << "column " << c.col;
  }
  EXPECT_EQ(sheet.GetCellText(256, 0), u"");
  EXPECT_EQ(sheet.GetCellText(0, 65536), u"");

  // A formula shows its text instead while ShowFormulas is on; the other cells keep theirs.
  book.SetShowFormulas(true);
  EXPECT_EQ(sheet.GetCellText(13, 0), u"1/4");
  EXPECT_EQ(sheet.GetCellText(4, 0), u"1,234.57");
}

// The sheet's format context: the workbook's formats, the sheet's cells, a working format that
// is no format of the list, and the sheet's rule for the format of a new cell.
TEST(CellText, SheetKeepsItsFormatContext) {
  TSheetwright2 book;
  TSheet& sheet = book.Sheets().Items(0);
  TApplyFormat& context = sheet.ApplyFormat();
  EXPECT_EQ(&context.Formats(), &book.CellFormats());
  EXPECT_EQ(&context.Cells(), &sheet.Cells());
  EXPECT_EQ(context.WorkingFormat().NumberFormatIndex(), 0);
  // Setting the working format leaves the workbook's formats as they were.
  const int32_t count = book.CellFormats().Count();
  context.WorkingFormat().SetNumberFormat(u"0.00");
  EXPECT_EQ(book.CellFormats().Count(), count);
  EXPECT_EQ(book.CellFormats().IndexOf(context.WorkingFormat()), -1);

  EXPECT_EQ(context.DefaultFormat()(3, 2), TCellFormats::kDefaultCellFormat);
  sheet.Columns().SetColWidth(3, 3, 4000);
  sheet.Columns().Items(3)->SetBorderTopStyle(cbsThin);
  const int32_t column_format = sheet.Columns().Items(3)->GetFormatIndex();
  const int32_t uses = book.CellFormats().Items(column_format).Usage();
  EXPECT_EQ(context.DefaultFormat()(3, 2), column_format);
  EXPECT_EQ(book.CellFormats().Items(column_format).Usage(), uses + 1);
  book.CellFormats().Release(book.CellFormats().Items(column_format));
}

}  // namespace
}  // namespace workbook

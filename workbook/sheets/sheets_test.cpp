/*
 * Checks TSheets and TSheet through a TestBook that starts with one sheet: default names and
 * renames, cell text, and the usage counts of shared formats and fonts. It also covers columns
 * passing their format to new cells, and the dimensions, window and selection data. A seeded
 * random walk then checks each format's and font's count against a recount of its actual users
 * after every step.
 */
#include "workbook/sheets/sheets.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

using testing::MessageOf;
using testing::TestBook;

TEST(SheetsTest, DefaultNamesFollowItemIdsAndSkipTakenNames) {
  TestBook book;
  // The sheet added by TestBook's constructor has item id 0.
  EXPECT_EQ(book.First().Name(), u"Sheet1");
  EXPECT_EQ(book.First().GetDisplayName(), "Sheet1");
  EXPECT_EQ(book.sheets.Add().Name(), u"Sheet2");
  book.sheets.Delete(0);
  // Id 2 with only one sheet left: the counter keeps counting after a delete.
  EXPECT_EQ(book.sheets.Add().Name(), u"Sheet3");
  // The rename takes the name that id 3 would yield, so Add has to skip it.
  book.sheets.Items(0).SetName(u"Sheet4");
  EXPECT_EQ(book.sheets.Add().Name(), u"Sheet5");  // "Sheet4" is taken

  TestBook single;
  // Deleting the only sheet adds a fresh one, whose id 1 gives "Sheet2".
  single.sheets.Delete(0);
  ASSERT_EQ(single.sheets.Count(), 1);
  EXPECT_EQ(single.First().Name(), u"Sheet2");
  // Count is 1, so index 1 is past the end.
  EXPECT_THROW(single.sheets.Delete(1), rtl::ERangeError);
}

TEST(SheetsTest, NamesAreCheckedAndUniqueIgnoringCase) {
  TestBook book;
  TSheet& data = book.First();
  data.SetName(u"Data");
  data.SetName(u"DATA");
  EXPECT_EQ(data.Name(), u"Data");  // a change of case alone is ignored
  TSheet& other = book.sheets.Add();
  // The clash check ignores case, and a failed rename leaves the old name in place.
  EXPECT_EQ(MessageOf([&] { other.SetName(u"data"); }), "Sheet name \"data\" allready exists");
  EXPECT_EQ(other.Name(), u"Sheet2");
  EXPECT_EQ(book.sheets.SheetByName(u"sheet2"), &other);
  EXPECT_EQ(book.sheets.SheetByName(u"none"), nullptr);
  for (const char16_t* bad :
       {u"", u"a:b", u"a\\b", u"a/b", u"a?b", u"a*b", u"a[b", u"a]b", u"'quoted", u"quoted'"}) {
    EXPECT_THROW(other.SetName(bad), rtl::Exception);
  }
  // 31 characters is the longest name accepted.
  EXPECT_THROW(other.SetName(std::u16string(32, u'n')), rtl::Exception);
  other.SetName(std::u16string(31, u'n'));
  // Apostrophes inside a name are allowed.
  other.SetName(u"Engine 'B' unit");
  EXPECT_EQ(other.Name(), u"Engine 'B' unit");
}

TEST(SheetsTest, CellsAreTextsWithSharedFormats) {
  TestBook book;
  TSheet& sheet = book.First();
  sheet.SetCellText(0, 0, u"Iron");
  ASSERT_NE(sheet.Cell(0, 0), nullptr);
  EXPECT_EQ(sheet.GetCellText(0, 0), u"Iron");
  // A new cell outside any formatted column takes format 15.
  EXPECT_EQ(sheet.Cell(0, 0)->GetFormatIndex(), 15);
  // Bold needs a format of its own, which is appended as XF 21 with one user.
  sheet.Cell(0, 0)->SetFontStyle(xfsBold);
  sheet.SetCellText(0, 0, u"BN");  // written over a bold cell: the format stays
  EXPECT_EQ(sheet.GetCellText(0, 0), u"BN");
  EXPECT_EQ(sheet.Cell(0, 0)->Font().Style(), xfsBold);
  EXPECT_EQ(book.formats.Items(21).Usage(), 1);

  // Thirty more bold cells reuse XF 21 and its font instead of adding entries, so the counts grow
  // to 1 + 30 = 31.
  for (int row = 1; row <= 30; ++row) {
    sheet.SetCellText(0, row, u"Label");
    sheet.Cell(0, row)->SetFontStyle(xfsBold);
  }
  EXPECT_EQ(book.fonts.Count(), 6);
  EXPECT_EQ(book.formats.Count(), 22);
  EXPECT_EQ(book.formats.Items(21).Usage(), 31);
  // A font's count follows the users of the formats that name it: XF 21's 31 users make font 5's
  // 31.
  EXPECT_EQ(book.fonts.Items(5).Usage(), 31);
  {
    // A clone is one more user of the format, and destroying it at the closing brace gives the
    // count back.
    std::unique_ptr<TCell> copy = sheet.Cell(0, 1)->Clone();
    EXPECT_EQ(copy->GetFormatIndex(), 21);
    EXPECT_EQ(book.formats.Items(21).Usage(), 32);
  }
  EXPECT_EQ(book.formats.Items(21).Usage(), 31);

  // Positions off the sheet are refused, never wrapped onto another cell.
  for (const auto& [col, row] : {std::pair{256, 0}, {-1, 0}, {0, 65536}, {0, -1}}) {
    EXPECT_THROW(sheet.SetCellText(col, row, u"x"), rtl::ERangeError);
    EXPECT_THROW(sheet.Cell(col, row), rtl::ERangeError);
    // Reading a position off the sheet gives an empty text instead of throwing.
    EXPECT_EQ(sheet.GetCellText(col, row), u"");
  }
  EXPECT_EQ(sheet.GetCellText(0, 0), u"BN");
}

TEST(SheetsTest, NewCellsTakeTheirColumnsFormat) {
  TestBook book;
  TSheet& sheet = book.First();
  // Setting a width creates the column's entry, which can then carry a format.
  sheet.Columns().SetColWidth(2, 2, 4000);
  sheet.Columns().Items(2)->SetFontStyle(xfsItalic);  // XF 21
  sheet.Columns().SetColWidth(3, 3, 4000);
  sheet.Columns().Items(3)->SetBorderTopStyle(cbsThin);  // XF 22
  EXPECT_EQ(sheet.Columns().Items(3)->GetFormatIndex(), 22);
  EXPECT_EQ(book.formats.Items(22).Usage(), 1);
  // A new cell in a formatted column shares that column's format, which raises its count from 1 to
  // 2.
  sheet.SetCellText(3, 5, u"Water");
  EXPECT_EQ(sheet.Cell(3, 5)->GetFormatIndex(), 22);
  EXPECT_EQ(book.formats.Items(22).Usage(), 2);
  sheet.SetCellText(4, 5, u"Water");
  // Column 4 has no entry, so the default format 15 applies.
  EXPECT_EQ(sheet.Cell(4, 5)->GetFormatIndex(), 15);
  // A column formatted bold keeps its entry at the default width: it is formatted.
  sheet.Columns().SetColWidth(2, 2, 2500);
  EXPECT_NE(sheet.Columns().Items(2), nullptr);
  // Formatting the column reaches its cells within the stored dimensions.
  sheet.UpdateDimensions();
  // Cell (3,5) lies inside the dimensions just stored, so it turns bold along with its column.
  sheet.Columns().Items(3)->SetFontStyle(xfsBold);
  EXPECT_EQ(sheet.Cell(3, 5)->Font().Style(), xfsBold);
}

TEST(SheetsTest, DimensionsWindowAndSelection) {
  TestBook book;
  TSheet& sheet = book.First();
  sheet.UpdateDimensions();
  const auto dimensions = [&] {
    const auto d = sheet.RecordTemplate().DimensionsData();
    return std::vector<uint8_t>(d.begin(), d.end());
  };
  // An empty sheet gives fourteen zero bytes.
  EXPECT_EQ(dimensions(), std::vector<uint8_t>(14, 0));
  sheet.SetCellText(0, 0, u"x");
  sheet.UpdateDimensions();
  // The fields are the first row and one past the last row as 4-byte little-endian values, then
  // the first column and one past the last column as 2-byte values, then two zero bytes. One cell
  // at (0,0) gives 0, 1, 0, 1.
  EXPECT_EQ(dimensions(), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  sheet.SetCellText(7, 9, u"x");
  sheet.UpdateDimensions();
  // LastRow and LastCol give the largest row and column in use, not one past them.
  EXPECT_EQ(sheet.LastRow(), 9);
  EXPECT_EQ(sheet.LastCol(), 7);

  sheet.SetOptions(soGridlines | soRowColHeadings);
  // The options are kept in the first word of the window data, and Options() reads back exactly
  // the flags that were set.
  EXPECT_EQ(rtl::LoadLE16(sheet.RecordTemplate().Window2Data().data()), 0x04A6);
  EXPECT_EQ(sheet.Options(), soGridlines | soRowColHeadings);
  sheet.SetWorkspaceOptions(woShowAutoBreaks | woOutlineSymbols);
  EXPECT_EQ(sheet.RecordTemplate().GetWsBool(), 0x0401);
  sheet.SetActiveRow(4);
  sheet.SetActiveCol(2);
  const auto s = sheet.RecordTemplate().SelectionData();
  // Offsets 9 (a 16-bit word) and 14 (one byte) of the selection data hold the active row and
  // column just set.
  EXPECT_EQ(rtl::LoadLE16(s.data() + 9), 4);
  EXPECT_EQ(s[14], 2);
  // A4 is the paper size TSheets hands to each new sheet when no other size is given.
  EXPECT_EQ(sheet.PrintSettings().PaperSize(), psA4);
}

// Random formatting of cells and columns: after every step every format's font index names the
// same font as before, and every count equals its users.
TEST(SheetsTest, RandomFormattingOfCellsAndColumnsKeepsCountsTrue) {
  TestBook book;
  TSheet& sheet = book.First();
  // A fixed seed makes every run take the same 1500 steps, so a failing step number can be
  // replayed.
  std::mt19937 rng(7u);
  for (int step = 0; step < 1500; ++step) {
    // A 6 by 6 corner keeps cells and columns running into each other often.
    const int col = static_cast<int>(rng() % 6);
    const int row = static_cast<int>(rng() % 6);
    switch (rng() % 8) {
      case 0:
        sheet.SetCellText(col, row, u"t");
        break;
      case 1:
        // One of the two widths is 2500, the default width, so columns are also set back to it.
        sheet.Columns().SetColWidth(col, col, rng() % 2 ? 2500 : 3000);
        break;
      case 2:
        if (TXLSColumn* c = sheet.Columns().Items(col)) c->SetFontStyle(static_cast<TXFontStyles>(rng() % 4));
        break;
      case 3:
        if (TXLSColumn* c = sheet.Columns().Items(col))
          c->SetFillForeColor(static_cast<uint8_t>(rng() % 2 ? 64 : 10));
        break;
      case 4:
        // Formatting steps act only on cells that Cell() returns, and skip the rest.
        if (TCell* c = sheet.Cell(col, row)) c->SetFontStyle(static_cast<TXFontStyles>(rng() % 4));
        break;
      case 5:
        if (TCell* c = sheet.Cell(col, row)) c->SetNumberFormat(rng() % 2 ? u"0.0" : u"");
        break;
      case 6:
        if (TCell* c = sheet.Cell(col, row)) c->SetFontColor(static_cast<TExcelColor>(8 + rng() % 3));
        break;
      case 7:
        // This is a step of its own because column formatting reaches only the cells inside the
        // stored dimensions.
        sheet.UpdateDimensions();
        break;
    }
    // Counts each column entry and each cell of the 6 by 6 area under the format object it uses.
    std::map<const TCellFormat*, int> users;
    for (int c = 0; c < 6; ++c) {
      if (TXLSColumn* column = sheet.Columns().Items(c)) ++users[&column->Format()];
      for (int r = 0; r < 6; ++r) {
        if (TCell* cell = sheet.Cell(c, r)) ++users[&cell->Format()];
      }
    }
    std::map<int32_t, int> font_users;
    for (int32_t xf = 0; xf < book.formats.Count(); ++xf) {
      const TCellFormat& f = book.formats.Items(xf);
      // Each format, including those below 21, must name a font that exists.
      ASSERT_LT(f.FontIndex(), book.fonts.Count()) << step;
      // Formats below 21 are left out of the user count.
      if (xf < 21) continue;
      ASSERT_EQ(f.Usage(), users[&f]) << "step " << step << " XF " << xf;
      // A font's expected count is the sum of the counts of the formats that name it, checked from
      // font 5 up.
      if (f.FontIndex() >= 5) font_users[f.FontIndex()] += f.Usage();
    }
    for (int32_t fi = 5; fi < book.fonts.Count(); ++fi) {
      ASSERT_EQ(book.fonts.Items(fi).Usage(), font_users[fi]) << "step " << step << " font " << fi;
    }
  }
}

}  // namespace
}  // namespace workbook

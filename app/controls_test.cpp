/*
 * Checks three controls against what the forms rely on. TDatePicker formats its date by whichever
 * FormatSettings are in scope, yet keeps that date when its text is typed over or cleared.
 * TDropDownList calls its drop-down handler while the popup is still hidden. TStringGrid treats
 * row 0 as the horizontal header, keeps editors out of its fixed columns, and scales the given
 * column widths by one factor as the header font or titles change.
 */
#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <cmath>
#include <string>
#include <vector>

#include "app/date_picker.h"
#include "app/drop_down_list.h"
#include "app/string_grid.h"
#include "app/testing/test_application.h"
#include "platform/rtl/format_settings.h"

namespace app {
namespace {

TEST(DatePickerTest, KeepsItsDateApartFromItsText) {
  testing::TestApplication();
  rtl::FormatSettings backup_format = rtl::FormatSettings::Invariant();
  backup_format.DateSeparator = "-";
  backup_format.ShortDateFormat = "dd/mmm/yyyy";
  TDatePicker picker;
  rtl::TDateTime sampled = rtl::EncodeDateTime(2009, 3, 7, 14, 5, 9, 0);
  {
    rtl::ScopedFormatSettings settings(rtl::FormatSettings::Invariant());
    picker.SetDate(sampled);
    // The invariant settings put the month first without padding, so 7 March reads 3/7/2009, and
    // the time of day never shows.
    EXPECT_EQ(picker.Text(), "3/7/2009");
  }
  {
    rtl::ScopedFormatSettings settings(backup_format);
    picker.SetDate(sampled);
    // backup_format's dd/mmm/yyyy with a '-' separator turns the same date into 07-Mar-2009, so
    // the text follows the settings in scope when SetDate runs.
    EXPECT_EQ(picker.Text(), "07-Mar-2009");
  }
  // Typing changes the text only; the date stays, time of day included.
  picker.Edit().setText("not a date");
  EXPECT_EQ(picker.Text(), "not a date");
  // sampled carries 14:05:09, so this equality shows that the hours were not lost to the date-only
  // text.
  EXPECT_DOUBLE_EQ(picker.Date(), sampled);
  picker.SetText("");
  EXPECT_DOUBLE_EQ(picker.Date(), sampled);
}

TEST(DropDownListTest, RunsItsDropDownHandlerBeforeTheListOpens) {
  testing::TestApplication();
  TDropDownList list;
  list.addItem("Select One");
  std::vector<std::string> events;
  list.SetOnDropDown([&] {
    // The handler records whether the popup view is already visible at the moment it runs.
    events.push_back(list.view()->isVisible() ? "handler after opening" : "handler before opening");
  });
  list.show();
  list.showPopup();
  EXPECT_EQ(events, std::vector<std::string>{"handler before opening"});
  list.hidePopup();
}

TEST(StringGridTest, RowZeroIsTheHeaderAndFixedColumnsDoNotEdit) {
  testing::TestApplication();
  // Seven columns, the first three of them fixed, which the editing checks below rely on.
  TStringGrid grid(7, 3);
  EXPECT_EQ(grid.RowCount(), 1);
  grid.SetRowCount(3);
  // RowCount counts the header as row 0, so three grid rows are two Qt rows.
  EXPECT_EQ(grid.rowCount(), 2);
  grid.SetCell(0, 0, "Unit");
  grid.SetCell(0, 2, "2");
  grid.SetCell(3, 2, "85");
  EXPECT_EQ(grid.horizontalHeaderItem(0)->text().toStdString(), "Unit");
  // Cells are addressed (column, row), and grid row 2 of column 0 lands in Qt row 1.
  EXPECT_EQ(grid.item(1, 0)->text().toStdString(), "2");
  EXPECT_EQ(grid.Cell(3, 2), "85");
  EXPECT_EQ(grid.Cell(4, 2), "");  // never set
  // A cell below the last row holds nothing (and leaves no item behind).
  grid.SetCell(3, 3, "61");
  EXPECT_EQ(grid.Cell(3, 3), "");
  // SetColumnText sets the header and, as the next checks show, empties that column's other cells
  // while other columns keep theirs.
  grid.SetColumnText(3, "Iron (ppm)");
  EXPECT_EQ(grid.Cell(3, 0), "Iron (ppm)");
  EXPECT_EQ(grid.Cell(3, 2), "");
  EXPECT_EQ(grid.Cell(0, 2), "2");
  // Width 0 hides the column; a later positive width brings it back at that width.
  grid.SetColWidth(2, 0);
  EXPECT_TRUE(grid.isColumnHidden(2));
  EXPECT_EQ(grid.ColWidth(2), 0);
  grid.SetColWidth(2, 70);
  EXPECT_EQ(grid.ColWidth(2), 70);

  // Editing starts only outside the three fixed columns: only there an editor appears.
  grid.show();
  grid.SetCell(1, 1, "KORVEX CL 70");
  // An empty SetCell still places a cell at Qt row 0, column 4, so item(0, 4) exists for editItem
  // below.
  grid.SetCell(4, 1, "");
  grid.editItem(grid.item(0, 1));
  // No QLineEdit child means no editor opened for fixed column 1.
  EXPECT_TRUE(grid.findChildren<QLineEdit*>().isEmpty());
  grid.editItem(grid.item(0, 4));
  EXPECT_EQ(grid.findChildren<QLineEdit*>().size(), 1);
}

TEST(StringGridTest, ColumnWidthsGrowWithTheFontKeepingTheirProportionsAndEveryHeaderWhole) {
  testing::TestApplication();
  const std::vector<std::string> headers{"Unit",         "Cylinder Oil", "Product Id",       "Iron (ppm)",
                                         "BN (mgKOH/g)", "Water (%wt)",  "Cyl Oil Feed Rate"};
  // Column 2 is given 0, so it stays hidden and adds 0 to every sum.
  const std::vector<int> given{50, 150, 0, 70, 70, 70, 90};
  TStringGrid grid(7, 3);
  for (int column = 0; column < 7; ++column) {
    grid.SetColumnText(column, headers[column]);
    grid.SetColWidth(column, given[column]);
  }
  auto expect_scaled = [&](const std::string& trace) {
    SCOPED_TRACE(trace);
    const double scale = grid.ColWidthScale();
    EXPECT_GE(scale, 1.0);
    int shown = 0;
    for (int column = 0; column < 7; ++column) {
      // Each width is the given width times the factor, rounded up; the 1e-9 keeps an exact
      // product such as 70 * 1.0 from becoming 71 through float error, while 70 * 1.5 gives 105.
      EXPECT_EQ(grid.ColWidth(column), static_cast<int>(std::ceil(given[column] * scale - 1e-9))) << column;
      if (given[column] > 0) {
        // The factor is large enough that every shown header's size hint fits in its column.
        EXPECT_GE(grid.ColWidth(column), grid.horizontalHeader()->sectionSizeHint(column)) << headers[column];
      }
      shown += grid.ColWidth(column);
    }
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_GE(grid.minimumWidth(), shown) << "the layout gives the grid room for all its columns";
  };

  // A face small enough for the given widths leaves them as they are.
  QFont small = grid.horizontalHeader()->font();
  // At 7 pixels every title fits its given width, so the factor stays exactly 1.0 and column 6
  // keeps 90.
  small.setPixelSize(7);
  grid.horizontalHeader()->setFont(small);
  EXPECT_EQ(grid.ColWidthScale(), 1.0);
  expect_scaled("small face");
  EXPECT_EQ(grid.ColWidth(6), 90);

  QFont large = small;
  large.setPixelSize(20);
  grid.horizontalHeader()->setFont(large);
  EXPECT_GT(grid.ColWidthScale(), 1.5);
  expect_scaled("large face");

  // A longer header widens every column alike.
  const double before = grid.ColWidthScale();
  // The longest title now needs more room, and since one factor serves all columns, each of them
  // widens.
  grid.SetColumnText(0, "Cylinder Unit Number");
  EXPECT_GT(grid.ColWidthScale(), before);
  expect_scaled("longer header");
}

}  // namespace
}  // namespace app

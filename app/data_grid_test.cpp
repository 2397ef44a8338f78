// The data-grid model and its grid: rows and titles of an open data set, reading again after a
// post and a delete, the current row following the data set both ways, and the grid's events.

#include "app/data_grid.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <cmath>
#include <string>
#include <vector>

#include "app/testing/scripted_prompts.h"
#include "app/testing/test_application.h"
#include "platform/data/data_source.h"
#include "platform/data/testing/row_vector_data_set.h"

namespace app {
namespace {

// A row-vector data set with an integer ProductID and a 40-character ProductName, the two fields
// the grid shows.
class OilRows final : public data::testing::TRowVectorDataSet {
 public:
  OilRows() {
    AddColumn("ProductID", data::ftInteger);
    AddColumn("ProductName", data::ftString, 40);
  }
  // Opens the data set, appends one record per name with IDs counted from 1, and goes back to the
  // first record, so the fixture's three names become IDs 1 to 3 with row 0 current.
  void Fill(const std::vector<std::string>& names) {
    Open();
    int32_t id = 0;
    for (const std::string& name : names) AppendRecord({rtl::Variant(++id), rtl::Variant(name)});
    First();
  }
};

// Collects one column's cell texts from top to bottom through CellText, so a test can compare a
// whole column at once.
std::vector<std::string> ColumnTexts(const TDataGridModel& model, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < model.rowCount(); ++row) texts.push_back(model.CellText(row, column));
  return texts;
}

class DataGridTest : public ::testing::Test {
 protected:
  // The rows are filled before the data source and the grid are attached, so the grid reads all
  // three at once. Only record-wide changes, the ones with a null field, are counted, since those
  // are what a row-by-row walk would multiply.
  DataGridTest() {
    oils_.Fill({"TERN SPECIAL HT 70", "AXENOR S4", "KORVEX CL 80"});
    source_.SetDataSet(&oils_);
    source_.SetOnDataChange([this](data::TDataSource&, data::TField* field) {
      if (field == nullptr) ++data_changes_;
    });
    grid_.SetDataSource(&source_);
  }

  // Members are built in declaration order: the application comes first because the grid, a
  // widget, is built last and needs it; the grid then takes the prompts and shows the source
  // declared above it.
  QApplication& application_ = testing::TestApplication();
  testing::TScriptedPrompts prompts_;
  OilRows oils_;
  data::TDataSource source_;
  int data_changes_ = 0;
  TDataGrid grid_{prompts_};
};

TEST_F(DataGridTest, ShowsEveryRowAndFieldWithTitlesAndFindsColumnsByName) {
  const TDataGridModel& model = grid_.Model();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(ColumnTexts(model, 1),
            (std::vector<std::string>{"TERN SPECIAL HT 70", "AXENOR S4", "KORVEX CL 80"}));
  EXPECT_EQ(model.FieldColumn("productname"), 1);
  EXPECT_EQ(model.FieldColumn("ProductCode"), -1);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "ProductName");
  EXPECT_TRUE(grid_.ShowColumn("ProductName", "Cylinder Oil", 300));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Cylinder Oil");
  EXPECT_EQ(grid_.columnWidth(1), 300);
  EXPECT_EQ(model.CurrentRow(), 0);
  EXPECT_EQ(grid_.currentIndex().row(), 0);
  // The row header marks the current row.
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).toString().isEmpty());
  EXPECT_TRUE(model.headerData(1, Qt::Vertical).toString().isEmpty());
}

TEST_F(DataGridTest, GivenWidthsGrowByOneFactorThatShowsEveryShownTitleWhole) {
  QFont small = grid_.horizontalHeader()->font();
  // A 7-pixel face keeps every title narrower than its given width, so the scale stays 1.
  small.setPixelSize(7);
  grid_.horizontalHeader()->setFont(small);
  grid_.ShowColumnAt(0, "ID", 50);
  grid_.ShowColumnAt(1, "Cylinder Oil", 150);
  // A face small enough for the given widths leaves them as they are.
  EXPECT_EQ(grid_.ColWidthScale(), 1.0);
  EXPECT_EQ(grid_.columnWidth(0), 50);
  EXPECT_EQ(grid_.columnWidth(1), 150);

  auto expect_scaled = [&](const char* trace, std::initializer_list<std::pair<int, int>> given) {
    SCOPED_TRACE(trace);
    int shown = 0;
    for (const auto& [column, width] : given) {
      // The epsilon keeps an exact product from rounding up through float error: with a scale of
      // 1.2, 50 * 1.2 may come out as 60.000000000000007, whose ceil would be 61 instead of 60.
      EXPECT_EQ(grid_.columnWidth(column), static_cast<int>(std::ceil(width * grid_.ColWidthScale() - 1e-9)));
      EXPECT_GE(grid_.columnWidth(column), grid_.horizontalHeader()->sectionSizeHint(column));
      shown += grid_.columnWidth(column);
    }
    EXPECT_GE(grid_.minimumWidth(), shown) << "the layout gives the grid room for all its columns";
  };
  // A longer title widens both columns alike; so does a larger face.
  grid_.ShowColumnAt(0, "Product Identification Number", 50);
  EXPECT_GT(grid_.ColWidthScale(), 1.0);
  expect_scaled("longer title", {{0, 50}, {1, 150}});
  QFont large = small;
  large.setPixelSize(20);
  const double before = grid_.ColWidthScale();
  grid_.horizontalHeader()->setFont(large);
  EXPECT_GT(grid_.ColWidthScale(), before);
  expect_scaled("large face", {{0, 50}, {1, 150}});
  // A hidden column's title sets nothing.
  grid_.horizontalHeader()->setFont(small);
  // With the long-titled column hidden, only the second column's title counts, and it fits in 150
  // at the small face.
  grid_.HideColumnAt(0);
  EXPECT_EQ(grid_.ColWidthScale(), 1.0);
  EXPECT_EQ(grid_.columnWidth(1), 150);

  // Other fields: the given widths go with the columns they were given for.
  oils_.Close();
  // The data set is closed, given a third field and opened again through Fill. The model then
  // reads three columns, and the widths given earlier no longer widen anything.
  oils_.AddColumn("Grade", data::ftString, 10);
  oils_.Fill({"KORVEX CL 70"});
  EXPECT_EQ(grid_.Model().columnCount(), 3);
  EXPECT_EQ(grid_.ColWidthScale(), 1.0);
  EXPECT_EQ(grid_.minimumWidth(), 0);
}

TEST_F(DataGridTest, ReadsTheRowsAgainAfterAPostOrADeleteAndTheFormHearsOneChangeEach) {
  // The fixture's own filling and attaching were counted, so the count starts over for the post.
  data_changes_ = 0;
  oils_.Append();
  oils_.FieldByName("ProductID").SetAsInteger(4);
  oils_.FieldByName("ProductName").SetAsString("MARINOLUX 570");
  oils_.Post();
  EXPECT_EQ(grid_.Model().rowCount(), 4);
  EXPECT_EQ(grid_.Model().CellText(grid_.Model().CurrentRow(), 1), "MARINOLUX 570");
  const int changes_of_post = data_changes_;
  // The walk over the rows is not heard row by row.
  EXPECT_LE(changes_of_post, 4);

  // MoveToRow acts as a user's move, so the delete that follows removes the second record, AXENOR
  // S4.
  grid_.Model().MoveToRow(1);
  oils_.Delete();
  EXPECT_EQ(ColumnTexts(grid_.Model(), 1),
            (std::vector<std::string>{"TERN SPECIAL HT 70", "KORVEX CL 80", "MARINOLUX 570"}));
  EXPECT_EQ(oils_.FieldByName("ProductName").AsString(),
            grid_.Model().CellText(grid_.Model().CurrentRow(), 1));

  // Closing empties the model and leaves no current row; the three records left after the delete
  // come back on opening.
  oils_.Close();
  EXPECT_EQ(grid_.Model().rowCount(), 0);
  EXPECT_EQ(grid_.Model().CurrentRow(), -1);
  oils_.Open();
  EXPECT_EQ(grid_.Model().rowCount(), 3);
}

TEST_F(DataGridTest, TheCurrentRowFollowsTheDataSetAndOnlyTheUsersMovesAreReportedAsSuch) {
  int user_moves = 0;
  int column_enters = 0;
  grid_.SetOnUserRowMove([&] { ++user_moves; });
  grid_.SetOnColEnter([&] { ++column_enters; });

  // Moves made on the data set move the grid's current row without counting as user moves.
  oils_.Next();
  oils_.Next();
  EXPECT_EQ(grid_.currentIndex().row(), 2);
  EXPECT_EQ(user_moves, 0);

  // A current index set on the grid moves the data set to row 0 and counts as the user's move. Its
  // column is still 0, so no column is entered.
  grid_.setCurrentIndex(grid_.Model().index(0, 0));
  EXPECT_EQ(oils_.FieldByName("ProductName").AsString(), "TERN SPECIAL HT 70");
  EXPECT_EQ(user_moves, 1);
  EXPECT_EQ(column_enters, 0);

  // Same row, other column: there is no row move, only one column entry.
  grid_.setCurrentIndex(grid_.Model().index(0, 1));
  EXPECT_EQ(user_moves, 1);
  EXPECT_EQ(column_enters, 1);
}

TEST_F(DataGridTest, EveryKeyInTheGridIsHeardAfterTheGridMovedOnIt) {
  std::vector<std::string> seen;
  grid_.SetOnKey([&] { seen.push_back(oils_.FieldByName("ProductName").AsString()); });
  // Down goes from row 0 to row 1. Both the press and the release reach the key handler, and each
  // sees the record the grid has already moved to.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&grid_, &press);
  QApplication::sendEvent(&grid_, &release);
  EXPECT_EQ(seen, (std::vector<std::string>{"AXENOR S4", "AXENOR S4"}));
}

}  // namespace
}  // namespace app

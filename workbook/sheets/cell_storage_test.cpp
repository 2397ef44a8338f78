/*
 * Checks TCellStorage through its public calls, using a test book that supplies formats and the
 * shared string table. The tests cover lookup and range limits, format takeover on replacement,
 * key-order iteration, and where blank runs stop. They also cover dimensions after removals, the
 * cell count, and text cells made in blocks mixed with heap cells whose rooms are reused.
 */
#include "workbook/sheets/cell_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_references.h"
#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

class CellStorageTest : public ::testing::Test {
 protected:
  // Stores a heap-made blank cell with format 15. The key is built twice because the cell carries
  // its own copy.
  void Blank(int col, int row) {
    storage_.SetCell(
        MakeCellKey(static_cast<uint8_t>(col), static_cast<uint16_t>(row)),
        std::make_unique<TBlankCell>(MakeCellKey(static_cast<uint8_t>(col), static_cast<uint16_t>(row)),
                                     book_.formats, 15));
  }
  testing::TestBook book_;
  TCellStorage storage_;
};

TEST_F(CellStorageTest, LookupCacheAndReplacement) {
  EXPECT_EQ(storage_.GetCell(MakeCellKey(4, 3)), nullptr);
  Blank(4, 3);
  TCell* cell = storage_.GetCell(MakeCellKey(4, 3));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(storage_.GetCell(MakeCellKey(5, 3)), nullptr);
  EXPECT_EQ(storage_.GetCell(MakeCellKey(4, 3)), cell);  // found by walking
  // 0x1000000 is row 65536, one past the last row: lookup answers null, and storing raises.
  EXPECT_EQ(storage_.GetCell(0x1000000), nullptr);
  EXPECT_THROW(storage_.SetCell(0x1000000, nullptr), rtl::ERangeError);

  cell->SetFontStyle(xfsBold);
  const int32_t bold = cell->GetFormatIndex();
  // Usage 1 shows that the freed cell's use of bold went with it, leaving only the new cell's use,
  // which Replace copied over.
  Blank(4, 3);  // a new cell over a formatted one takes its format; the old one is freed
  EXPECT_EQ(storage_.GetCell(MakeCellKey(4, 3))->GetFormatIndex(), bold);
  EXPECT_EQ(book_.formats.Items(bold).Usage(), 1);
}

TEST_F(CellStorageTest, IterationRunsInKeyOrderAndBlankRunsStayInTheRow) {
  Blank(2, 1);
  Blank(200, 0);
  Blank(0, 1);
  storage_.ResetIteration();
  std::vector<std::pair<int, int>> order;
  while (TCell* cell = storage_.NextCell()) order.push_back({cell->Row(), cell->Col()});
  // Row 0, column 200 has key 200, below row 1, column 0 at 256, so it comes first although it was
  // stored second.
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 200}, {1, 0}, {1, 2}}));
  EXPECT_EQ(storage_.NextCell(), nullptr);

  // A separate storage whose row 7 blanks span group 0 (columns 5..15) and group 1 (columns
  // 16..20), so the run must cross a group boundary.
  TCellStorage runs;
  for (int col = 5; col <= 20; ++col) {
    runs.SetCell(MakeCellKey(static_cast<uint8_t>(col), 7),
                 std::make_unique<TBlankCell>(MakeCellKey(static_cast<uint8_t>(col), 7), book_.formats, 15));
  }
  for (int col = 254; col <= 255; ++col) {
    runs.SetCell(MakeCellKey(static_cast<uint8_t>(col), 7),
                 std::make_unique<TBlankCell>(MakeCellKey(static_cast<uint8_t>(col), 7), book_.formats, 15));
  }
  runs.ResetIteration();
  EXPECT_EQ(runs.NextCell()->Col(), 5);
  std::vector<int> run;
  while (TBlankCell* blank = runs.NextBlankInRun()) run.push_back(blank->Col());
  std::vector<int> expected;
  for (int col = 6; col <= 20; ++col) expected.push_back(col);
  EXPECT_EQ(run, expected);
  // Column 21 is empty, so the run ended without moving the cursor and NextCell jumps to 254.
  EXPECT_EQ(runs.NextCell()->Col(), 254);
  EXPECT_EQ(runs.NextBlankInRun(), nullptr);  // column 255 is never part of a run
  EXPECT_EQ(runs.NextCell()->Col(), 255);
}

TEST_F(CellStorageTest, Dimensions) {
  storage_.CalcDimensions();
  EXPECT_EQ(storage_.FirstRow() + storage_.LastRow() + storage_.FirstCol() + storage_.LastCol(), 0);
  Blank(7, 2);
  Blank(3, 9);
  storage_.CalcDimensions();
  EXPECT_EQ(storage_.FirstRow(), 2);
  EXPECT_EQ(storage_.LastRow(), 9);
  EXPECT_EQ(storage_.FirstCol(), 3);
  EXPECT_EQ(storage_.LastCol(), 7);

  // Rows and columns whose cells were all removed again no longer count.
  Blank(255, 300);
  // These cells are removed again, leaving their groups allocated but empty, and CalcDimensions
  // must pass over them.
  Blank(0, 0);
  storage_.SetCell(MakeCellKey(255, 300), nullptr);
  storage_.SetCell(MakeCellKey(0, 0), nullptr);
  storage_.SetCell(MakeCellKey(3, 9), nullptr);
  Blank(200, 65535);
  storage_.CalcDimensions();
  EXPECT_EQ(storage_.FirstRow(), 2);
  EXPECT_EQ(storage_.LastRow(), 65535);
  EXPECT_EQ(storage_.FirstCol(), 7);
  EXPECT_EQ(storage_.LastCol(), 200);
  storage_.SetCell(MakeCellKey(7, 2), nullptr);
  storage_.SetCell(MakeCellKey(200, 65535), nullptr);
  storage_.CalcDimensions();
  // The groups still exist, yet a storage without cells reads as zeros again.
  EXPECT_EQ(storage_.FirstRow() + storage_.LastRow() + storage_.FirstCol() + storage_.LastCol(), 0);
}

TEST_F(CellStorageTest, CountFollowsStoresReplacementsAndRemovals) {
  EXPECT_EQ(storage_.Count(), 0);
  Blank(1, 1);
  Blank(2, 1);
  Blank(1, 1);  // over the cell there
  EXPECT_EQ(storage_.Count(), 2);
  storage_.SetCell(MakeCellKey(2, 1), nullptr);
  storage_.SetCell(MakeCellKey(9, 9), nullptr);  // nothing there
  EXPECT_EQ(storage_.Count(), 1);
  TCell* cell = storage_.GetCell(MakeCellKey(1, 1));
  // Storing the pointer already there takes no new ownership; it must neither free the cell nor
  // change the count.
  storage_.SetCell(MakeCellKey(1, 1), std::unique_ptr<TCell>(cell));  // the cell stored there already
  EXPECT_EQ(storage_.Count(), 1);
  storage_.Clear();
  EXPECT_EQ(storage_.Count(), 0);
}

TEST_F(CellStorageTest, TextCellsMadeByTheStorageMixWithCellsMadeElsewhere) {
  TSST2& sst = book_.sheets.SST();
  const int32_t formats_before = book_.formats.Count();
  const uint32_t at = MakeCellKey(3, 2);
  TStringCell& first = storage_.SetTextCell(at, sst.AddWideStr(u"oil"), book_.formats, 15);
  first.SetFontStyle(xfsBold);
  const int32_t bold = first.GetFormatIndex();
  // Text over text, blank over text and text over blank: each takes the format over and the cell
  // there goes, whichever way it was made.
  EXPECT_EQ(storage_.SetTextCell(at, sst.AddWideStr(u"fuel"), book_.formats, 15).GetFormatIndex(), bold);
  Blank(3, 2);
  EXPECT_EQ(storage_.GetCell(at)->CellType(), 1);
  TStringCell& last = storage_.SetTextCell(at, sst.AddWideStr(u"water"), book_.formats, 15);
  EXPECT_EQ(storage_.GetCell(at), &last);
  EXPECT_EQ(last.GetFormatIndex(), bold);
  EXPECT_EQ(book_.formats.Items(bold).Usage(), 1);
  EXPECT_EQ(storage_.Count(), 1);

  // A position beyond the sheet: the format use counted for the cell goes back.
  book_.formats.Acquire(book_.formats.Items(bold));
  // The Acquire above stands for the use a caller counts before passing xf. The failed store must
  // drop that use when the cell is destroyed.
  EXPECT_THROW(storage_.SetTextCell(0x1000000, sst.AddWideStr(u"oil"), book_.formats, bold),
               rtl::ERangeError);
  EXPECT_EQ(book_.formats.Items(bold).Usage(), 1);

  storage_.SetCell(at, nullptr);
  EXPECT_EQ(storage_.GetCell(at), nullptr);
  EXPECT_EQ(book_.formats.Count(), formats_before);  // the last use of the bold format went

  // Cells removed and new ones made in their room, more than one block holds: every cell keeps
  // its own key and text.
  std::vector<TSSTEntry*> texts;
  // 300 cells outgrow the first three blocks (32 + 64 + 128 slots), so rooms come from four blocks
  // before any room is given back.
  for (int i = 0; i < 300; ++i) texts.push_back(&sst.AddWideStr(rtl::Utf8ToUtf16(std::to_string(i))));
  const auto key = [](int i) {
    return MakeCellKey(static_cast<uint8_t>(i % 200), static_cast<uint16_t>(i / 200));
  };
  for (int i = 0; i < 300; ++i) storage_.SetTextCell(key(i), *texts[i], book_.formats, 15);
  // Puts the rooms of the 150 even positions on the free list.
  for (int i = 0; i < 300; i += 2) storage_.SetCell(key(i), nullptr);
  // 75 new text cells reuse freed rooms, each holding texts[299 - i], so each one differs from the
  // cell that stood there before.
  for (int i = 0; i < 300; i += 4) storage_.SetTextCell(key(i), *texts[299 - i], book_.formats, 15);
  // Heap blanks replace the text cells at i % 4 == 1 and give their rooms back, while positions
  // with i % 4 == 3 keep their first cells.
  for (int i = 1; i < 300; i += 4) Blank(i % 200, i / 200);
  // 75 blanks, 75 original text cells and 75 new text cells.
  EXPECT_EQ(storage_.Count(), 75 + 75 + 75);
  for (int i = 0; i < 300; ++i) {
    TCell* cell = storage_.GetCell(key(i));
    if (i % 2 == 1) {
      ASSERT_NE(cell, nullptr) << i;
      EXPECT_EQ(cell->Key(), key(i));
      EXPECT_EQ(cell->CellType(), i % 4 == 1 ? 1 : 5) << i;
      if (i % 4 == 3) {
        EXPECT_EQ(&static_cast<TStringCell*>(cell)->Entry(), texts[i]) << i;
      }
    } else if (i % 4 == 0) {
      ASSERT_NE(cell, nullptr) << i;
      EXPECT_EQ(&static_cast<TStringCell*>(cell)->Entry(), texts[299 - i]) << i;
    } else {
      EXPECT_EQ(cell, nullptr) << i;
    }
  }
}

}  // namespace
}  // namespace workbook

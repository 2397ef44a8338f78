// Columns and their COLINFO runs, cell areas and merged cells, print settings.

#include <gtest/gtest.h>

#include "workbook/records/record_ids.h"
#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

using testing::MessageOf;
using testing::ParseRecords;
using testing::RecordOut;
using testing::TestBook;

// One COLINFO body as five little-endian words in read order: first and last column, width, XF
// index and options. The defaulted equality lets vectors of them be compared.
struct ColInfo {
  uint16_t first, last, width, xf, options;
  friend bool operator==(const ColInfo&, const ColInfo&) = default;
};

// Writes the columns' records into a buffer and decodes each body; every record must be a COLINFO.
std::vector<ColInfo> ColInfos(const TXLSColumns& columns) {
  RecordOut out;
  columns.WriteColInfo(out.writer);
  std::vector<ColInfo> infos;
  for (const auto& r : ParseRecords(out.Bytes())) {
    EXPECT_EQ(r.id, kIdColInfo);
    const uint8_t* b = r.body.data();
    infos.push_back({rtl::LoadLE16(b), rtl::LoadLE16(b + 2), rtl::LoadLE16(b + 4), rtl::LoadLE16(b + 6),
                     rtl::LoadLE16(b + 8)});
  }
  return infos;
}

TEST(ColumnsTest, WidthRunsBecomeColInfoRecords) {
  TestBook book;
  TXLSColumns& columns = book.First().Columns();
  EXPECT_TRUE(ColInfos(columns).empty());
  // Column 0 and columns 1 to 3 each become one COLINFO run, written with XF 15 and options 2.
  columns.SetColWidth(0, 0, 9000);
  columns.SetColWidth(1, 3, 4000);
  EXPECT_EQ(ColInfos(columns), (std::vector<ColInfo>{{0, 0, 9000, 15, 2}, {1, 3, 4000, 15, 2}}));
  // Giving column 2 the width 2500 removes its item. The run 1..3 splits into 1..1 and 3..3, and
  // column 2 gets no record.
  columns.SetColWidth(2, 2, 2500);
  EXPECT_EQ(columns.Items(2), nullptr);
  EXPECT_EQ(ColInfos(columns),
            (std::vector<ColInfo>{{0, 0, 9000, 15, 2}, {1, 1, 4000, 15, 2}, {3, 3, 4000, 15, 2}}));
  // Rejected: a last column before the first, a column past 255, and a negative column.
  EXPECT_EQ(MessageOf([&] { columns.SetColWidth(5, 4, 3000); }), "Invalid columns");
  EXPECT_EQ(MessageOf([&] { columns.SetColWidth(0, 256, 3000); }), "Invalid columns");
  EXPECT_EQ(MessageOf([&] { columns.ClearColumns(-1, 2); }), "Invalid columns");
  // Widths must fit 16 bits: 65536 and -1 raise, while 65535 is accepted.
  EXPECT_THROW(columns.SetColWidth(0, 0, 65536), rtl::ERangeError);
  EXPECT_THROW(columns.SetColWidth(0, 0, -1), rtl::ERangeError);
  columns.SetColWidth(0, 0, 65535);
  // Clearing every column from 0 to 255 leaves no record.
  columns.ClearColumns(0, 255);
  EXPECT_TRUE(ColInfos(columns).empty());
}

TEST(CellAreasTest, SplitMergeOffsetAndClip) {
  TCellAreas areas;
  areas.AddCorners(0, 0, 9, 9);
  // A hole of columns 3..5 by rows 2..4 in a 10x10 area. The full-width bands above (rows 0..1)
  // and below (rows 5..9) come first, then the parts left and right of the hole in rows 2..4.
  const std::vector<TCellArea> pieces = areas.SplitAround(0, TCellArea{3, 2, 5, 4});
  EXPECT_EQ(pieces, (std::vector<TCellArea>{{0, 0, 9, 1}, {0, 5, 9, 9}, {0, 2, 2, 4}, {6, 2, 9, 4}}));

  TCellAreas merge;
  merge.AddCorners(2, 5, 4, 9);
  // Same columns 2..4, and rows 10..12 begin just after row 9, so the area grows to rows 5..12.
  EXPECT_TRUE(merge.MergeInto(2, 10, 4, 12));
  EXPECT_EQ(merge.Items(0), (TCellArea{2, 5, 4, 12}));
  // The block is already inside the area, so the result is true and nothing changes.
  EXPECT_TRUE(merge.MergeInto(3, 6, 4, 7));
  // Same rows, but columns 7..8 are two columns apart from 2..4, so nothing joins.
  EXPECT_FALSE(merge.MergeInto(7, 5, 8, 12));

  TCellAreas offset;
  offset.AddCorners(250, 0, 255, 3);
  offset.AddCorners(0, 2, 1, 8);
  // Ten columns to the right puts the first area at columns 260..265, off the sheet, so it is
  // dropped. The second area moves to columns 10..11.
  offset.OffsetAreas(10, 0);
  ASSERT_EQ(offset.Count(), 1);  // the area at the right edge left the sheet
  TCellAreas up;
  up.AddCorners(0, 2, 1, 8);
  // Rows 2..8 moved up five would be -3..3; the area is clamped to rows 0..3.
  up.OffsetAreas(0, -5);
  EXPECT_EQ(up.Items(0), (TCellArea{0, 0, 1, 3}));

  TCellAreas cut;
  cut.AddCorners(0, 0, 9, 9);
  // The hole leaves the four pieces around it.
  cut.DeleteAreas(3, 2, 5, 4);
  EXPECT_EQ(cut.Count(), 4);
  // Only the top band, rows 0..1, lies in the clip block; the other pieces are dropped.
  cut.ClipAreas(0, 0, 9, 1);
  EXPECT_EQ(cut.Count(), 1);
}

TEST(MergedCellsTest, WholeAreasOnlyAndRecordsOf1027) {
  TMergedCells merged;
  merged.AddCorners(0, 0, 5, 3);
  // Deleting columns 2..3 would cut the merged area in two.
  EXPECT_EQ(MessageOf([&] { merged.DeleteAreas(2, 0, 3, 3); }), "Can not change part of a merged cell");
  // The cell (5, 3) belongs to both areas.
  EXPECT_EQ(MessageOf([&] { merged.AddCorners(5, 3, 6, 4); }), "Merged areas must not overlap");
  // The copy at columns 3..8 overlaps the original.
  EXPECT_EQ(MessageOf([&] { merged.CopyAreas(0, 0, 5, 3, 3, 0); }), "Merged areas must not overlap");
  merged.DeleteAreas(0, 3, 5, 3);  // one piece remains: trimmed
  EXPECT_EQ(merged.Items(0), (TCellArea{0, 0, 5, 2}));
  // A corner on the border (not inside) moves the border.
  merged.MoveAreas(5, 0, 8, 2, 2, 0);
  EXPECT_EQ(merged.Items(0), (TCellArea{0, 0, 7, 2}));
  // The corner (3, 1) lies inside the area (columns 0..7, rows 0..2).
  EXPECT_EQ(MessageOf([&] { merged.MoveAreas(3, 1, 9, 9, 1, 0); }), "Can not change part of a merged cell");

  TestBook book;
  TSheet& sheet = book.First();
  // 2000 merged areas of two cells each, on every other row so none overlap.
  for (int i = 0; i < 2000; ++i) sheet.MergedCells().AddCorners(0, 2 * i, 1, 2 * i);
  RecordOut out;
  sheet.WriteMergedCells(xvExcel97, out.writer);
  const auto records = ParseRecords(out.Bytes());
  // A record holds (8224 - 2) / 8 = 1027 areas, for a body of 2 + 1027 * 8 = 8218. The remaining
  // 973 make 2 + 973 * 8 = 7786.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].body.size(), 8218u);
  EXPECT_EQ(records[1].body.size(), 7786u);
  EXPECT_EQ(rtl::LoadLE16(records[1].body.data()), 973);
  RecordOut biff5;
  sheet.WriteMergedCells(xvExcel50, biff5.writer);
  // Excel 5 gets no merged cell records.
  EXPECT_TRUE(biff5.Bytes().empty());
}

TEST(PrintSettingsTest, DefaultsOptionsAndLimits) {
  TestBook book;
  TPrintSettings& print = book.First().PrintSettings();
  EXPECT_EQ(print.Options(), psoPortrait);
  EXPECT_EQ(print.StartingPage(), 1);
  EXPECT_EQ(print.PaperSize(), psA4);
  // MarginLeft reads -1 until a margin is set.
  EXPECT_EQ(print.MarginLeft(), -1);
  // 2.54 cm is kept as 1.0, so the margin is held in inches.
  print.SetMarginLeftCm(2.54);
  EXPECT_DOUBLE_EQ(print.MarginLeft(), 1.0);
  print.SetOptions(psoGridlines | psoHorizCenter);
  TRecordStorageSheet& t = book.First().RecordTemplate();
  // After SetOptions, the word at offset 10 of the template's setup data is 0. Gridlines and
  // horizontal centering show in the template's own flags instead.
  EXPECT_EQ(rtl::LoadLE16(t.SetupData().data() + 10), 0);
  EXPECT_TRUE(t.GetPrintGridlines());
  EXPECT_TRUE(t.GetHCenter());
  EXPECT_EQ(print.Options(), psoGridlines | psoHorizCenter);

  // A horizontal break spans up to the last column, 255; a vertical one spans up to the last row,
  // 65535.
  EXPECT_EQ(print.AddHorizPagebreak(10).col2, 255);
  EXPECT_EQ(print.AddVertPagebreak(3).row2, 65535);
  // Row 65536, column 256 and row 65536 all lie past the sheet.
  EXPECT_THROW(print.AddHorizPagebreak(65536), rtl::ERangeError);
  EXPECT_THROW(print.SetHorizPagebreak(0, THorizPagebreak{10, 0, 256}), rtl::ERangeError);
  EXPECT_THROW(print.SetVertPagebreak(0, TVertPagebreak{3, 0, 65536}), rtl::ERangeError);

  // 255 characters are accepted. 256 raise for both header and footer, and the header keeps its
  // 255.
  print.SetHeader(std::u16string(255, u'h'));
  EXPECT_THROW(print.SetHeader(std::u16string(256, u'h')), rtl::ERangeError);
  EXPECT_THROW(print.SetFooter(std::u16string(256, u'f')), rtl::ERangeError);
  EXPECT_EQ(print.Header().size(), 255u);
}

}  // namespace
}  // namespace workbook

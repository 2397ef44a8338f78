// The chart record tree: templates, fonts of FBI and FONTX nodes, writing and loading.

#include "workbook/charts/chart_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/charts/testing/chart_tree_owner.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::CapturedRecord;
using testing::ChartTreeOwner;
using testing::RecordCapture;

// Ids of the direct children only, in tree order.
std::vector<uint16_t> ChildIds(const TChartRecord& node) {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < node.Count(); ++i) ids.push_back(node.Items(i).RecId());
  return ids;
}

// Each written record as id and body, with CONTINUE records kept separate.
std::vector<CapturedRecord> WrittenTree(TChartRecord& root) {
  RecordCapture capture;
  root.WriteRecords(capture.Writer());
  return capture.Records();
}

// The raw written stream, for byte-for-byte comparison.
std::vector<uint8_t> WrittenTreeBytes(TChartRecord& root) {
  RecordCapture capture;
  root.WriteRecords(capture.Writer());
  return capture.Bytes();
}

// Turns a thrown rtl::Exception into its message, so cases can compare strings; a call that throws
// nothing gives "(no exception)".
template <class F>
std::string ChartTreeMessageOf(F&& action) {
  try {
    action();
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

TEST(ChartRecordTree, WholeChartTemplateBuildsTheSubstreamTree) {
  ChartTreeOwner owner;
  TChartRecord& root = owner.Root();
  // Template 0 builds the whole substream, nested levels included.
  root.AddDefaultRecords(0);

  EXPECT_EQ(ChildIds(root),
            (std::vector<uint16_t>{kIdBof, kIdHeader, kIdFooter, kIdHCenter, kIdVCenter, kIdSetup,
                                   kIdPrintSize, kIdChartFbi, kIdChartFbi, kIdProtect, kIdChartUnits,
                                   kIdChart, kIdChartSiIndex, kIdChartSiIndex, kIdChartSiIndex, kIdEof}));
  TChartRecord& chart = *root.FindRecord(kIdChart);
  ASSERT_EQ(chart.Count(), 11);
  TChartRecord& axis_parent = *chart.FindRecord(kIdChartAxisParent);
  TChartRecord& chart_format = *axis_parent.FindRecord(kIdChartFormat);
  EXPECT_EQ(ChildIds(chart_format), (std::vector<uint16_t>{kIdChartBar, kIdChartFormatLink, kIdChartLegend}));
  TChartRecord& legend = *chart_format.FindRecord(kIdChartLegend);
  EXPECT_EQ(ChildIds(legend), (std::vector<uint16_t>{kIdChartPos, kIdChartText}));
  EXPECT_EQ(ChildIds(*legend.FindRecord(kIdChartText)), (std::vector<uint16_t>{kIdChartPos, kIdChartAi}));
  TChartRecord& series = *chart.FindRecord(kIdChartSeries);
  EXPECT_EQ(ChildIds(series), (std::vector<uint16_t>{kIdChartAi, kIdChartAi, kIdChartAi, kIdChartAi,
                                                     kIdChartDataFormat, kIdChartSerToCrt}));
  // The second child of SERIES is an AI node of 19 bytes, as the template gives it.
  EXPECT_EQ(series.Items(1).Length(), 19u);
}

TEST(ChartRecordTree, TemplateFontsAreChartOwnedAndWrittenByTheirCurrentIndex) {
  ChartTreeOwner owner;
  TXFonts& fonts = owner.Fonts();
  TXFont& cell_font = fonts.Add();  // index 5, deleted below: the chart fonts move down
  cell_font.SetSize(14);
  owner.Root().AddDefaultRecords(0);
  // The owner's fonts, the cell font and one new font per template FBI: 8, with the chart fonts at
  // 6 and 7.
  ASSERT_EQ(fonts.Count(), 8);
  EXPECT_TRUE(fonts.Items(6).ChartOwned());
  EXPECT_TRUE(fonts.Items(7).ChartOwned());
  // Deleting the cell font moves the chart fonts to 5 and 6.
  fonts.Delete(5);

  std::vector<uint16_t> fbi_indexes, fontx_indexes;
  for (const CapturedRecord& record : WrittenTree(owner.Root())) {
    if (record.id == kIdChartFbi) {
      ASSERT_EQ(record.body.size(), 10u);
      fbi_indexes.push_back(rtl::LoadLE16(&record.body[8]));
    }
    if (record.id == kIdChartFontX) fontx_indexes.push_back(rtl::LoadLE16(record.body.data()));
  }
  // The FBI index words follow the fonts' current positions, not the ones they had when the fonts
  // were added.
  EXPECT_EQ(fbi_indexes, (std::vector<uint16_t>{5, 6}));
  // Each FONTX refers to an FBI font, so it is written with the same moved indexes.
  EXPECT_EQ(fontx_indexes, (std::vector<uint16_t>{5, 6}));
}

TEST(ChartRecordTree, DroppingAFontxNodeLeavesTheWorkbookFontsAlone) {
  ChartTreeOwner owner;
  TXFonts& fonts = owner.Fonts();
  TXFont& cell_font = fonts.Add();
  TChartRecord& text = owner.Root().CreateSized(kIdChartText, 32);
  // A FONTX node that refers to a cell font rather than a chart font.
  text.CreateRef(&cell_font, kIdChartFontX);
  owner.Root().AddDefaultRecords(0);
  const int32_t count = fonts.Count();

  EXPECT_TRUE(owner.Root().DeleteRecord(kIdChartText));
  // Deleting nodes and clearing the tree must not remove or move any workbook font.
  owner.Root().Clear();
  EXPECT_EQ(fonts.Count(), count);
  EXPECT_EQ(&fonts.Items(5), &cell_font);
}

TEST(ChartRecordTree, ChildrenAreWrittenBetweenBeginAndEnd) {
  ChartTreeOwner owner;
  // An empty root writes no records, not even BEGIN and END.
  EXPECT_TRUE(WrittenTree(owner.Root()).empty());

  TChartRecord& frame = owner.Root().CreateCopy(std::vector<uint8_t>{0, 0, 2, 0}, kIdChartFrame);
  frame.CreateSized(kIdChartLineFormat, 12);
  owner.Root().CreateSized(kIdChartPlotArea, 0);
  std::vector<uint16_t> ids;
  for (const CapturedRecord& record : WrittenTree(owner.Root())) ids.push_back(record.id);
  // FRAME has a child, so BEGIN and END surround it; PLOTAREA has none and gets neither.
  EXPECT_EQ(ids, (std::vector<uint16_t>{kIdChartFrame, kIdChartBegin, kIdChartLineFormat, kIdChartEnd,
                                        kIdChartPlotArea}));
}

TEST(ChartRecordTree, LongGelFrameContinues) {
  ChartTreeOwner owner;
  // 10000 zero bytes with no hook, so the node is written as it stands.
  owner.Root().InsertRecord(-1, kIdChartGelFrame, 10000, true);
  const std::vector<CapturedRecord> records = WrittenTree(owner.Root());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, kIdChartGelFrame);
  EXPECT_EQ(records[0].body.size(), 8224u);
  EXPECT_EQ(records[1].id, kIdContinue);
  // The body is split at 8224 bytes, the most one BIFF8 record holds: 10000 - 8224 = 1776 go into
  // a CONTINUE.
  EXPECT_EQ(records[1].body.size(), 1776u);
}

TEST(ChartRecordTree, DeleteRecordRemovesTheFirstOfItsId) {
  ChartTreeOwner owner;
  TChartRecord& root = owner.Root();
  root.CreateCopy(std::vector<uint8_t>{2, 0}, kIdChartSiIndex);
  root.CreateCopy(std::vector<uint8_t>{1, 0}, kIdChartSiIndex);
  EXPECT_TRUE(root.DeleteRecord(kIdChartSiIndex));
  ASSERT_EQ(root.Count(), 1);
  // The node left is the second one added, whose data starts with 1.
  EXPECT_EQ(root.Items(0).Data()[0], 1);
  EXPECT_FALSE(root.DeleteRecord(kIdChartLegend));
  EXPECT_EQ(root.IndexOfRecord(kIdChartLegend), -1);
}

TEST(ChartRecordTree, MsoDrawingNodeWithoutDrawingRaises) {
  // A root without owner cannot give the drawing that an MSODRAWING node needs.
  auto root = TChartRecord::CreateRoot(nullptr);
  root->CreateSized(kIdMsoDrawing, 0);
  EXPECT_EQ(ChartTreeMessageOf([&] { WrittenTree(*root); }), "Chart record parent is not of excpected type");
}

TEST(ChartRecordLoader, WrittenTreeLoadsAndWritesTheSameBytes) {
  ChartTreeOwner written;
  written.Root().AddDefaultRecords(0);
  // 9000 bytes are more than one record holds, so the write has a CONTINUE for the loader to join.
  written.Root().FindRecord(kIdChart)->InsertRecord(-1, kIdChartGelFrame, 9000, true);
  const std::vector<uint8_t> bytes = WrittenTreeBytes(written.Root());

  ChartTreeOwner loaded;
  // Two more fonts bring the list to 7, so the FBI index words 5 and 6 in the bytes are in range.
  for (int i = 0; i < 2; ++i) loaded.Fonts().Add();
  TBiffRecordCursor cursor(bytes);
  loaded.Root().ReadRecords(cursor, loaded.Fonts());
  // Loading stops at the EOF record, which is the last in the stream.
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_TRUE(loaded.Fonts().Items(5).ChartOwned());
  // Loading and writing again gives the same stream, so the tree round-trips.
  EXPECT_EQ(WrittenTreeBytes(loaded.Root()), bytes);
  const TChartRecord& gel = *loaded.Root().FindRecord(kIdChart)->FindRecord(kIdChartGelFrame);
  // The GELFRAME and its CONTINUE are joined back into 9000 bytes.
  EXPECT_EQ(gel.Length(), 9000u);
  EXPECT_TRUE(gel.IsUpdate());
}

// Damaged chart substreams give an error, never a read past the bytes or a deep recursion.
TEST(ChartRecordLoader, DamagedRecordsRaise) {
  // Builds one record: a 4-byte header with id and body length, then the body.
  auto record = [](uint16_t id, std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes(4);
    rtl::StoreLE16(&bytes[0], id);
    rtl::StoreLE16(&bytes[2], static_cast<uint16_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  // 100 FRAME and BEGIN pairs with no END, more than kMaxChartNesting allows.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 100; ++i) {
    for (uint8_t b : record(kIdChartFrame, {0, 0, 2, 0})) deep.push_back(b);
    for (uint8_t b : record(kIdChartBegin, {})) deep.push_back(b);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"short FBI", record(kIdChartFbi, {8, 16, 87, 18}), "Invalid record"},
      {"FBI font past the list", record(kIdChartFbi, {8, 16, 87, 18, 160, 0, 0, 0, 40, 0}),
       "Invalid font index"},
      {"FONTX font past the list", record(kIdChartFontX, {9, 0}), "Invalid font index"},
      {"short FONTX", record(kIdChartFontX, {9}), "Invalid record"},
      {"BEGIN with nothing before", record(kIdChartBegin, {}), "Invalid record"},
      {"nesting without end", deep, "Chart records nested too deeply"},
      {"length past the bytes", {0x02, 0x10, 0x10, 0x00, 0x01}, "Unexpected end of records"},
  };
  // Each case gets a fresh owner and cursor, so fonts and nodes added by an earlier case don't
  // leak into the next.
  for (const auto& damaged : cases) {
    ChartTreeOwner owner;
    TBiffRecordCursor cursor(damaged.bytes);
    EXPECT_EQ(ChartTreeMessageOf([&] { owner.Root().ReadRecords(cursor, owner.Fonts()); }), damaged.message)
        << damaged.what;
  }
}

}  // namespace
}  // namespace workbook

// The chart views over a whole-chart tree: series, data points, texts, plot area, axes, styles,
// legend, 3-D settings and frames, with their range checks and messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/charts/chart_content.h"
#include "workbook/charts/chart_record.h"
#include "workbook/charts/testing/chart_tree_owner.h"
#include "workbook/drawing/testing/record_capture.h"
#include "workbook/formulas/testing/formula_test_support.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::ChartTreeOwner;
using testing::RecordCapture;

// Runs action and returns the message of the rtl::Exception it raises, or "(no exception)", so
// that a missing throw shows up as a mismatch instead of passing; exceptions of any other type
// propagate and fail the test.
template <class F>
std::string ChartViewMessageOf(F&& action) {
  try {
    action();
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
  return "(no exception)";
}

// Record ids of the node's direct children in order, used to compare the shape of a tree.
std::vector<uint16_t> ChildIdsOf(const TChartRecord& node) {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < node.Count(); ++i) ids.push_back(node.Items(i).RecId());
  return ids;
}

// A new chart of a small workbook: the whole-chart template, its series over Sheet1!A1:A10.
class ChartViewsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, owner and book before chart, so book.handler and
  // owner.Root() already exist when the constructor calls FillNew.
  ChartViewsTest() : chart(&book.handler) { chart.FillNew(owner.Root(), u"Sheet1"); }

  // The plot area's style node: its first child is the chart type record, followed by the format
  // link and optional 3-D and legend records.
  TChartRecord& ChartFormat() { return *chart.PlotArea().Style()->Record(); }
  // Writes the whole root through a capture, so tests check record bodies exactly as they are
  // serialised.
  std::vector<testing::CapturedRecord> Written() {
    RecordCapture capture;
    owner.Root().WriteRecords(capture.Writer());
    return capture.Records();
  }

  ChartTreeOwner owner;
  testing::TestBook book;
  TChartContent chart;
};

TEST_F(ChartViewsTest, NewChartIsBoundToItsTree) {
  ASSERT_EQ(chart.Series().Count(), 1);
  EXPECT_EQ(chart.Labels().Count(), 0);
  EXPECT_EQ(chart.PlotArea().ChartType(), xctColumn);
  EXPECT_TRUE(chart.PlotArea().HasLegend());
  EXPECT_FALSE(chart.PlotArea().Has3D());
  // FillNew binds the two default texts to fonts 5 and 6 of the owner's font list.
  EXPECT_EQ(chart.DefaultTextA().Font(), &owner.Fonts().Items(5));
  EXPECT_EQ(chart.DefaultTextB().Font(), &owner.Fonts().Items(6));
  EXPECT_EQ(rtl::Utf16ToUtf8(chart.Series().Items(0).Values()), "Sheet1!$A$1:$A$10");
  EXPECT_EQ(chart.Series().Items(0).Category(), u"");
  EXPECT_TRUE(chart.Frame().HasData());
  EXPECT_EQ(chart.Frame().AreaFormat().ForeColor(), xcAutomatic);  // index 0x4E reads back as 64
}

TEST_F(ChartViewsTest, UnboundViewsRaise) {
  TChartText text;
  TDataPoint point;
  TChartContent empty(nullptr);
  const struct {
    std::string message;
    const char* expected;
  } cases[] = {
      {ChartViewMessageOf([&] { text.Color(); }), "Property has no data."},
      {ChartViewMessageOf([&] { point.SetExplosion(5); }), "Property has no data."},
      {ChartViewMessageOf([&] { empty.SheetOptions(); }), "Property has no data"},
      {ChartViewMessageOf([&] { empty.Bind(nullptr); }), "Can not find CHART record."},
      {ChartViewMessageOf([&] { chart.Series().Items(0).DataPoints().Items(0); }),
       "List index out of bounds"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST_F(ChartViewsTest, SeriesNameAsTextOrFormula) {
  TXLSChartSerie& serie = chart.Series().Items(0);
  serie.SetSerieName(u"\"Total\"");
  EXPECT_EQ(serie.SerieName(), u"\"Total\"");
  TChartRecord& series_node = *serie.Record();
  // Byte 1 of the first AI child reads 1 for a quoted literal name and, after the next call, 2 for
  // a cell reference.
  EXPECT_EQ(series_node.Items(0).Data()[1], 1);
  // A literal name inserts a SERIESTEXT record as the second child of the series.
  EXPECT_EQ(series_node.Items(1).RecId(), kIdChartSeriesText);
  // The positions behind the inserted text moved: the values still read.
  EXPECT_EQ(rtl::Utf16ToUtf8(serie.Values()), "Sheet1!$A$1:$A$10");

  serie.SetSerieName(u"Sheet2!$B$1");
  EXPECT_EQ(series_node.Items(0).Data()[1], 2);
  EXPECT_EQ(rtl::Utf16ToUtf8(serie.SerieName()), "Sheet2!$B$1");

  // 256 characters between the quotes are rejected; 255 are accepted, and the stored name with its
  // quotes is 257 characters long.
  EXPECT_EQ(ChartViewMessageOf([&] { serie.SetSerieName(u"\"" + std::u16string(256, u'x') + u"\""); }),
            "Serie name more than 255 characters");
  serie.SetSerieName(u"\"" + std::u16string(255, u'x') + u"\"");
  EXPECT_EQ(serie.SerieName().size(), 257u);
}

// SERIES data words: categories (4), values (6), bubble sizes (10).
std::vector<uint16_t> PointCounts(const TXLSChartSerie& serie) {
  // The SERIES body must hold at least 12 bytes for the read at offset 10.
  const auto data = serie.Record()->Data();
  return {rtl::LoadLE16(&data[4]), rtl::LoadLE16(&data[6]), rtl::LoadLE16(&data[10])};
}

TEST_F(ChartViewsTest, SeriesAddedThroughTheCollection) {
  TChartRecord& chart_node = *owner.Root().FindRecord(kIdChart);
  TXLSChartSerie& second = chart.Series().Add();
  TXLSChartSerie& third = chart.Series().Add();
  ASSERT_EQ(chart.Series().Count(), 3);
  // After the first series, in their order, each with the children of a series.
  EXPECT_EQ(ChildIdsOf(chart_node),
            (std::vector<uint16_t>{kIdScl, kIdChartPlotGrowth, kIdChartFrame, kIdChartSeries, kIdChartSeries,
                                   kIdChartSeries, kIdChartShtProps, kIdChartDefaultText, kIdChartText,
                                   kIdChartDefaultText, kIdChartText, kIdChartAxesUsed, kIdChartAxisParent}));
  // SCL, PLOTGROWTH and FRAME take indices 0 to 2 and the first series takes 3, so the added
  // series land at 4 and 5.
  EXPECT_EQ(second.Record(), &chart_node.Items(4));
  EXPECT_EQ(third.Record(), &chart_node.Items(5));
  EXPECT_EQ(ChildIdsOf(*third.Record()),
            (std::vector<uint16_t>{kIdChartAi, kIdChartAi, kIdChartAi, kIdChartAi, kIdChartDataFormat,
                                   kIdChartSerToCrt}));
  // The default data point numbers the series (series index and series number).
  const auto point = third.DefDataPoint().Record()->Data();
  // The third series has index 2, which appears in both of the last two words, after 0xFFFF and 0.
  EXPECT_EQ(std::vector<uint16_t>({rtl::LoadLE16(&point[0]), rtl::LoadLE16(&point[2]),
                                   rtl::LoadLE16(&point[4]), rtl::LoadLE16(&point[6])}),
            (std::vector<uint16_t>{0xFFFF, 0, 2, 2}));
  // No values until they are given, and no points.
  EXPECT_EQ(third.Values(), u"");
  EXPECT_EQ(PointCounts(third), (std::vector<uint16_t>{0, 0, 0}));
  // The first series, over A1:A10, counts 10 categories, 10 values and no bubble sizes.
  EXPECT_EQ(PointCounts(chart.Series().Items(0)), (std::vector<uint16_t>{10, 10, 0}));

  // The counts follow the ranges: categories left to the reader count as many as the values.
  const struct {
    const char16_t* values;
    const char16_t* category;
    const char16_t* bubbles;
    std::vector<uint16_t> counts;
  } cases[] = {
      {u"Sheet2!$B$2:$B$4", u"", u"", {3, 3, 0}},
      {u"'Engine Room'!$B$2:$D$5", u"Sheet2!$A$1:$A$12", u"", {12, 12, 0}},
      {u"Sheet2!B7", u"", u"Sheet2!$C$1:$C$8", {1, 1, 8}},
      {u"(Sheet2!$B$1:$B$3,Sheet2!$B$5:$B$6)", u"Sheet2!$A$1:$A$5", u"", {5, 5, 0}},
      {u"Sheet2!$B$1:$B$300", u"", u"", {300, 300, 0}},
  };
  // Each case sets categories, bubble sizes and then values. 'Engine Room'!$B$2:$D$5 is 4 rows by
  // 3 columns, giving 12 cells; the union B1:B3,B5:B6 gives 3 + 2 = 5; B7 is a single cell, while
  // C1:C8 gives 8 bubble sizes; B1:B300 shows that counts above 255 fit.
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.values));
    second.SetCategory(c.category);
    second.SetValues2(c.bubbles);
    second.SetValues(c.values);
    EXPECT_EQ(PointCounts(second), c.counts);
  }
  // A name does not tell its cells: the counts stay; the series name leaves them too.
  book.handler.InternalNames().Add().SetName(u"IronReadings");
  second.SetValues(u"IronReadings");
  second.SetSerieName(u"\"Iron\"");
  second.SetSerieName(u"Sheet2!$B$1");
  EXPECT_EQ(PointCounts(second), (std::vector<uint16_t>{300, 300, 0}));

  // Bound again from the tree, the chart finds the three series in their order.
  chart.Bind(&owner.Root());
  ASSERT_EQ(chart.Series().Count(), 3);
  EXPECT_EQ(chart.Series().Items(1).Record(), &chart_node.Items(4));
  EXPECT_EQ(chart.Series().Items(1).Values(), u"IronReadings");

  // A chart of no series takes its first one after its scale, plot growth and frame.
  ChartTreeOwner bare;
  for (uint16_t id : {kIdScl, kIdChartPlotGrowth, kIdChartFrame, kIdChartShtProps})
    bare.Root().CreateSized(id, 4);
  TChartContent bare_chart(&book.handler);
  bare_chart.Bind(&bare.Root());
  EXPECT_EQ(PointCounts(bare_chart.Series().Add()), (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(ChildIdsOf(bare.Root()), (std::vector<uint16_t>{kIdScl, kIdChartPlotGrowth, kIdChartFrame,
                                                            kIdChartSeries, kIdChartShtProps}));

  TChartContent unbound(&book.handler);
  // Add on an unbound chart raises instead of creating a tree.
  EXPECT_EQ(ChartViewMessageOf([&] { unbound.Series().Add(); }), "Can not find CHART record.");
}

TEST_F(ChartViewsTest, SeriesGeometryAndDefaultDataPoint) {
  TXLSChartSerie& serie = chart.Series().Items(0);
  EXPECT_EQ(serie.Geomtery(), sigDefault);
  serie.SetGeomtery(sigPyramid);
  EXPECT_EQ(serie.Geomtery(), sigPyramid);
  // The geometry word is stored in the first child of the default data point.
  EXPECT_EQ(rtl::LoadLE16(serie.DefDataPoint().Record()->Items(0).Data().data()), 0x0100);

  // The default data point node exists to hold the geometry even while HasDefDataPoint reports
  // false.
  EXPECT_FALSE(serie.HasDefDataPoint());
  serie.SetHasDefDataPoint(true);
  EXPECT_TRUE(serie.HasDefDataPoint());
  // Turning it on fills the node to six children.
  EXPECT_EQ(serie.DefDataPoint().Record()->Count(), 6);
  serie.DefDataPoint().SetExplosion(100);
  EXPECT_EQ(ChartViewMessageOf([&] { serie.DefDataPoint().SetExplosion(101); }), "Value out of range");
  EXPECT_EQ(ChartViewMessageOf([&] { serie.DefDataPoint().SetPointIndex(-1); }), "Point index out of range.");
  serie.SetHasDefDataPoint(false);
  EXPECT_FALSE(serie.HasDefDataPoint());
  // Turning it off strips every child but the 3-D bar shape record, so the geometry survives.
  EXPECT_EQ(ChildIdsOf(*serie.DefDataPoint().Record()), (std::vector<uint16_t>{kIdChart3DBarShape}));
  EXPECT_EQ(serie.Geomtery(), sigPyramid);
}

TEST_F(ChartViewsTest, ChartTypeChangesRebuildTheGroup) {
  TChartPlotArea& plot = chart.PlotArea();
  TChartRecord* before = &ChartFormat().Items(0);
  plot.SetChartType(xctColumn);  // already a column chart: nothing changes
  EXPECT_EQ(&ChartFormat().Items(0), before);

  // A pie chart rebuilds the group with PIE, FORMATLINK and a legend holding POS and TEXT.
  plot.SetChartType(xctPie);
  EXPECT_EQ(ChildIdsOf(ChartFormat()),
            (std::vector<uint16_t>{kIdChartPie, kIdChartFormatLink, kIdChartLegend}));
  EXPECT_EQ(ChildIdsOf(*ChartFormat().FindRecord(kIdChartLegend)),
            (std::vector<uint16_t>{kIdChartPos, kIdChartText}));
  EXPECT_TRUE(plot.HasLegend());
  // The pie group reads back as xctNone, so a later SetChartType always rebuilds it.
  EXPECT_EQ(plot.ChartType(), xctNone);

  plot.SetChartType(xctLine);
  before = &ChartFormat().Items(0);
  plot.SetChartType(xctLine);  // a line style reads xctNone: the group is made again
  EXPECT_NE(&ChartFormat().Items(0), before);
  EXPECT_EQ(ChartFormat().Items(0).RecId(), kIdChartLine);

  const struct {
    TXLSChartType type;
    uint16_t group;
    int32_t children;
  } groups[] = {{xctArea, kIdChartArea, 4},       {xctBubble, kIdChartScatter, 4},
                {xctScatter, kIdChartScatter, 4}, {xctRadar, kIdChartRadar, 4},
                {xctSurface, kIdChartSurface, 4}, {xctColumn, kIdChartBar, 3}};
  for (const auto& g : groups) {
    plot.SetChartType(g.type);
    EXPECT_EQ(ChartFormat().Items(0).RecId(), g.group) << g.type;
    EXPECT_EQ(ChartFormat().Count(), g.children) << g.type;
  }
  // Bit 0 of byte 4 of the BAR record is clear for upright columns.
  EXPECT_EQ(ChartFormat().Items(0).Data()[4] & 1, 0);  // upright columns
  EXPECT_EQ(plot.ChartType(), xctColumn);
  plot.SetChartType(xctArea);
  // Switching to area brings a group-level default data point.
  EXPECT_TRUE(plot.Style()->HasDefDataPoint());
  // Turning the group's default data point off takes away what turning it on adds.
  plot.Style()->SetHasDefDataPoint(false);
  EXPECT_EQ(ChartFormat().IndexOfRecord(kIdChartDataFormat), -1);
  plot.Style()->SetHasDefDataPoint(true);
  TChartRecord& point = *ChartFormat().FindRecord(kIdChartDataFormat);
  // The restored point carries 0xFFFD in its third word and has five children.
  EXPECT_EQ(rtl::LoadLE16(point.Data().data() + 4), 0xFFFD);
  EXPECT_EQ(point.Count(), 5);
  EXPECT_TRUE(plot.Style()->DefDataPoint().AreaFormat().HasData());
  EXPECT_EQ(ChartViewMessageOf([&] { plot.SetChartType(xctNone); }), "Invalid chart type");
}

TEST_F(ChartViewsTest, LegendAnd3D) {
  TChartPlotArea& plot = chart.PlotArea();
  // The second call adds nothing: exactly one 3-D record sits before the legend.
  plot.SetHas3D(true);
  plot.SetHas3D(true);
  EXPECT_EQ(ChildIdsOf(ChartFormat()),
            (std::vector<uint16_t>{kIdChartBar, kIdChartFormatLink, kIdChart3D, kIdChartLegend}));
  TChart3D& view = plot.Style()->Chart3D();
  // 20 is the rotation the new 3-D record starts with.
  EXPECT_EQ(view.Rotation(), 20);
  // Each bound rejects the value one step past it: 361, -91 and 101; -90 is accepted below.
  EXPECT_EQ(ChartViewMessageOf([&] { view.SetRotation(361); }), "Invalid value");
  EXPECT_EQ(ChartViewMessageOf([&] { view.SetElevation(-91); }), "Invalid value");
  EXPECT_EQ(ChartViewMessageOf([&] { view.SetDistance(101); }), "Invalid value");
  view.SetElevation(-90);
  EXPECT_EQ(view.Elevation(), -90);
  view.SetOptions(c3do2dWalls | c3doPerspectiveTrans);
  EXPECT_EQ(view.Options(), c3do2dWalls | c3doPerspectiveTrans);
  EXPECT_EQ(rtl::LoadLE16(view.Record()->Data().data() + 12), 0x0031);  // bit 4 of the template stays
  plot.SetHas3D(false);
  EXPECT_FALSE(plot.Has3D());
  EXPECT_EQ(ChartFormat().IndexOfRecord(kIdChart3D), -1);

  TChartLegend& legend = plot.Style()->Legend();
  // A bottom legend that is not vertical leaves byte 16 of the legend body at zero.
  legend.SetLegendType(cltBottom);
  legend.SetVertical(false);
  EXPECT_EQ(legend.Record()->Data()[16], 0);
  legend.SetHasFrame(true);
  // A new frame's line format holds 0x4D in the word at offset 10, and its area foreground reads
  // back as automatic.
  EXPECT_EQ(rtl::LoadLE16(legend.Frame().LineFormat().Record()->Data().data() + 10), 0x4D);
  EXPECT_EQ(legend.Frame().AreaFormat().ForeColor(), xcAutomatic);
  legend.SetHasFrame(false);
  EXPECT_EQ(legend.Record()->IndexOfRecord(kIdChartFrame), -1);

  plot.SetHasLegend(false);
  EXPECT_FALSE(plot.HasLegend());
  EXPECT_EQ(ChartFormat().IndexOfRecord(kIdChartLegend), -1);
  // Restoring the legend rebuilds it with the same POS and TEXT children as the pie template.
  plot.SetHasLegend(true);
  EXPECT_EQ(ChildIdsOf(*ChartFormat().FindRecord(kIdChartLegend)),
            (std::vector<uint16_t>{kIdChartPos, kIdChartText}));
}

TEST_F(ChartViewsTest, AxisScaling) {
  TValueAxisScaling& values = chart.PlotArea().ValueAxis().Scaling();
  // The flags word sits at offset 40 of the value-scaling record.
  auto flags = [&] { return rtl::LoadLE16(values.Record()->Data().data() + 40); };
  // A nonzero major unit clears bit 2; setting 0 turns it back on.
  values.SetMajorUnit(2.5);
  EXPECT_EQ(flags() & 0x04, 0);
  EXPECT_EQ(values.MajorUnit(), 2.5);
  values.SetMajorUnit(0);
  EXPECT_EQ(flags() & 0x04, 0x04);
  values.SetMinimum(150);
  values.SetMaximum(200);
  // Minimum and maximum clear bits 0 and 1, while bit 2 (from the zero major unit) and bits 3 and
  // 4 stay set: 0x1C.
  EXPECT_EQ(flags() & 0x1F, 0x1C);
  values.SetOptions(vasoReverse);
  // vasoReverse lands in bits 5 to 7 as 0x40.
  EXPECT_EQ(flags() & 0xE0, 0x40);
  EXPECT_EQ(values.Options(), vasoReverse);

  TCatSerAxisScaling& categories = chart.PlotArea().CategoryAxis().Scaling();
  categories.SetOptions(csasoReverseCategories);
  // Reversed categories set bit 2 of the word at offset 6 of the category-scaling record.
  EXPECT_EQ(rtl::LoadLE16(categories.Record()->Data().data() + 6), 0x0004);
  // A label frequency of 0 is rejected, while 2 is stored and read back.
  EXPECT_EQ(ChartViewMessageOf([&] { categories.SetLabelFrequency(0); }), "Value out of range");
  categories.SetLabelFrequency(2);
  EXPECT_EQ(categories.LabelFrequency(), 2);
  // The template's column chart has no series axis.
  EXPECT_FALSE(chart.PlotArea().SerieAxis().HasData());
}

TEST_F(ChartViewsTest, FormatsAndTexts) {
  chart.SetSheetOptions(csoDoNotSize);
  // Only bits 1 and 2 of the SHTPROPS word are compared; csoDoNotSize gives 0x04.
  EXPECT_EQ(
      rtl::LoadLE16(owner.Root().FindRecord(kIdChart)->FindRecord(kIdChartShtProps)->Data().data()) & 0x06,
      0x04);
  EXPECT_EQ(chart.SheetOptions(), csoDoNotSize);

  TLineFormat& line = chart.Frame().LineFormat();
  line.SetColor(xcRed);
  EXPECT_EQ(line.Color(), xcRed);
  // xcRed is stored as the 32-bit value 0x0000FF at the start of the line format body.
  EXPECT_EQ(rtl::LoadLE32(line.Record()->Data().data()), 0x0000FFu);
  line.SetStyle(clsDot);
  EXPECT_EQ(line.Style(), clsDot);

  TChartText& title = chart.DefaultTextA();
  title.SetColor(static_cast<TExcelColor>(12));
  EXPECT_EQ(title.Color(), 12);
  // Setting the colour cleared both automatic bits, 0x01 and 0x20.
  EXPECT_EQ(rtl::LoadLE16(title.Record()->Data().data() + 24) & 0x21, 0);
  // The body is written directly, so the read path meets a stored 300, which reads back as 64.
  rtl::StoreLE16(title.Record()->Data().data() + 26, 300);
  EXPECT_EQ(title.Color(), 64);
}

TEST_F(ChartViewsTest, GelFrameOfTheChartFrame) {
  TPaintFrame& frame = chart.Frame();
  // Calling twice still yields a single chart drawing.
  frame.SetHasGelFrame(true);
  frame.SetHasGelFrame(true);
  ASSERT_NE(owner.ChartDrawing(), nullptr);
  // The MSODRAWING record is inserted right after PROTECT in the root.
  EXPECT_EQ(owner.Root().Items(owner.Root().IndexOfRecord(kIdProtect) + 1).RecId(), kIdMsoDrawing);
  // A gel frame without a picture reports msoblipERROR.
  EXPECT_EQ(frame.GelFrame().PictureType(), msoblipERROR);

  // Writes the tree afresh on every call and collects the GELFRAME bodies only.
  auto gel_records = [&] {
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto& record : Written()) {
      if (record.id == kIdChartGelFrame) bodies.push_back(record.body);
    }
    return bodies;
  };
  const auto first = gel_records();
  ASSERT_EQ(first.size(), 1u);
  const std::vector<uint8_t>& body = first[0];
  // An 8-byte header followed by a 180-byte property block.
  ASSERT_EQ(body.size(), 8u + 180u);
  // The first word packs 3 in the low four bits and 30 above them: 3 + 480 = 483.
  EXPECT_EQ(rtl::LoadLE16(&body[0]), 3 | 30 << 4);
  EXPECT_EQ(rtl::LoadLE16(&body[2]), 0xF00B);
  EXPECT_EQ(rtl::LoadLE32(&body[4]), 180u);
  // A second write produces identical bytes, so writing does not change the stored frame.
  EXPECT_EQ(gel_records(), first);

  frame.SetHasGelFrame(false);
  // Turning the gel frame off removes the record from the written output.
  EXPECT_TRUE(gel_records().empty());
}

TEST(ChartViewsBinding, DamagedTreesRaise) {
  const struct {
    const char* what;
    std::vector<uint16_t> chart_children;  // of the CHARTFORMAT under AXISPARENT
    const char* message;
  } cases[] = {
      {"unknown style", {kIdChartLegend}, "Unknown chart style 1015"},
      {"no style record", {}, "Chart style record is missing"},
  };
  for (const auto& c : cases) {
    ChartTreeOwner owner;
    TChartRecord& axis_parent = owner.Root().CreateSized(kIdChartAxisParent, 18);
    TChartRecord& format = axis_parent.CreateSized(kIdChartFormat, 20);
    for (uint16_t id : c.chart_children) format.CreateSized(id, 20);
    TChartContent content(nullptr);
    EXPECT_EQ(ChartViewMessageOf([&] { content.Bind(&owner.Root()); }), c.message) << c.what;
  }
  ChartTreeOwner axis_owner;
  TChartRecord& axis = axis_owner.Root().CreateSized(kIdChartAxisParent, 18).CreateSized(kIdChartAxis, 18);
  // Byte 0 of the AXIS body holds a type the binder does not know.
  axis.Data()[0] = 7;
  TChartContent axis_chart(nullptr);
  EXPECT_EQ(ChartViewMessageOf([&] { axis_chart.Bind(&axis_owner.Root()); }), "Unknown axis type 7");

  ChartTreeOwner text_owner;
  // A DEFAULTTEXT with no TEXT record after it fails the bind.
  text_owner.Root().CreateSized(kIdChartDefaultText, 2);
  TChartContent text_chart(nullptr);
  EXPECT_EQ(ChartViewMessageOf([&] { text_chart.Bind(&text_owner.Root()); }),
            "Excpected Chart record missing: TEXT");

  ChartTreeOwner point_owner;
  // A DATAFORMAT without children is rejected by TDataPoint::Attach while the tree is bound.
  point_owner.Root().CreateSized(kIdChartSeries, 12).CreateSized(kIdChartDataFormat, 8);
  TChartContent point_chart(nullptr);
  EXPECT_EQ(ChartViewMessageOf([&] { point_chart.Bind(&point_owner.Root()); }),
            "DATAFORMAT has no child records");

  ChartTreeOwner bof_owner;
  // A root holding only BOF has no CHART record to bind to.
  bof_owner.Root().CreateSized(kIdBof, 16);
  TChartContent bof_chart(nullptr);
  EXPECT_EQ(ChartViewMessageOf([&] { bof_chart.Bind(&bof_owner.Root()); }), "Can not find CHART record.");
}

}  // namespace
}  // namespace workbook

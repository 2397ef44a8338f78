/*
 * Binds a plot area view to its record node and keeps its axis, frame and chart-group style views
 * in step with that node's children. Attach sorts the children by record id, and axis records also
 * by the first word of their data. The CHARTFORMAT child is bound to a style that MakeChartStyle
 * picks from the record id of that child's first child. Every getter and setter goes through
 * NeedStyle, so a bound node and a bound style must both exist first. The setters edit the
 * CHARTFORMAT children in place and then rebind the matching style view.
 */
#include "workbook/charts/plot_area.h"

#include <string>

#include "platform/rtl/byte_order.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// Data given as it stands to a legend record that SetHasLegend inserts.
const std::vector<uint8_t> kNewLegend{0x3C, 0x0E, 0x00, 0x00, 0xCE, 0x06, 0x00, 0x00, 0x50, 0x01,
                                      0x00, 0x00, 0x5E, 0x01, 0x00, 0x00, 0x03, 0x01, 0x1F, 0x00};
// Data given as it stands to a 3-D record that SetHas3D inserts.
const std::vector<uint8_t> kNew3D{0x14, 0x00, 0x0F, 0x00, 0x1E, 0x00, 0x64,
                                  0x00, 0x64, 0x00, 0x96, 0x00, 0x16, 0x00};

// Template number passed to AddDefaultRecords when SetChartType rebuilds a group of the type;
// scatter and bubble share 9, and any type not listed gives -1.
int32_t GroupTemplate(TXLSChartType type) {
  switch (type) {
    case xctArea:
      return 4;
    case xctColumn:
      return 5;
    case xctLine:
      return 6;
    case xctPie:
      return 7;
    case xctRadar:
      return 8;
    case xctScatter:
    case xctBubble:
      return 9;
    case xctSurface:
      return 10;
    default:
      return -1;
  }
}

// Record id of the group's first child for the type; scatter, bubble and every type not listed
// fall to kIdChartScatter.
uint16_t GroupRecord(TXLSChartType type) {
  switch (type) {
    case xctArea:
      return kIdChartArea;
    case xctColumn:
      return kIdChartBar;
    case xctLine:
      return kIdChartLine;
    case xctPie:
      return kIdChartPie;
    case xctRadar:
      return kIdChartRadar;
    case xctSurface:
      return kIdChartSurface;
    default:
      return kIdChartScatter;
  }
}

}  // namespace

void TChartPlotArea::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  // Unbinding also leaves every child view and the style without data, so none of them keeps
  // pointing into the old tree.
  if (node == nullptr) {
    style_.reset();
    category_axis_.Attach(nullptr);
    serie_axis_.Attach(nullptr);
    value_axis_.Attach(nullptr);
    frame_.Attach(nullptr);
    return;
  }
  for (int32_t i = 0; i < node->Count(); ++i) {
    TChartRecord& child = node->Items(i);
    switch (child.RecId()) {
      case kIdChartFormat:
        BindStyle(child);
        break;
      case kIdChartAxis: {
        // The axis kind is the first little-endian word of the data, so data under 2 bytes cannot
        // hold one: 0 binds the category axis, 1 the value axis, 2 the series axis.
        if (child.Length() < 2) throw EXLSError("Invalid record");
        const uint16_t axis_type = rtl::LoadLE16(child.Data().data());
        switch (axis_type) {
          case 0:
            category_axis_.Attach(&child);
            break;
          case 1:
            value_axis_.Attach(&child);
            break;
          case 2:
            serie_axis_.Attach(&child);
            break;
          default:
            throw EXLSError("Unknown axis type " + std::to_string(axis_type));
        }
        break;
      }
      case kIdChartFrame:
        frame_.Attach(&child);
        break;
      default:
        break;
    }
  }
}

void TChartPlotArea::BindStyle(TChartRecord& chart_format) {
  if (chart_format.Count() == 0) throw EXLSError("Chart style record is missing");
  // style_ is replaced only after the new style's Attach returns, so a throw there leaves the old
  // style bound.
  std::unique_ptr<TChartStyle> style = MakeChartStyle(chart_format.Items(0).RecId());
  style->Attach(&chart_format);
  style_ = std::move(style);
}

TChartStyle& TChartPlotArea::NeedStyle() const {
  // Called for its check only: an unbound view raises "Property has no data." before style_ is
  // looked at.
  Node();
  if (style_ == nullptr) throw EXLSError("Property has no data.");
  return *style_;
}

TXLSChartType TChartPlotArea::ChartType() const {
  return NeedStyle().ChartType();
}

void TChartPlotArea::SetChartType(TXLSChartType type) {
  if (type == xctNone) throw EXLSError("Invalid chart type");
  TChartStyle& old_style = NeedStyle();
  if (type == old_style.ChartType()) return;
  TChartRecord& chart_format = *old_style.Record();
  // Order matters: the children are cleared, the old style is dropped, the new style is made, and
  // the template is filled in before the new style binds. For example, xctPie makes a style for
  // kIdChartPie and adds template 7.
  chart_format.Clear();
  style_.reset();
  std::unique_ptr<TChartStyle> style = MakeChartStyle(GroupRecord(type));
  chart_format.AddDefaultRecords(GroupTemplate(type));
  // For a column chart, bit 0 of byte 4 of the first template child is cleared before the style
  // binds, provided that child holds at least 6 bytes.
  if (type == xctColumn && chart_format.Count() > 0 && chart_format.Items(0).Length() >= 6) {
    chart_format.Items(0).Data()[4] &= static_cast<uint8_t>(~0x01);
  }
  style->Attach(&chart_format);
  style_ = std::move(style);
}

bool TChartPlotArea::HasLegend() const {
  return NeedStyle().Legend().HasData();
}

void TChartPlotArea::SetHasLegend(bool on) {
  TChartStyle& style = NeedStyle();
  TChartRecord& chart_format = *style.Record();
  // Adding a legend that is already there, or removing one that is absent, changes nothing.
  if (on == style.Legend().HasData()) return;
  if (!on) {
    chart_format.DeleteChild(*style.Legend().Record());
    style.Legend().Attach(nullptr);
    return;
  }
  // A new legend gets the fixed data above, then the children of default template 1.
  TChartRecord& legend = chart_format.InsertRecord(-1, kIdChartLegend, 0, false);
  legend.Bytes() = kNewLegend;
  legend.AddDefaultRecords(1);
  style.Legend().Attach(&legend);
}

bool TChartPlotArea::Has3D() const {
  return NeedStyle().Chart3D().HasData();
}

void TChartPlotArea::SetHas3D(bool on) {
  TChartStyle& style = NeedStyle();
  TChartRecord& chart_format = *style.Record();
  if (on == style.Chart3D().HasData()) return;
  if (!on) {
    chart_format.DeleteChild(*style.Chart3D().Record());
    style.Chart3D().Attach(nullptr);
    return;
  }
  // The 3-D record goes after the group's first child, or after a CHARTFORMATLINK in second place.
  // Children [kIdChartBar, kIdChartFormatLink, ...] put it at index 2; any other second child puts
  // it at 1. Fewer than two children raise "Invalid record".
  if (chart_format.Count() < 2) throw EXLSError("Invalid record");
  const int32_t at = chart_format.Items(1).RecId() == kIdChartFormatLink ? 2 : 1;
  TChartRecord& chart3d = chart_format.InsertRecord(at, kIdChart3D, 0, false);
  chart3d.Bytes() = kNew3D;
  style.Chart3D().Attach(&chart3d);
}

}  // namespace workbook

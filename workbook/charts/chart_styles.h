#pragma once
// The chart group of a plot area (CHARTFORMAT) as one of nine styles, told by the group's first
// child: bar/column, line, pie, area, scatter, radar, surface, radar area, bar of pie. A style
// holds the group's legend, 3-D settings and default data point.

#include <cstdint>
#include <memory>

#include "workbook/charts/chart_legend.h"
#include "workbook/charts/data_points.h"
#include "workbook/charts/record_object.h"

namespace workbook {

enum TXLSChartType : uint8_t {
  xctNone,
  xctArea,
  xctBubble,
  xctColumn,
  xctLine,
  xctPie,
  xctRadar,
  xctScatter,
  xctSurface
};

class TChartStyle : public TRecordObject {
 public:
  // Binds the CHARTFORMAT node: the default data point (point number above 0xF000), LEGEND and
  // CHART3D among its children.
  void Attach(TChartRecord* node) override;
  virtual TXLSChartType ChartType() const { return xctNone; }

  TChartLegend& Legend() { return legend_; }
  TChart3D& Chart3D() { return chart3d_; }
  TDataPoint& DefDataPoint() { return def_data_point_; }

  bool VaryColors() const { return GetBit(16, 0x0001); }
  void SetVaryColors(bool on) { SetBit(16, 0x0001, on); }
  bool HasDefDataPoint() const { return def_data_point_.HasData(); }
  // True adds a default data point (DATAFORMAT 0xFFFD with the data-point formats); False
  // deletes it again.
  void SetHasDefDataPoint(bool on);

 private:
  TChartLegend legend_;
  TChart3D chart3d_;
  TDataPoint def_data_point_;
};

class TChartStyleBarColumn : public TChartStyle {
 public:
  TXLSChartType ChartType() const override { return xctColumn; }
  // Bit 0 of the BAR flags: bars instead of columns.
  void SetHorizontal(bool on);
};

class TChartStyleLine : public TChartStyle {};
class TChartStylePie : public TChartStyle {};
class TChartStyleArea : public TChartStyle {
 public:
  TXLSChartType ChartType() const override { return xctArea; }
};
class TChartStyleScatter : public TChartStyle {};
class TChartStyleRadar : public TChartStyle {};
class TChartStyleSurface : public TChartStyle {};
class TChartStyleRadarArea : public TChartStyle {};
class TChartStyleBopPop : public TChartStyle {};

// The style view for a CHARTFORMAT whose first child is group_id; raises "Unknown chart style
// %.4X" for any other record.
std::unique_ptr<TChartStyle> MakeChartStyle(uint16_t group_id);

}  // namespace workbook

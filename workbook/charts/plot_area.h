#pragma once
// TChartPlotArea views an AXISPARENT node: its axes, its frame and the style of its chart group,
// whose type, legend and 3-D view it changes.

#include <memory>

#include "workbook/charts/chart_axes.h"
#include "workbook/charts/chart_frames.h"
#include "workbook/charts/chart_styles.h"
#include "workbook/charts/record_object.h"

namespace workbook {

class TChartPlotArea : public TRecordObject {
 public:
  void Attach(TChartRecord* node) override;

  TCategoryAxis& CategoryAxis() { return category_axis_; }
  TSerieAxis& SerieAxis() { return serie_axis_; }
  TValueAxis& ValueAxis() { return value_axis_; }
  TPaintFrame& Frame() { return frame_; }
  // The chart group's style; null before a CHARTFORMAT is bound.
  TChartStyle* Style() const { return style_.get(); }

  TXLSChartType ChartType() const;
  // Rebuilds the chart group from the template of the type; xctNone raises "Invalid chart
  // type", the type the style already reads changes nothing.
  void SetChartType(TXLSChartType type);
  bool HasLegend() const;
  void SetHasLegend(bool on);
  bool Has3D() const;
  void SetHas3D(bool on);

 private:
  TChartStyle& NeedStyle() const;
  void BindStyle(TChartRecord& chart_format);

  TCategoryAxis category_axis_;
  TSerieAxis serie_axis_;
  TValueAxis value_axis_;
  TPaintFrame frame_;
  std::unique_ptr<TChartStyle> style_;
};

}  // namespace workbook

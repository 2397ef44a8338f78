#pragma once
// TChartContent: the views of one chart over its record tree: the default texts, the labels, the
// series, the plot area, the chart's frame and the sheet options. Binding walks the tree's CHART
// record; an embedded chart (TDrwChart) and a chart sheet (TSheetChart) both hold one.

#include <cstdint>
#include <string_view>

#include "workbook/charts/chart_frames.h"
#include "workbook/charts/chart_series.h"
#include "workbook/charts/chart_texts.h"
#include "workbook/charts/plot_area.h"

namespace workbook {

class TChartRecord;
class TFormulaHandler;

using TChartSheetOptions = uint8_t;
inline constexpr TChartSheetOptions csoOnlyVisibleCells = 0x01;
inline constexpr TChartSheetOptions csoDoNotSize = 0x02;

class TChartContent {
 public:
  explicit TChartContent(TFormulaHandler* formulas) : formulas_(formulas) {}
  TChartContent(const TChartContent&) = delete;
  TChartContent& operator=(const TChartContent&) = delete;

  // Binds every view to the tree under root; "Can not find CHART record." without a root or,
  // after a BOF, without a CHART.
  void Bind(TChartRecord* root);
  // Fills an empty tree with the whole-chart template, binds it, and points the series values
  // at rows 1 to 10 of column A of the named sheet.
  void FillNew(TChartRecord& root, std::u16string_view values_sheet);

  TChartRecord* Root() const { return root_; }
  TChartText& DefaultTextA() { return default_text_a_; }
  TChartText& DefaultTextB() { return default_text_b_; }
  TChartLabels& Labels() { return labels_; }
  TXLSChartSeries& Series() { return series_; }
  TChartPlotArea& PlotArea() { return plot_area_; }
  TPaintFrame& Frame() { return frame_; }

  // Bits 1 and 2 of the SHTPROPS flags; "Property has no data" without SHTPROPS.
  TChartSheetOptions SheetOptions() const;
  void SetSheetOptions(TChartSheetOptions options);

 private:
  void Unbind();

  TFormulaHandler* formulas_;
  TChartRecord* root_ = nullptr;
  TChartRecord* chart_ = nullptr;
  TChartRecord* sheet_props_ = nullptr;
  TChartText default_text_a_;
  TChartText default_text_b_;
  TChartLabels labels_;
  TXLSChartSeries series_;
  TChartPlotArea plot_area_;
  TPaintFrame frame_;
};

}  // namespace workbook
